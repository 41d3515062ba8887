# Builds the Debian package from this build tree and holds it to lintian: no error, no warning.
#   cmake -DBUILD=<build dir> -DOUT=<scratch dir> -P check_lintian.cmake
file(REMOVE_RECURSE ${OUT})
find_program(CPACK cpack REQUIRED)
find_program(LINTIAN lintian REQUIRED)
execute_process(COMMAND ${CPACK} -G DEB -B ${OUT} --config ${BUILD}/CPackConfig.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE ${OUT})
    message(FATAL_ERROR "cpack failed: ${out}")
endif()
file(GLOB debs ${OUT}/*.deb)
# --fail-on makes a warning as fatal as an error; the root warning of lintian itself is no tag.
# Lintian keeps scratch files in TMPDIR and leaves some behind: kept in the scratch folder,
# they go with it.
file(MAKE_DIRECTORY ${OUT}/tmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${OUT}/tmp
                        ${LINTIAN} --fail-on error,warning ${debs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${OUT})
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian:\n${out}${err}")
endif()
