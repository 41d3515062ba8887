# Tests of the user-interface services (widgets run offscreen).
solvanti_add_test(ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_test_panels.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_test_values.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_test_tables.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_test_graph_popups.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_test_state.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_test_table_store.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_test_chart_buckets.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_test_logger_chart.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_test_desktop.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_test_lazy_pages.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ui_test_panel_file.cpp
    # Qt's own loader of Designer's files: what the panel file reader is compared with.
    LIBS solvanti_panel solvanti_ui Qt6::Test Qt6::Charts Qt6::UiTools
    LABELS ui
    TIMEOUT 60)
target_compile_definitions(ui_tests PRIVATE
    UI_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures"
    SOLVANTI_PANEL_FILE="${PROJECT_SOURCE_DIR}/panels/Solvanti_Configuration_Tool_V1.uir"
    UI_INIT_PROBE="$<TARGET_FILE:ui_init_probe>")
target_include_directories(ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# Calls from other threads: a binary of its own, so scripts/sanitize.sh runs it under
# ThreadSanitizer by its label.
solvanti_add_test(ui_thread_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_test_threads.cpp
    LIBS solvanti_panel solvanti_ui Qt6::Test Qt6::Charts
    LABELS ui tsan
    TIMEOUT 60)
target_compile_definitions(ui_thread_tests PRIVATE UI_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures")
target_include_directories(ui_thread_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# Starts the user interface in a process of its own, so a test can run it without a display.
add_executable(ui_init_probe ${CMAKE_CURRENT_LIST_DIR}/ui_init_probe.cpp)
target_link_libraries(ui_init_probe PRIVATE solvanti_ui Qt6::Widgets)
add_dependencies(ui_init_probe panel_file)  # the icon beside it
add_dependencies(ui_tests ui_init_probe)

# Measurement, not a test: table append cost and memory for a large logger table.
add_executable(ui_table_measure ${CMAKE_CURRENT_LIST_DIR}/ui_table_measure.cpp)
target_link_libraries(ui_table_measure PRIVATE solvanti_ui)
target_compile_definitions(ui_table_measure PRIVATE UI_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures")
