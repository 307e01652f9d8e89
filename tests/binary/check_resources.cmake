cmake_minimum_required(VERSION 3.25)
# The executable carries its manifest (its own assembly name, asInvoker, no UI
# access) and its version information, which names LICENSE's copyright holder.
#
#   cmake -DEXE=<exe> -DNAME=<program name> -DDESCRIPTION=<file description> -DVERSION=<version>
#         [-DMANIFEST_HAS=<text>|<text>...] -DLICENSE=<LICENSE> -P check_resources.cmake
#
# MANIFEST_HAS: texts the manifest must also hold.
file(READ ${EXE} hex HEX)

function(utf16_hex text out)
  string(HEX "${text}" ascii)
  string(REGEX REPLACE "(..)" "\\100" wide "${ascii}")
  set(${out} "${wide}" PARENT_SCOPE)
endfunction()

function(expect_bytes what text)
  string(HEX "${text}" pattern)
  string(FIND "${hex}" "${pattern}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${EXE}: ${what} not found (${text})")
  endif()
endfunction()

# A version resource string: the key, NUL-terminated, padding to four bytes,
# then the value, NUL-terminated, all UTF-16LE.
function(expect_version_string key value)
  utf16_hex("${key}" key_hex)
  utf16_hex("${value}" value_hex)
  foreach(padding "" "0000")
    string(FIND "${hex}" "${key_hex}0000${padding}${value_hex}0000" at)
    if(NOT at EQUAL -1)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${EXE}: version resource has no ${key} \"${value}\"")
endfunction()

file(STRINGS ${LICENSE} copyright REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" holder "${copyright}")

expect_bytes("manifest execution level" [[<requestedExecutionLevel level="asInvoker" uiAccess="false"/>]])
if(MANIFEST_HAS)
  string(REPLACE "|" ";" manifest_has "${MANIFEST_HAS}")
  foreach(text IN LISTS manifest_has)
    expect_bytes("manifest text" "${text}")
  endforeach()
endif()
expect_bytes("manifest assembly name" "<assemblyIdentity type=\"win32\" name=\"${NAME}\" ")
expect_version_string(CompanyName "${holder}")
expect_version_string(LegalCopyright "${copyright}")
expect_version_string(FileDescription "${DESCRIPTION}")
expect_version_string(ProductName "Halvenor HD register fix")
expect_version_string(ProductVersion "${VERSION}")
expect_version_string(OriginalFilename "${NAME}.exe")
expect_version_string(InternalName "${NAME}")
