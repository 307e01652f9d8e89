cmake_minimum_required(VERSION 3.25)
# The release as a Windows user gets it: the release folder holds the zip,
# SHA256SUMS and the programs (and the signatures, when signed), SHA256SUMS
# checks out, the zip holds exactly the tool, the set-up program, the task's
# program, README.txt, GUIDE.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt in
# a fixed order with fixed times and permissions, the programs in it are the
# tested build (an unsigned release), the texts are their sources' with CRLF
# line ends, GUIDE.txt's table of contents is its headings, README.txt and
# GUIDE.txt are plain text for Notepad and a console, README.txt two screens
# of it, and nothing carries a path of the machine that built it.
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
set(texts README.txt GUIDE.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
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

# Each text is its source with CRLF line ends: README.txt the short text
# for Windows users under a title line, GUIDE.txt the rest of it under a
# title line and its table of contents (below), LICENSE.txt LICENSE, and
# THIRD-PARTY-NOTICES.txt the notices; all but LICENSE kept beside the
# packaging.
file(READ ${SOURCE_DIR}/packaging/README.txt user_text)
file(READ ${SOURCE_DIR}/LICENSE license_text)
file(READ ${SOURCE_DIR}/packaging/THIRD-PARTY-NOTICES.txt notices_text)
set(expected_README.txt "halvenor-fix ${VERSION} for the Halvenor HD\n\n${user_text}")
set(expected_LICENSE.txt "${license_text}")
set(expected_THIRD-PARTY-NOTICES.txt "${notices_text}")
foreach(name IN LISTS texts)
  if(name STREQUAL "GUIDE.txt")
    continue()
  endif()
  file(READ ${unpacked}/${name} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(NOT text STREQUAL "${expected_${name}}")
    fail("${name} in the zip is not its source's text")
  endif()
endforeach()

# GUIDE.txt is its title line, a table of contents, and its source. The
# table lists the source's headings, in their order: each line of capitals
# with a blank line before and after it, read here from the whole text at
# once, where the build reads it line by line.
file(READ ${SOURCE_DIR}/packaging/GUIDE.txt guide_source)
file(READ ${unpacked}/GUIDE.txt guide)
string(REPLACE "\r\n" "\n" guide "${guide}")
set(guide_head "halvenor-fix ${VERSION} for the Halvenor HD: the guide\n\nCONTENTS\n\n")
set(guide_tail "\n\n${guide_source}")
string(LENGTH "${guide}" guide_length)
string(LENGTH "${guide_head}" head_length)
string(LENGTH "${guide_tail}" tail_length)
math(EXPR contents_length "${guide_length} - ${head_length} - ${tail_length}")
set(contents "")
if(contents_length GREATER 0)
  string(SUBSTRING "${guide}" 0 ${head_length} head)
  string(SUBSTRING "${guide}" ${head_length} ${contents_length} contents)
  math(EXPR tail_at "${head_length} + ${contents_length}")
  string(SUBSTRING "${guide}" ${tail_at} -1 tail)
endif()
if(NOT contents_length GREATER 0 OR NOT head STREQUAL guide_head OR NOT tail STREQUAL guide_tail
   OR NOT contents MATCHES "^(  [^\n]+\n)+$")
  fail("GUIDE.txt in the zip is not its title line, a table of contents and its source's text")
endif()
string(REGEX MATCHALL "[^\n]+" listed "${contents}")
list(TRANSFORM listed STRIP)
string(REGEX MATCHALL "\n\n[A-Z][^a-z\n]*\n\n" headings "\n\n${guide_source}")
list(TRANSFORM headings STRIP)
if(headings STREQUAL "" OR NOT listed STREQUAL headings)
  fail("GUIDE.txt's table of contents lists [${listed}], its headings are [${headings}]")
endif()

# README.txt and GUIDE.txt read as plain text in Notepad and a console:
# lines of at most 78 characters, and none of Markdown's backticks, #
# headings or pipe tables. README.txt is two screens of it, 130 lines at
# the most.
#
# What a card owner must not miss in the first five minutes, in README.txt:
# set-up, the question's choice without administrator rights, how it stands
# and how to undo it; the outcomes; a Command Prompt; unblocking before
# unpacking. The rest, in GUIDE.txt: where the task's record is, with the
# debugger output; when the task runs; why a step failed; checking the
# download; how to see a signature; the notices.
set(phrases_README.txt "SETTING IT UP" "halvenor-fix-setup.exe /remove" "halvenor-fix-setup.exe /status"
    "Settings, Apps" "Halvenor HD not found!" "I2C operation failed !"
    "CoInitializeEx() : Failed to initialize COM library !" "No administrator rights"
    "press Windows+R, type cmd and press Enter" "tick Unblock")
set(phrases_GUIDE.txt "%LOCALAPPDATA%\\halvenor-fix\\halvenor-fix.log" "debugger output:" "30 seconds"
    "The operation completed successfully." "SHA256SUMS" "THIRD-PARTY-NOTICES.txt" "Digital Signatures tab")
string(REPEAT "[^\r\n]" 79 overlong)
foreach(name README.txt GUIDE.txt)
  file(READ ${unpacked}/${name} text)
  if(text MATCHES "([^\r\n]*${overlong}[^\r\n]*)")
    fail("${name} has a line over 78 characters: ${CMAKE_MATCH_1}")
  endif()
  foreach(markup "`" "\n#" "\n|")
    string(FIND "${text}" "${markup}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${text}" ${at} 60 context)
      string(STRIP "${context}" context)
      fail("${name} has Markdown markup: ${context}")
    endif()
  endforeach()
  foreach(phrase IN LISTS phrases_${name})
    string(FIND "${text}" "${phrase}" at)
    if(at EQUAL -1)
      fail("${name} does not say '${phrase}'")
    endif()
  endforeach()
  if(name STREQUAL "README.txt")
    string(REGEX MATCHALL "\n" line_ends "${text}")
    list(LENGTH line_ends readme_lines)
    if(readme_lines GREATER 130)
      fail("README.txt has ${readme_lines} lines, more than two screens' 130")
    endif()
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) of the package failed")
endif()
file(REMOVE_RECURSE ${unpacked})
message(STATUS "${PACKAGE}: ${named}; entries, times, texts and paths as released")
