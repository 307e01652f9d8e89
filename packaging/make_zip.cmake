# Run by cpack with the installed files staged in CPACK_TEMPORARY_DIRECTORY:
# attaches the release's signatures to the staged programs, when there are
# some, and makes the zip with its entries in a fixed order, which an archive
# of the staged directory would take from the file system's listing.
if(CPACK_HALVENOR_SIGNATURE)
  include(${CMAKE_CURRENT_LIST_DIR}/attach_signature.cmake)
  halvenor_attach_signatures(${CPACK_TEMPORARY_DIRECTORY} "${CPACK_HALVENOR_PROGRAMS}" ${CPACK_HALVENOR_SIGNATURE}
    "${CPACK_HALVENOR_OSSLSIGNCODE}" "${CPACK_HALVENOR_SIGNATURE_CAFILE}" "${CPACK_HALVENOR_EXE_PERMISSIONS}")
endif()

set(_zip ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
execute_process(
  COMMAND ${CPACK_HALVENOR_CMAKE} -E tar cf ${_zip} --format=zip -- ${CPACK_HALVENOR_ZIP_ENTRIES}
  WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "cannot make ${_zip}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${_zip})
