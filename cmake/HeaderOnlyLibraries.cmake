# CLI11 (argument parsing) and nlohmann/json, both header-only, as CLI11::CLI11 and
# nlohmann_json::nlohmann_json. Natively they are Debian's CMake packages. A cross build takes
# the same Debian headers through a folder that holds those two alone: the host's /usr/include
# as a whole must not reach the cross compiler.
if(CMAKE_CROSSCOMPILING)
    set(header_only_dir ${CMAKE_BINARY_DIR}/header-only)
    file(MAKE_DIRECTORY ${header_only_dir})
    foreach(folder CLI nlohmann)
        if(NOT EXISTS /usr/include/${folder})
            message(FATAL_ERROR "/usr/include/${folder} is missing (scripts/setup.sh installs it)")
        endif()
        if(NOT EXISTS ${header_only_dir}/${folder})
            file(CREATE_LINK /usr/include/${folder} ${header_only_dir}/${folder} SYMBOLIC)
        endif()
    endforeach()
    foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json)
        add_library(${target} INTERFACE IMPORTED GLOBAL)
        set_target_properties(${target} PROPERTIES
            INTERFACE_INCLUDE_DIRECTORIES ${header_only_dir}
            INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${header_only_dir})
    endforeach()
else()
    find_package(CLI11 REQUIRED)
    find_package(nlohmann_json REQUIRED)
endif()
