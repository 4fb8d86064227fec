# Warning flags per compiler. They become errors only with ZEL_WERROR, which our own
# builds (scripts/test) switch on; a user's or a distribution's build keeps them as
# warnings. Sanitizer builds instrument every target.
if(MSVC)
    add_compile_options(/W4 /permissive- /utf-8)
    if(ZEL_WERROR)
        add_compile_options(/WX)
    endif()
else()
    add_compile_options(-Wall -Wextra)
    if(ZEL_WERROR)
        add_compile_options(-Werror)
    endif()
    # GCC 12 at -O3 (Release) reports a write overlap inside libstdc++'s own std::string
    # operator+ that cannot happen (GCC bug 105329). It stays a warning there even with
    # ZEL_WERROR; our own -Werror builds (RelWithDebInfo, Debug) do not trigger it.
    if(ZEL_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
       AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        add_compile_options($<$<CONFIG:Release,MinSizeRel>:-Wno-error=restrict>)
    endif()
endif()

if(ZEL_SANITIZE)
    # GCC leaves float-cast-overflow out of "undefined"; state files and replies carry
    # numbers that must never be converted out of range.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(ZEL_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
if(ZEL_FUZZ)
    # Coverage for libFuzzer in every target; only the fuzz targets link its main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
