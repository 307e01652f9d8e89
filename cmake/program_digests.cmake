# Writes the header that gives set-up the SHA-256 of the programs it sets
# up, as the build made them (setup/program_digest.h):
#
#   cmake -DTOOL=<halvenor-fix.exe> -DTASK=<halvenor-fix-task.exe> -DOUT=<header> -P program_digests.cmake
function(digest_of file out)
  file(SHA256 ${file} hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${hex}")
  string(REGEX REPLACE ", $" "" bytes "${bytes}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()
digest_of(${TOOL} tool)
digest_of(${TASK} task)
set(text "// Written by the build (cmake/program_digests.cmake): the programs it built.
#pragma once

#include \"program_digest.h\"

inline constexpr ProgramDigest kToolDigest = {{${tool}}};
inline constexpr ProgramDigest kTaskProgramDigest = {{${task}}};
")
# Written only when it changes, so that set-up is built again only then.
if(EXISTS ${OUT})
  file(READ ${OUT} before)
endif()
if(NOT "${before}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
