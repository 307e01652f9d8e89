cmake_minimum_required(VERSION 3.25)
# The release package as a Windows user gets it: SHA256SUMS checks out, the
# zip holds exactly the tool, README.txt and LICENSE.txt in a fixed order with
# fixed times and permissions, the tool in it is the tested build, the texts
# have CRLF line ends, and nothing carries a path of the machine that built it.
#
#   cmake -DBINARY_DIR=<tree> -DSOURCE_DIR=<sources> -DPACKAGE=<zip name>
#         -DVERSION=<version> -DEPOCH=<SOURCE_DATE_EPOCH> -P check_package.cmake
set(failures 0)
macro(fail)
  message(SEND_ERROR ${ARGN})
  math(EXPR failures "${failures} + 1")
endmacro()

# SHA256SUMS names the zip and the executable, as sha256sum -c reads it.
file(STRINGS ${BINARY_DIR}/SHA256SUMS sums)
set(named "")
foreach(line IN LISTS sums)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    fail("SHA256SUMS line is not '<hash>  <name>': ${line}")
    continue()
  endif()
  list(APPEND named ${CMAKE_MATCH_2})
  file(SHA256 ${BINARY_DIR}/${CMAKE_MATCH_2} actual)
  if(NOT actual STREQUAL CMAKE_MATCH_1)
    fail("${CMAKE_MATCH_2}: SHA256 ${actual}, SHA256SUMS says ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT named STREQUAL "${PACKAGE};halvenor-fix.exe")
  fail("SHA256SUMS names [${named}], expected [${PACKAGE};halvenor-fix.exe]")
endif()

# Entries, in order, with their permissions, as the archive lists them.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf ${BINARY_DIR}/${PACKAGE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("cannot list ${PACKAGE}")
endif()
string(REGEX REPLACE "([-rwx]+) [^\n]* ([^ \n]+)\n" "\\1 \\2\n" entries "${listing}")
set(expected_entries "-rwxr-xr-x halvenor-fix.exe\n-rw-r--r-- README.txt\n-rw-r--r-- LICENSE.txt\n")
if(NOT entries STREQUAL expected_entries)
  fail("${PACKAGE} lists\n${listing}expected, in this order:\n${expected_entries}")
endif()

set(unpacked ${BINARY_DIR}/tests/release/unpacked)
file(REMOVE_RECURSE ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${BINARY_DIR}/${PACKAGE} DESTINATION ${unpacked})

file(SHA256 ${unpacked}/halvenor-fix.exe shipped)
file(SHA256 ${BINARY_DIR}/halvenor-fix.exe built)
if(NOT shipped STREQUAL built)
  fail("the zip's halvenor-fix.exe differs from the tested build")
endif()

foreach(name halvenor-fix.exe README.txt LICENSE.txt)
  file(TIMESTAMP ${unpacked}/${name} time "%s" UTC)
  if(NOT time STREQUAL EPOCH)
    fail("${name} is dated ${time} in the zip, expected SOURCE_DATE_EPOCH ${EPOCH}")
  endif()
  # No path of the building machine, in 8-bit or UTF-16 text.
  file(READ ${unpacked}/${name} content HEX)
  foreach(path ${SOURCE_DIR} ${BINARY_DIR})
    string(HEX "${path}" narrow)
    string(REGEX REPLACE "(..)" "\\100" wide "${narrow}")
    string(FIND "${content}" "${narrow}" at_narrow)
    string(FIND "${content}" "${wide}" at_wide)
    if(NOT at_narrow EQUAL -1 OR NOT at_wide EQUAL -1)
      fail("${name} in the zip carries the build path ${path}")
    endif()
  endforeach()
endforeach()

foreach(name README.txt LICENSE.txt)
  file(READ ${unpacked}/${name} text HEX)
  # Every LF (0a) follows a CR (0d), read byte by byte.
  string(REGEX REPLACE "(..)" "\\1 " bytes "${text}")
  string(REPLACE "0d 0a " "" without_crlf "${bytes}")
  string(FIND "${without_crlf}" "0a " bare_lf)
  if(text STREQUAL "" OR NOT bare_lf EQUAL -1 OR NOT text MATCHES "0d0a$")
    fail("${name} does not have CRLF line ends throughout")
  endif()
endforeach()

file(STRINGS ${unpacked}/README.txt readme)
list(GET readme 0 title)
if(NOT title STREQUAL "halvenor-fix ${VERSION} for the Halvenor HD")
  fail("README.txt starts with '${title}'")
endif()
foreach(phrase "Halvenor HD not found!" "I2C operation failed !" "DebugView" "No administrator rights")
  string(FIND "${readme}" "${phrase}" at)
  if(at EQUAL -1)
    fail("README.txt does not say '${phrase}'")
  endif()
endforeach()
file(STRINGS ${unpacked}/LICENSE.txt license LIMIT_COUNT 1)
if(NOT license STREQUAL "MIT License")
  fail("LICENSE.txt is not the MIT licence")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) of the package failed")
endif()
file(REMOVE_RECURSE ${unpacked})
message(STATUS "${PACKAGE}: ${named}; entries, times, texts and paths as released")
