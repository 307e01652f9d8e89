# A shipped program: its manifest (its own assembly name, asInvoker, no UI
# access, the Windows versions it is made for) and version resource (LICENSE's
# holder, the project's version), both from one template; the tool's compile
# options; the link flags Microsoft's linker sets (ASLR, DEP, terminal-server
# aware) for its subsystem, console or windows; and a link map,
# <build tree>/<target>.map, which names every object the linker puts into it
# and which the release's third-party notices are checked against.
#
#   halvenor_program(<target> <console|windows> <file description> <manifest description> [<link option>...]
#                    [ICON <.ico file>] [MANIFEST_EXTRA <file>] [START <function>])
#
# ICON gives the program an icon of its own, resource 1, which Explorer shows
# and the program may load. MANIFEST_EXTRA adds that file's elements to the
# manifest, after the ones every program has. START makes <function>
# (extern "C", __stdcall, no parameters) the program's entry point, and
# links none of the C runtime's start-up code: for a program that needs none
# of it (see setup/start.cpp).
#
# The program's name is the target's; it is linked into the build tree's top
# folder.
set(HALVENOR_RESOURCE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})
function(halvenor_program target subsystem file_description manifest_description)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "ICON;MANIFEST_EXTRA;START" "")
  set(HALVENOR_PROGRAM ${target})
  set(HALVENOR_ICON_RESOURCE "")
  set(resource_depends "${HALVENOR_VERSION_INCLUDE_DIR}/version.h")
  if(arg_ICON)
    set(HALVENOR_ICON_RESOURCE "1 ICON \"${arg_ICON}\"")
    list(APPEND resource_depends ${arg_ICON})
  endif()
  set(HALVENOR_MANIFEST_EXTRA "")
  if(arg_MANIFEST_EXTRA)
    file(READ ${arg_MANIFEST_EXTRA} HALVENOR_MANIFEST_EXTRA)
    string(REGEX REPLACE "\n$" "" HALVENOR_MANIFEST_EXTRA "\n${HALVENOR_MANIFEST_EXTRA}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_MANIFEST_EXTRA})
  endif()
  set(HALVENOR_FILE_DESCRIPTION "${file_description}")
  set(HALVENOR_MANIFEST_DESCRIPTION "${manifest_description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${HALVENOR_RESOURCE_TEMPLATES}/program.manifest.in ${manifest} @ONLY)
  configure_file(${HALVENOR_RESOURCE_TEMPLATES}/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The resource compiler's includes are not scanned for dependencies: a new
  # version or manifest must still rebuild the resources.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${resource_depends};${manifest}")
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR} ${HALVENOR_VERSION_INCLUDE_DIR})
  target_compile_options(${target} PRIVATE ${HALVENOR_TOOL_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${arg_UNPARSED_ARGUMENTS} -m${subsystem} -Wl,--dynamicbase,--nxcompat,--tsaware)
  if(arg_START)
    # A 32-bit __stdcall function's symbol has the C prefix and its
    # arguments' size; a 64-bit one's is its name.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(entry _${arg_START}@0)
    else()
      set(entry ${arg_START})
    endif()
    target_link_options(${target} PRIVATE -nostartfiles -Wl,-e,${entry})
  endif()
  set(map ${PROJECT_BINARY_DIR}/${target}.map)
  target_link_options(${target} PRIVATE -Wl,-Map=${map})
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${map})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
