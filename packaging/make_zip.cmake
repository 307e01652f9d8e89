# Run by cpack with the installed files staged in CPACK_TEMPORARY_DIRECTORY:
# attaches the release's signature to the staged executable, when there is
# one, and makes the zip with its entries in a fixed order, which an archive
# of the staged directory would take from the file system's listing.
if(CPACK_HALVENOR_SIGNATURE)
  include(${CMAKE_CURRENT_LIST_DIR}/attach_signature.cmake)
  set(_staged ${CPACK_TEMPORARY_DIRECTORY}/halvenor-fix.exe)
  halvenor_attach_signature(${_staged} ${CPACK_HALVENOR_SIGNATURE} ${_staged}.signed
    "${CPACK_HALVENOR_OSSLSIGNCODE}" "${CPACK_HALVENOR_SIGNATURE_CAFILE}")
  file(RENAME ${_staged}.signed ${_staged})
  file(CHMOD ${_staged} PERMISSIONS ${CPACK_HALVENOR_EXE_PERMISSIONS})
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
