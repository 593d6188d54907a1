# Run by cpack on the files it is about to package: takes the .comment
# section out of the programs.
foreach(program trifacet trifacet-view)
  set(_file "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_TRIFACET_BINDIR}/${program}")
  execute_process(COMMAND "${CPACK_TRIFACET_OBJCOPY}" --remove-section=.comment "${_file}" RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${CPACK_TRIFACET_OBJCOPY} could not take the .comment section out of ${_file}")
  endif()
endforeach()
