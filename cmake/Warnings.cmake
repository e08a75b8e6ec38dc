# Strict warnings for our own targets only; third-party headers come in as SYSTEM. Warnings become errors
# only with VANTREL_WERROR (scripts/test turns it on), so another compiler's new warning never stops a
# user's build.
option(VANTREL_WERROR "Treat warnings in our own code as errors" OFF)

function(vantrel_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8 $<$<BOOL:${VANTREL_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wold-style-cast
            -Wnon-virtual-dtor -Woverloaded-virtual $<$<BOOL:${VANTREL_WERROR}>:-Werror>)
    endif()
    target_compile_definitions(${target} PRIVATE
        QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_USE_QSTRINGBUILDER)
endfunction()
