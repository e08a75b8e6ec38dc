# Writes the man page of vantrel-cli from its template, with the help of every command as the program
# prints it: the options are described once, in the program's command tables.
#   cmake -DCLI=<vantrel-cli> -DTEMPLATE=<vantrel-cli.1.in> -DOUTPUT=<vantrel-cli.1>
#         -DPROJECT_VERSION=... -DVANTREL_RELEASE_DATE=... -DVANTREL_SQL_DIR=... -P ManPage.cmake
function(help_of out)
    execute_process(COMMAND ${CLI} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "vantrel-cli ${ARGN} failed: ${rc}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(top --help)
string(REGEX REPLACE ".*\nCommands:\n(.*)\n\n.*" "\\1" listing "${top}")
string(REGEX MATCHALL "(^|\n)  [a-z-]+ " names "${listing}")

set(VANTREL_CLI_COMMANDS "")
foreach(name ${names})
    string(STRIP "${name}" name)
    help_of(text help ${name})
    # Plain text in roff: backslashes and hyphens escaped, no line taken for a request.
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(APPEND VANTREL_CLI_COMMANDS ".SS ${name}\n.nf\n${text}.fi\n")
endforeach()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
