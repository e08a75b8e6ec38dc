# Checks an installed Vantrel under PREFIX: every file in its standard place, the desktop entry and the
# AppStream metainfo valid for their validators, the man page filled in, and the installed vantrel-cli
# printing VERSION. With BUILD_DIR, installs that build tree into a fresh PREFIX first.
#   cmake [-DBUILD_DIR=<build>] -DPREFIX=<dir> -DVERSION=<x.y.z> -P CheckInstall.cmake
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${rc}):\n${out}${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

if(BUILD_DIR)
    file(REMOVE_RECURSE ${PREFIX})
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
endif()

set(id org.vantrel.Vantrel)
foreach(file bin/vantrel bin/vantrel-cli share/applications/${id}.desktop share/metainfo/${id}.metainfo.xml
             share/icons/hicolor/48x48/apps/${id}.png share/icons/hicolor/64x64/apps/${id}.png
             share/icons/hicolor/128x128/apps/${id}.png share/vantrel/register.sql share/man/man1/vantrel-cli.1)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "not installed: ${PREFIX}/${file}")
    endif()
endforeach()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
run(${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/${id}.desktop)
run(${APPSTREAMCLI} validate --no-net ${PREFIX}/share/metainfo/${id}.metainfo.xml)
file(READ ${PREFIX}/share/metainfo/${id}.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"${VERSION}\"")
    message(FATAL_ERROR "the metainfo has no release ${VERSION}")
endif()

file(READ ${PREFIX}/share/man/man1/vantrel-cli.1 man)
foreach(expected "\"Vantrel ${VERSION}\"" ".SS prepare" ".SS convert" ".SS check" "\\-\\-output <FILE>")
    string(FIND "${man}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the man page lacks ${expected}")
    endif()
endforeach()

run(${PREFIX}/bin/vantrel-cli --version)
if(NOT out STREQUAL "vantrel-cli ${VERSION}\n")
    message(FATAL_ERROR "installed vantrel-cli --version printed '${out}', not 'vantrel-cli ${VERSION}'")
endif()
message(STATUS "installed tree under ${PREFIX} checked: vantrel-cli ${VERSION}")
