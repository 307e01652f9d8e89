cmake_minimum_required(VERSION 3.25)
# The release as a Windows user gets it: the release folder holds the zip,
# SHA256SUMS and the programs (and the signatures, when signed), SHA256SUMS
# checks out, the zip holds exactly the tool, the set-up program, README.txt,
# LICENSE.txt and THIRD-PARTY-NOTICES.txt in a fixed order with fixed times
# and permissions, the programs in it are the tested build (an unsigned
# release), the texts are their sources' with CRLF line ends, README.txt is
# plain text for Notepad and a console, and nothing carries a path of the
# machine that built it.
#
#   cmake -DRELEASE_DIR=<release folder> -DBINARY_DIR=<tree> -DSOURCE_DIR=<sources>
#         -DPACKAGE=<zip name> -DVERSION=<version> -DEPOCH=<SOURCE_DATE_EPOCH>
#         [-DSIGNATURE_NAME=<signature file>] -P check_package.cmake
set(failures 0)
macro(fail)
  message(SEND_ERROR ${ARGN})
  math(EXPR failures "${failures} + 1")
endmacro()

set(programs halvenor-fix.exe halvenor-fix-setup.exe halvenor-fix-task.exe)

# The release folder holds what is published, and the programs.
file(GLOB published RELATIVE ${RELEASE_DIR} ${RELEASE_DIR}/*)
set(expected_published ${PACKAGE} SHA256SUMS ${programs} ${SIGNATURE_NAME})
list(SORT published)
list(SORT expected_published)
if(NOT published STREQUAL expected_published)
  fail("${RELEASE_DIR} holds [${published}], expected [${expected_published}]")
endif()

# SHA256SUMS names the zip and the programs, as sha256sum -c reads it.
file(STRINGS ${RELEASE_DIR}/SHA256SUMS sums)
set(named "")
foreach(line IN LISTS sums)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    fail("SHA256SUMS line is not '<hash>  <name>': ${line}")
    continue()
  endif()
  list(APPEND named ${CMAKE_MATCH_2})
  file(SHA256 ${RELEASE_DIR}/${CMAKE_MATCH_2} actual)
  if(NOT actual STREQUAL CMAKE_MATCH_1)
    fail("${CMAKE_MATCH_2}: SHA256 ${actual}, SHA256SUMS says ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT named STREQUAL "${PACKAGE};${programs}")
  fail("SHA256SUMS names [${named}], expected [${PACKAGE};${programs}]")
endif()

# Entries, in order, with their permissions, as the archive lists them.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf ${RELEASE_DIR}/${PACKAGE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("cannot list ${PACKAGE}")
endif()
string(REGEX REPLACE "([-rwx]+) [^\n]* ([^ \n]+)\n" "\\1 \\2\n" entries "${listing}")
set(texts README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
set(expected_entries "")
foreach(name IN LISTS programs)
  string(APPEND expected_entries "-rwxr-xr-x ${name}\n")
endforeach()
foreach(name IN LISTS texts)
  string(APPEND expected_entries "-rw-r--r-- ${name}\n")
endforeach()
if(NOT entries STREQUAL expected_entries)
  fail("${PACKAGE} lists\n${listing}expected, in this order:\n${expected_entries}")
endif()

set(unpacked ${RELEASE_DIR}/../unpacked)
file(REMOVE_RECURSE ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${RELEASE_DIR}/${PACKAGE} DESTINATION ${unpacked})

foreach(name IN LISTS programs)
  file(SHA256 ${unpacked}/${name} shipped)
  file(SHA256 ${RELEASE_DIR}/${name} beside)
  if(NOT shipped STREQUAL beside)
    fail("the release folder's ${name} is not the zip's")
  endif()
  # A signed program is the tested build with a signature attached, which
  # the signing check proves; an unsigned one is the tested build itself.
  if(NOT SIGNATURE_NAME)
    file(SHA256 ${BINARY_DIR}/${name} built)
    if(NOT shipped STREQUAL built)
      fail("the zip's ${name} differs from the tested build")
    endif()
  endif()
endforeach()

foreach(name ${programs} ${texts})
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

foreach(name IN LISTS texts)
  file(READ ${unpacked}/${name} text HEX)
  # Every LF (0a) follows a CR (0d), read byte by byte.
  string(REGEX REPLACE "(..)" "\\1 " bytes "${text}")
  string(REPLACE "0d 0a " "" without_crlf "${bytes}")
  string(FIND "${without_crlf}" "0a " bare_lf)
  if(text STREQUAL "" OR NOT bare_lf EQUAL -1 OR NOT text MATCHES "0d0a$")
    fail("${name} does not have CRLF line ends throughout")
  endif()
endforeach()

# Each text is its source with CRLF line ends: README.txt the text for
# Windows users under a title line, LICENSE.txt LICENSE, and
# THIRD-PARTY-NOTICES.txt the notices; the first and last kept beside the
# packaging.
file(READ ${SOURCE_DIR}/packaging/README.txt user_text)
file(READ ${SOURCE_DIR}/LICENSE license_text)
file(READ ${SOURCE_DIR}/packaging/THIRD-PARTY-NOTICES.txt notices_text)
set(expected_README.txt "halvenor-fix ${VERSION} for the Halvenor HD\n\n${user_text}")
set(expected_LICENSE.txt "${license_text}")
set(expected_THIRD-PARTY-NOTICES.txt "${notices_text}")
foreach(name IN LISTS texts)
  file(READ ${unpacked}/${name} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(NOT text STREQUAL "${expected_${name}}")
    fail("${name} in the zip is not its source's text")
  endif()
endforeach()

# README.txt reads as plain text in Notepad and a console: lines of at most
# 78 characters, and none of Markdown's backticks, # headings or pipe tables.
file(READ ${unpacked}/README.txt readme)
string(REPEAT "[^\r\n]" 79 overlong)
if(readme MATCHES "([^\r\n]*${overlong}[^\r\n]*)")
  fail("README.txt has a line over 78 characters: ${CMAKE_MATCH_1}")
endif()
foreach(markup "`" "\n#" "\n|")
  string(FIND "${readme}" "${markup}" at)
  if(NOT at EQUAL -1)
    string(SUBSTRING "${readme}" ${at} 60 context)
    string(STRIP "${context}" context)
    fail("README.txt has Markdown markup: ${context}")
  endif()
endforeach()
# What a card owner must not miss on today's Windows: set-up, how it
# stands and how to undo it; where the task's record is; a Command Prompt,
# not PowerShell; unblocking before unpacking; how to see a signature.
foreach(phrase "SETTING IT UP" "halvenor-fix-setup.exe /remove" "halvenor-fix-setup.exe /status"
               "%LOCALAPPDATA%\\halvenor-fix\\halvenor-fix.log" "debugger output:" "30 seconds" "Settings, Apps"
               "Halvenor HD not found!" "I2C operation failed !" "CoInitializeEx() : Failed to initialize COM library !"
               "No administrator rights" "The operation completed successfully." "SHA256SUMS" "THIRD-PARTY-NOTICES.txt"
               "press Windows+R, type cmd and press Enter" "tick Unblock" "Digital Signatures tab")
  string(FIND "${readme}" "${phrase}" at)
  if(at EQUAL -1)
    fail("README.txt does not say '${phrase}'")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) of the package failed")
endif()
file(REMOVE_RECURSE ${unpacked})
message(STATUS "${PACKAGE}: ${named}; entries, times, texts and paths as released")
