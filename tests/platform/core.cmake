# Tests of the core platform services: serial ports, clock, timers, files, date and time.
solvanti_add_test(core_serial_memory_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_serial_memory_test.cpp
    LIBS solvanti_platform_core
    LABELS platform)

solvanti_add_test(core_timer_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_timer_test.cpp
    LIBS solvanti_platform_core
    LABELS platform tsan)

if(NOT WIN32)
    solvanti_add_test(core_serial_pty_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_serial_pty_test.cpp
        LIBS solvanti_platform_core
        LABELS platform)
    solvanti_add_test(core_port_list_kernel_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_port_list_kernel_test.cpp
        LIBS solvanti_platform_core
        LABELS platform)
    solvanti_add_test(core_port_lock_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_port_lock_test.cpp
        LIBS solvanti_platform_core
        LABELS platform)
    solvanti_add_test(core_lazy_library_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_lazy_library_test.cpp
        LIBS solvanti_platform_core
        LABELS platform)
endif()

if(WIN32)
    solvanti_add_test(core_files_windows_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_files_windows_test.cpp
        LIBS solvanti_platform_core
        LABELS platform)
else()
    solvanti_add_test(core_files_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_files_test.cpp
        LIBS solvanti_platform_core
        LABELS platform)
endif()

solvanti_add_test(core_port_list_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_port_list_test.cpp
    LIBS solvanti_platform_core
    LABELS platform)

solvanti_add_test(core_port_changes_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_port_changes_test.cpp
    LIBS solvanti_platform_core
    LABELS platform)

solvanti_add_test(core_com_ports_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_com_ports_test.cpp
    LIBS solvanti_platform_core
    LABELS platform)
