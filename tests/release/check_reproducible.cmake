cmake_minimum_required(VERSION 3.25)
# The release is reproducible: a copy of the sources at another path, built
# and packaged on its own with the same SOURCE_DATE_EPOCH, gives the same
# SHA256SUMS, byte for byte, as this tree's package. The copy stays in <work>
# for the signing check.
#
#   cmake -DSOURCE_DIR=<sources> -DRELEASE_DIR=<this tree's release folder>
#         -DWORK=<folder for the copy> -DPACKAGE=<zip name>
#         -DEPOCH=<SOURCE_DATE_EPOCH> -P check_reproducible.cmake
set(work ${WORK})
set(copy ${work}/halvenor-fix-copy)
file(REMOVE_RECURSE ${work})

# The sources as they stand, without build trees or version control: the files
# git knows of or would add, or, outside a git work tree, every top-level entry
# but build trees and .git.
find_package(Git QUIET)
set(files "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} ls-files --cached --others --exclude-standard
    OUTPUT_VARIABLE files RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    string(REPLACE "\n" ";" files "${files}")
  else()
    set(files "")
  endif()
endif()
if(files)
  foreach(file IN LISTS files)
    if(EXISTS ${SOURCE_DIR}/${file} AND NOT IS_DIRECTORY ${SOURCE_DIR}/${file})
      get_filename_component(directory ${copy}/${file} DIRECTORY)
      file(COPY ${SOURCE_DIR}/${file} DESTINATION ${directory})
    endif()
  endforeach()
else()
  file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/* ${SOURCE_DIR}/.[!.]*)
  list(FILTER entries EXCLUDE REGEX "^(build.*|\\.git)$")
  foreach(entry IN LISTS entries)
    file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${copy})
  endforeach()
endif()

# Configured, built and packaged as the release is, without the tests.
function(step what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EPOCH} ${ARGN}
    WORKING_DIRECTORY ${copy} RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed in ${copy}:\n${output}")
  endif()
endfunction()
step("configuring the copy" ${CMAKE_COMMAND} --preset x86 -DBUILD_TESTING=OFF)
step("building the copy" ${CMAKE_COMMAND} --build --preset x86)
# Packaged as the tests package, without the release's own refusals: the copy
# is neither tested nor a git work tree.
step("packaging the copy" ${CMAKE_CPACK_COMMAND} --config build/x86/CPackConfig.cmake)
set(there_dir ${copy}/build/x86/release)

file(READ ${RELEASE_DIR}/SHA256SUMS here)
file(READ ${there_dir}/SHA256SUMS there)
if(NOT here STREQUAL there)
  set(differences "")
  foreach(file halvenor-fix.exe ${PACKAGE})
    execute_process(COMMAND cmp -l ${RELEASE_DIR}/${file} ${there_dir}/${file} OUTPUT_VARIABLE bytes ERROR_QUIET)
    string(SUBSTRING "${bytes}" 0 400 bytes)
    string(APPEND differences "${file} (offset, octal bytes here and there):\n${bytes}\n")
  endforeach()
  message(FATAL_ERROR "The copy at ${copy} does not build the same release.\n"
    "Here:\n${here}There:\n${there}${differences}")
endif()
message(STATUS "A copy at another path built the same release:\n${here}")
