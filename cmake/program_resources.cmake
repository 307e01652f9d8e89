# Gives a program its manifest (its own assembly name, asInvoker, no UI
# access, the Windows versions it is made for) and its version resource
# (LICENSE's holder, the project's version), both from one template:
#
#   halvenor_program_resources(<target> <file description> <manifest description>)
#
# The program's name is the target's.
set(HALVENOR_RESOURCE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})
function(halvenor_program_resources target file_description manifest_description)
  set(HALVENOR_PROGRAM ${target})
  set(HALVENOR_FILE_DESCRIPTION "${file_description}")
  set(HALVENOR_MANIFEST_DESCRIPTION "${manifest_description}")
  configure_file(${HALVENOR_RESOURCE_TEMPLATES}/program.manifest.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest @ONLY)
  configure_file(${HALVENOR_RESOURCE_TEMPLATES}/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # The resource compiler's includes are not scanned for dependencies: a new
  # version or manifest must still rebuild the resources.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${HALVENOR_VERSION_INCLUDE_DIR}/version.h;${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${HALVENOR_VERSION_INCLUDE_DIR})
endfunction()
