# Include directories that let each library see only its own folder and those of the
# libraries it links. Sources name headers with their folder ("driver/Drv.h"); instead of
# the whole source tree, each library exports an include root in the build tree that holds
# a link to its own folder alone, so an include of a folder it does not link fails to
# compile. The roots reach dependents through PUBLIC, as the libraries do.

# zel_own_folder(<target> <folder>): <folder> (relative to the source root, such as
# daemon/core) is what <target> offers to itself and to whatever links it.
function(zel_own_folder target folder)
    set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
    cmake_path(GET folder PARENT_PATH parent)
    file(MAKE_DIRECTORY ${root}/${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
endfunction()
