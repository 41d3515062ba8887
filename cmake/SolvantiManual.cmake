# The manual that Help > Manual shows: the README with the documents and pictures of docs/ and
# the manual pages' sources, in a folder "manual" beside the binaries of the build tree and in
# the data directory when installed (README.md, docs/, man/, as in the source tree, so that the
# README's pictures are found where it says).
file(GLOB manual_docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
file(GLOB manual_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(manual_out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/manual)
set(manual_outputs ${manual_out}/README.md)
set(manual_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${manual_out}/docs ${manual_out}/man
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/README.md ${manual_out}/README.md)
foreach(f ${manual_docs})
    get_filename_component(name ${f} NAME)
    list(APPEND manual_outputs ${manual_out}/docs/${name})
    list(APPEND manual_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${manual_out}/docs/${name})
endforeach()
foreach(f ${manual_pages})
    get_filename_component(name ${f} NAME)
    list(APPEND manual_outputs ${manual_out}/man/${name})
    list(APPEND manual_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${manual_out}/man/${name})
endforeach()
add_custom_command(OUTPUT ${manual_outputs} ${manual_commands}
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${manual_docs} ${manual_pages}
    COMMENT "Copying the manual beside the binaries")
add_custom_target(manual ALL DEPENDS ${manual_outputs})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/solvanti-config/manual)
install(FILES ${manual_docs} DESTINATION ${CMAKE_INSTALL_DATADIR}/solvanti-config/manual/docs)
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_DATADIR}/solvanti-config/manual/man)
