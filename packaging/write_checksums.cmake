# Run by cpack once it has made the package, before it copies the package to
# CPACK_PACKAGE_DIRECTORY: writes SHA256SUMS there, naming the zip and the
# executable beside it, in the format sha256sum -c reads. (The package files
# also hold cpack's JSON description of the package, which is not released.)
set(_sums "")
list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.zip$")
foreach(_file IN LISTS CPACK_PACKAGE_FILES CPACK_HALVENOR_EXECUTABLE)
  file(SHA256 ${_file} _hash)
  get_filename_component(_name ${_file} NAME)
  string(APPEND _sums "${_hash}  ${_name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${_sums}")
