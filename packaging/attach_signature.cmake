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
# Included by the packaging, or run on its own:
#   cmake -DUNSIGNED=<exe> -DSIGNATURE=<pem> -DSIGNED=<out> -DOSSLSIGNCODE=<program>
#         [-DCAFILE=<trusted roots, of the signer and the time stamp>] -P attach_signature.cmake

# Fails with a message that says why, leaving no <signed> behind.
function(halvenor_attach_signature unsigned signature signed osslsigncode cafile)
  get_filename_component(name "${unsigned}" NAME)
  set(what "The signature ${signature} for ${name}")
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

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  halvenor_attach_signature("${UNSIGNED}" "${SIGNATURE}" "${SIGNED}" "${OSSLSIGNCODE}" "${CAFILE}")
endif()
