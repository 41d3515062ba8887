# Installs the build into a scratch prefix and checks that every file the Debian package must
# carry is there, and that the desktop entry and the AppStream metadata pass their validators.
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DMODULE_DIR=<modules, under the prefix>
#         -DOUT=<scratch dir> -P check_install.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${OUT}/usr
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(expected
    usr/bin/solvanti-config
    usr/bin/solvanti-cli
    usr/bin/solvanti-sim
    usr/share/solvanti-config/Solvanti_Configuration_Tool_V1.uir
    usr/share/applications/solvanti-config.desktop
    usr/share/icons/hicolor/scalable/apps/solvanti-config.svg
    usr/share/metainfo/org.solvanti.solvanti_config.metainfo.xml
    usr/share/man/man1/solvanti-config.1.gz
    usr/share/man/man1/solvanti-cli.1.gz
    usr/share/man/man1/solvanti-sim.1.gz
    usr/share/doc/solvanti-config/copyright
    usr/share/doc/solvanti-config/changelog.gz
    usr/share/solvanti-config/manual/README.md
    usr/share/solvanti-config/manual/man/solvanti-cli.1
    usr/share/solvanti-config/icons/solvanti-config-16.png
    usr/share/solvanti-config/icons/solvanti-config-128.png
    usr/${MODULE_DIR}/libsolvanti-graph-chart.so)
foreach(f ${expected})
    if(NOT EXISTS ${OUT}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${OUT}/usr/share/applications/solvanti-config.desktop
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --pedantic --no-color
                        ${OUT}/usr/share/metainfo/org.solvanti.solvanti_config.metainfo.xml
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Validation was successful\\.")
    message(FATAL_ERROR "appstreamcli validate: ${out}")
endif()
# The installed program finds its panel file in the data directory (not beside itself).
execute_process(COMMAND ${OUT}/usr/bin/solvanti-config --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^solvanti-config [0-9]")
    message(FATAL_ERROR "solvanti-config --version: ${rc} ${out}")
endif()
file(REMOVE_RECURSE ${OUT})
