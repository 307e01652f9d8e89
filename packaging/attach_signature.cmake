# Attaches a detached Authenticode signature to the executable it was made
# for, and proves that it belongs to exactly those bytes: osslsigncode
# verifies the signed file (its digest, and its certificate chain up to a
# trusted root), and the signed file with its signature removed must be the
# unsigned executable, byte for byte.
#
# Signing changes two fields of the PE header, both left out of the
# Authenticode digest: the CheckSum, and the Certificate Table entry that
# locates the signature appended at the end of the file. Removing the
# signature clears that entry, cuts the appended bytes off and computes the
# CheckSum afresh; the linker writes the right CheckSum for the unsigned
# file, so the comparison is of every byte, with no field left out.
#
# A release's signature file holds one detached signature for each program,
# each a PEM block under a line that names the program it was made for:
#
#   halvenor-fix.exe
#   -----BEGIN PKCS7-----
#   ...
#   -----END PKCS7-----
#   halvenor-fix-setup.exe
#   -----BEGIN PKCS7-----
#   ...
#
# PEM allows text outside its blocks, so each block reads as it stands.
#
# Included by the packaging, or run on its own for one program and its own
# signature:
#   cmake -DUNSIGNED=<exe> -DSIGNATURE=<pem> -DSIGNED=<out> -DOSSLSIGNCODE=<program>
#         [-DCAFILE=<trusted roots, of the signer and the time stamp>] -P attach_signature.cmake

# Fails with a message that says why, leaving no <signed> behind. The
# message names the signature as [<shown as>], by default its file.
function(halvenor_attach_signature unsigned signature signed osslsigncode cafile)
  get_filename_component(name "${unsigned}" NAME)
  set(shown_as "${signature}")
  if(ARGC GREATER 5)
    set(shown_as "${ARGV5}")
  endif()
  set(what "The signature ${shown_as} for ${name}")
  if(NOT osslsigncode)
    message(FATAL_ERROR "${what} cannot be attached: osslsigncode is not installed.")
  endif()
  if(NOT EXISTS "${signature}")
    message(FATAL_ERROR "${what} cannot be attached: there is no such file.")
  endif()
  # The same roots serve for the signer's certificate and for the
  # time-stamping authority's, if the signature carries a time stamp.
  set(ca_option "")
  if(cafile)
    set(ca_option -CAfile ${cafile} -TSA-CAfile ${cafile})
  endif()
  set(stripped "${signed}.unsigned")
  # osslsigncode will not write over a file.
  file(REMOVE "${signed}" "${stripped}")

  execute_process(COMMAND ${osslsigncode} attach-signature -sigin ${signature} ${ca_option}
      -in ${unsigned} -out ${signed}
    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(rc EQUAL 0)
    execute_process(COMMAND ${osslsigncode} verify ${ca_option} -in ${signed}
      RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  endif()
  if(NOT rc EQUAL 0 OR NOT output MATCHES "Signature verification: ok")
    file(REMOVE "${signed}")
    # The digest of the file's bytes is not the one signed. (osslsigncode
    # 2.5 also flags the CheckSum of a file it has just signed, which says
    # nothing about the bytes.)
    if(output MATCHES "Calculated message digest *: *[0-9A-Fa-f]+ +MISMATCH")
      set(reason "it was made for other bytes: another commit, a local change or another toolchain")
    else()
      string(CONCAT reason "it does not verify: the signature is damaged, its certificate does not "
        "chain to a trusted root, or its revocation list could not be fetched")
    endif()
    # Indented, osslsigncode's lines stay as they are in the message.
    string(REGEX REPLACE "([^\n]+)" "    \\1" output "${output}")
    message(FATAL_ERROR "${what} is refused: ${reason}. osslsigncode says:\n${output}")
  endif()

  execute_process(COMMAND ${osslsigncode} remove-signature -in ${signed} -out ${stripped}
    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(rc EQUAL 0)
    file(SHA256 "${unsigned}" unsigned_hash)
    file(SHA256 "${stripped}" stripped_hash)
  endif()
  file(REMOVE "${stripped}")
  if(NOT rc EQUAL 0 OR NOT stripped_hash STREQUAL unsigned_hash)
    file(REMOVE "${signed}")
    message(FATAL_ERROR "${what} is refused: without its signature, the signed file is not "
      "the unsigned executable byte for byte. ${output}")
  endif()
endfunction()

# Writes to <out> the signature that <signatures> holds for <program>; fails,
# saying so, when it holds none.
function(halvenor_signature_for signatures program out)
  file(READ "${signatures}" text)
  string(REPLACE "\r\n" "\n" text "\n${text}")
  string(REPLACE "." "\\." name_pattern "${program}")
  if(NOT text MATCHES "\n${name_pattern}\n(-----BEGIN PKCS7-----\n[^-]*-----END PKCS7-----\n)")
    message(FATAL_ERROR "The signature file ${signatures} holds no signature for ${program}: make it again "
      "with tools/sign-release.sh, which signs every program of the release.")
  endif()
  file(WRITE "${out}" "${CMAKE_MATCH_1}")
endfunction()

# Signs each of <programs> in <folder> with its signature from <signatures>,
# keeping <permissions>.
function(halvenor_attach_signatures folder programs signatures osslsigncode cafile permissions)
  foreach(program IN LISTS programs)
    set(staged ${folder}/${program})
    halvenor_signature_for("${signatures}" ${program} ${staged}.pem)
    halvenor_attach_signature(${staged} ${staged}.pem ${staged}.signed "${osslsigncode}" "${cafile}"
      "in ${signatures}")
    file(REMOVE ${staged}.pem)
    file(RENAME ${staged}.signed ${staged})
    file(CHMOD ${staged} PERMISSIONS ${permissions})
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  halvenor_attach_signature("${UNSIGNED}" "${SIGNATURE}" "${SIGNED}" "${OSSLSIGNCODE}" "${CAFILE}")
endif()
