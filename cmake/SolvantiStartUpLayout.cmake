# The window's code that runs from its start to the first paint, laid out in one run of pages.
#
# The kernel maps a program's code in 64 KiB windows around each page it first runs, so a few
# hundred small functions scattered over 1.8 MB of code made almost all of it resident at start.
# Every function gets a section of its own (-ffunction-sections) and lld places the functions
# named in src/app/start_up_order.txt (scripts/start-up-order.sh writes it from a run of the
# start-up under callgrind) first, side by side; the rest follows in link order. A name the
# list has and the binary lacks (renamed since, or a clone the compiler made another way) is
# skipped: the layout only gets a little less tight, the program is the same.
#
# Linux builds with lld only; without lld the program links as before (with the system's
# linker, in link order). The cross build for Windows keeps its own linker.
set(SOLVANTI_START_UP_ORDER_FILE ${PROJECT_SOURCE_DIR}/src/app/start_up_order.txt)
set(SOLVANTI_START_UP_LAYOUT OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    find_program(SOLVANTI_LLD NAMES ld.lld)
    if(SOLVANTI_LLD)
        set(SOLVANTI_START_UP_LAYOUT ON)
        add_compile_options(-ffunction-sections)
        add_link_options(-fuse-ld=lld)
    else()
        message(STATUS "ld.lld not found: the start-up's code is not laid out together "
                       "(scripts/setup.sh installs lld)")
    endif()
endif()

# solvanti_start_up_layout(TARGET): TARGET's start-up functions first, in one run of pages.
function(solvanti_start_up_layout target)
    if(SOLVANTI_START_UP_LAYOUT)
        target_link_options(${target} PRIVATE
            -Wl,--symbol-ordering-file=${SOLVANTI_START_UP_ORDER_FILE}
            -Wl,--no-warn-symbol-ordering)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SOLVANTI_START_UP_ORDER_FILE})
    endif()
endfunction()
