# Run by cpack once it has made the package: fills the release folder,
# release/ beside the package, with what is published and nothing else: the
# zip, SHA256SUMS naming the zip and the programs as the zip holds them (in
# the format sha256sum -c reads), and the signatures when the release is
# signed. The programs are there too, so that sha256sum -c checks them all.
# The project config file has removed any earlier release folder.
set(_release ${CPACK_PACKAGE_DIRECTORY}/release)
file(MAKE_DIRECTORY ${_release})
# The package files also hold cpack's JSON description of the package.
list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.zip$")
set(_sums "")
foreach(_file IN LISTS CPACK_PACKAGE_FILES)
  file(COPY ${_file} DESTINATION ${_release})
endforeach()
foreach(_program IN LISTS CPACK_HALVENOR_PROGRAMS)
  file(COPY ${CPACK_TEMPORARY_DIRECTORY}/${_program} DESTINATION ${_release})
endforeach()
foreach(_name ${CPACK_PACKAGE_FILE_NAME}.zip ${CPACK_HALVENOR_PROGRAMS})
  file(SHA256 ${_release}/${_name} _hash)
  string(APPEND _sums "${_hash}  ${_name}\n")
endforeach()
file(WRITE ${_release}/SHA256SUMS "${_sums}")
if(CPACK_HALVENOR_SIGNATURE)
  file(COPY_FILE ${CPACK_HALVENOR_SIGNATURE} ${_release}/${CPACK_HALVENOR_SIGNATURE_NAME})
endif()
