# Running the built Windows binaries under Wine, in a prefix inside the build
# tree. Sets HALVENOR_CAN_RUN_TARGET when this machine can run the target's
# code, HALVENOR_WINE_TESTS when the tree registers its Wine tests (here, or
# for the emulated PC to run), and adds the target wine_prefix that creates
# the prefix.
#
# Every tree's prefix is a 64-bit one (win64), as nearly every PC the
# programs meet runs 64-bit Windows: the 32-bit tree's programs then run
# under WoW64, with its redirected system folder, program folder and
# registry views. The 64-bit loader starts a 32-bit program through the
# 32-bit one. halvenor_wine_scripts(<dir> ARCH win32) makes a 32-bit prefix
# instead, for what only 32-bit Windows shows.
set(WINE_ARCH win64)
find_program(WINE_LOADER NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(WINE_LOADER NAMES wine64)
find_program(WINESERVER NAMES wineserver PATHS /usr/lib/wine)
# The loader of the target's own width: the 32-bit tree's is Wine's 32-bit
# loader itself, not Debian's wrapper script of the same name.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(WINE_TARGET_LOADER ${WINE_LOADER} CACHE FILEPATH "Wine's loader for programs of the target's width")
else()
  find_program(WINE_TARGET_LOADER NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH
    DOC "Wine's loader for programs of the target's width")
endif()

set(HALVENOR_CAN_RUN_TARGET OFF)
if(WINE_LOADER AND WINESERVER AND WINE_TARGET_LOADER)
  # The loader is itself a program of the target's width: if it starts, this
  # machine runs the target's code. A kernel without 32-bit support refuses
  # it (exec format error).
  execute_process(COMMAND ${WINE_TARGET_LOADER} --version RESULT_VARIABLE _wine_rc OUTPUT_QUIET ERROR_QUIET)
  if(_wine_rc EQUAL 0)
    set(HALVENOR_CAN_RUN_TARGET ON)
  endif()
endif()
set(HALVENOR_CAN_RUN_TARGET ${HALVENOR_CAN_RUN_TARGET} CACHE INTERNAL "Wine can run the target's code here")

option(HALVENOR_WINE_TESTS_IN_GUEST
  "Register the Wine tests for the emulated PC (tools/guest) to run, though this machine cannot run them" OFF)
if(HALVENOR_CAN_RUN_TARGET OR HALVENOR_WINE_TESTS_IN_GUEST)
  set(HALVENOR_WINE_TESTS ON)
else()
  set(HALVENOR_WINE_TESTS OFF)
  math(EXPR _bits "${CMAKE_SIZEOF_VOID_P} * 8")
  message(STATUS "Wine cannot run ${_bits}-bit programs on this machine: "
                 "only the checks that need no Windows process are registered")
  return()
endif()

# Writes, into <dir>, the scripts that run Windows programs in the prefix
# <dir>/wineprefix: wine-env, the prefix's environment; wine-run, a Windows
# program in it; wine-test, a test program in it, run once more if Wine
# failed before the test started; wine-prefix, wine-start, wine-stop: create
# the prefix, start and stop its server. ARCH win32 makes the prefix a
# 32-bit one, run by the 32-bit loader.
function(halvenor_wine_scripts dir)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "ARCH" "")
  set(WINE_SCRIPTS_DIR ${dir})
  set(WINE_PREFIX ${dir}/wineprefix)
  set(WINE_ENV ${dir}/wine-env)
  set(WINE_RUN ${dir}/wine-run)
  if(_arg_ARCH STREQUAL "win32")
    set(WINE_ARCH win32)
    set(WINE_LOADER ${WINE_TARGET_LOADER})
  endif()
  foreach(_script wine-env wine-run wine-test wine-prefix wine-start wine-stop)
    configure_file(${HALVENOR_WINE_TEMPLATES}/${_script}.in ${dir}/${_script} @ONLY
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
endfunction()
set(HALVENOR_WINE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

# The build tree's own prefix, for the tests: made once at build time where
# this machine runs the target's code, else by the emulated PC before its
# run.
set(WINE_PREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(WINE_TEST ${PROJECT_BINARY_DIR}/wine-test)
halvenor_wine_scripts(${PROJECT_BINARY_DIR})

add_custom_command(OUTPUT ${WINE_PREFIX}/.complete
  COMMAND ${PROJECT_BINARY_DIR}/wine-prefix
  DEPENDS ${PROJECT_BINARY_DIR}/wine-prefix
  COMMENT "Creating the Wine prefix ${WINE_PREFIX}"
  VERBATIM)
add_custom_target(wine_prefix DEPENDS ${WINE_PREFIX}/.complete)

# What the build needs before its tests can run: the prefix, where it can be
# made here.
function(halvenor_needs_prefix target)
  if(HALVENOR_CAN_RUN_TARGET)
    add_dependencies(${target} wine_prefix)
  endif()
endfunction()
