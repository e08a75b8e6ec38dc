# VANTREL_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (MSVC has
# AddressSanitizer only).
option(VANTREL_SANITIZE "Build with ASan and UBSan" OFF)
if(VANTREL_SANITIZE)
    if(MSVC)
        add_compile_options(/fsanitize=address)
    else()
        add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        add_link_options(-fsanitize=address,undefined)
    endif()
endif()

# VANTREL_FUZZ=ON (clang): the same sanitizers plus libFuzzer's coverage on every target, for tests/fuzz.
option(VANTREL_FUZZ "Build the libFuzzer target with clang" OFF)
if(VANTREL_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
