# MariaDB Connector/C as the imported target MariaDB::Client, whose headers give <mysql.h>.
# Tried in this order, the first that answers wins:
#   1. a CMake package: vcpkg's port (unofficial-libmariadb) or Connector/C's own (libmariadb);
#   2. pkg-config's libmariadb (Debian's libmariadb-dev, MSYS2);
#   3. a search of headers and library, for Connector/C's Windows installer (its default folder is looked
#      at; set MariaDBClient_ROOT to another one).
include(FindPackageHandleStandardArgs)

set(_mariadb_way "")
set(_mariadb_link "")
foreach(_package unofficial-libmariadb libmariadb)
    find_package(${_package} CONFIG QUIET)
    foreach(_target unofficial::libmariadb libmariadb::libmariadb libmariadb mariadbclient)
        if(NOT _mariadb_link AND TARGET ${_target})
            set(_mariadb_link ${_target})
            set(_mariadb_way "CMake package ${_package}")
        endif()
    endforeach()
endforeach()

if(NOT _mariadb_link)
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
        pkg_check_modules(MARIADB_PC QUIET IMPORTED_TARGET libmariadb)
        if(MARIADB_PC_FOUND)
            set(_mariadb_link PkgConfig::MARIADB_PC)
            set(_mariadb_way "pkg-config libmariadb")
        endif()
    endif()
endif()

if(NOT _mariadb_link)
    set(_mariadb_folders "$ENV{ProgramFiles}/MariaDB/MariaDB Connector C 64-bit"
                         "$ENV{ProgramFiles}/MariaDB/MariaDB Connector C")
    find_path(MariaDBClient_INCLUDE_DIR mysql.h PATH_SUFFIXES include/mariadb include mariadb mysql
              PATHS ${_mariadb_folders})
    find_library(MariaDBClient_LIBRARY NAMES mariadb libmariadb PATH_SUFFIXES lib lib/mariadb
                 PATHS ${_mariadb_folders})
    if(MariaDBClient_INCLUDE_DIR AND MariaDBClient_LIBRARY)
        set(_mariadb_link ${MariaDBClient_LIBRARY})
        set(_mariadb_way "${MariaDBClient_LIBRARY}")
    endif()
endif()

# A package may give the folder above mysql.h (vcpkg puts it in include/mysql): look inside its folders.
if(_mariadb_link AND TARGET ${_mariadb_link} AND NOT MariaDBClient_INCLUDE_DIR)
    get_target_property(_mariadb_dirs ${_mariadb_link} INTERFACE_INCLUDE_DIRECTORIES)
    if(_mariadb_dirs)
        find_path(MariaDBClient_INCLUDE_DIR mysql.h HINTS ${_mariadb_dirs} PATH_SUFFIXES mariadb mysql
                  NO_DEFAULT_PATH)
    endif()
endif()

find_package_handle_standard_args(MariaDBClient REQUIRED_VARS _mariadb_way _mariadb_link)

if(MariaDBClient_FOUND AND NOT TARGET MariaDB::Client)
    add_library(MariaDB::Client INTERFACE IMPORTED)
    target_link_libraries(MariaDB::Client INTERFACE ${_mariadb_link})
    if(MariaDBClient_INCLUDE_DIR)
        target_include_directories(MariaDB::Client INTERFACE ${MariaDBClient_INCLUDE_DIR})
    endif()
endif()
