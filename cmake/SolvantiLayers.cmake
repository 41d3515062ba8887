# Each layer sees only the headers of the layers it links.
#
# solvanti_layer_headers(TARGET FOLDER header...)
#   Publishes the listed headers of src/FOLDER as TARGET's include tree: links to them under
#   <build>/layers/TARGET/FOLDER/, and that tree as TARGET's include path. A layer finds
#   "link/zeta_exchange.h" only when it links solvanti_link, and no layer has src/ itself on
#   its path: an include of a layer it does not link fails to compile. (Tests and benchmarks
#   see all of src/; they are no layer.) tests/layers checks the order of the layers besides.
function(solvanti_layer_headers target folder)
    set(root ${CMAKE_BINARY_DIR}/layers/${target})
    file(REMOVE_RECURSE ${root})  # a header taken out of the list goes out of sight
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${ARGN})
        set(source ${PROJECT_SOURCE_DIR}/src/${folder}/${header})
        if(NOT EXISTS ${source})
            message(FATAL_ERROR "${target}: no header src/${folder}/${header}")
        endif()
        file(CREATE_LINK ${source} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
    target_sources(${target} PRIVATE ${ARGN})
endfunction()
