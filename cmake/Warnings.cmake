# The warnings our own code is held to, as the interface target zel_warnings that
# zel_apply_warnings() links into every target defined under this source tree (never into
# imported or third-party ones, such as the GoogleTest sources of the cross build). They
# become errors only with ZEL_WERROR, which our own builds (scripts/test) switch on; a
# user's or a distribution's build keeps them as warnings. Sanitizer builds instrument
# every target.
add_library(zel_warnings INTERFACE)
if(MSVC)
    add_compile_options(/utf-8)
    # Level 4, standard conformance, and beyond it: a class with virtual functions and a
    # destructor that is not (C4265), a member that hides a virtual one (C4263).
    target_compile_options(zel_warnings INTERFACE /W4 /permissive- /w14265 /w14263)
    if(ZEL_WERROR)
        target_compile_options(zel_warnings INTERFACE /WX)
    endif()
else()
    target_compile_options(zel_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow
        $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast>
        -Wcast-qual -Wformat=2
        # GCC follows pointers through GoogleTest's inlined comparisons, and through the
        # records a test reads right after asserting their count, and finds null
        # dereferences that cannot happen: tests (ZEL_TEST) are held to clang's check.
        $<$<OR:$<CXX_COMPILER_ID:Clang>,$<NOT:$<BOOL:$<TARGET_PROPERTY:ZEL_TEST>>>>:-Wnull-dereference>
        -Wimplicit-fallthrough -Wmissing-declarations -Wundef)
    if(ZEL_WERROR)
        target_compile_options(zel_warnings INTERFACE -Werror)
    endif()
    # GCC 12 at -O3 (Release) reports a write overlap inside libstdc++'s own std::string
    # operator+ that cannot happen (GCC bug 105329). It stays a warning there even with
    # ZEL_WERROR; our own -Werror builds (RelWithDebInfo, Debug) do not trigger it.
    if(ZEL_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
       AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(zel_warnings INTERFACE
                               $<$<CONFIG:Release,MinSizeRel>:-Wno-error=restrict>)
    endif()
endif()

# PipeWire's interface and pod macros, expanded in our own lines, cast the C way (also
# dropping const) and, for clang, use compound literals and statement expressions: the
# sources that expand them take these options (as source properties, which come after
# the warnings above).
set(ZEL_PIPEWIRE_MACRO_OPTIONS
    -Wno-old-style-cast
    "$<$<CXX_COMPILER_ID:Clang>:-Wno-cast-qual;-Wno-c99-extensions;-Wno-gnu-statement-expression>")

# Links zel_warnings into every library and executable defined in `dir` and below, except
# in directories whose sources lie outside this tree (third-party code built with ours).
function(zel_apply_warnings dir)
    get_property(source DIRECTORY ${dir} PROPERTY SOURCE_DIR)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE ours)
    if(NOT ours)
        return()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            target_link_libraries(${target} PRIVATE zel_warnings)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        zel_apply_warnings(${subdir})
    endforeach()
endfunction()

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
