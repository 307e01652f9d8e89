# Running the built Windows binaries under Wine, in a prefix inside the build
# tree. Sets HALVENOR_CAN_RUN_TARGET when this machine can run the target's
# code, HALVENOR_WINE_TESTS when the tree registers its Wine tests (here, or
# for the emulated PC to run), HALVENOR_WINE_LABELS, the labels those tests
# carry, and adds the target wine_prefix that creates
# the prefix.
#
# Every tree's prefix is a 64-bit one (win64), as nearly every PC the
# programs meet runs 64-bit Windows: the 32-bit tree's programs then run
# under WoW64, with its redirected system folder, program folder and
# registry views. The 64-bit loader starts a 32-bit program through the
# 32-bit one. halvenor_wine_scripts(<dir> ARCH win32) makes a 32-bit prefix
# instead, for what only 32-bit Windows shows.
set(WINE_ARCH win64)
# Wine's programs are found afresh at every configure, unless given by hand
# (-D), which stays until it is unset (-U): a tree configured before Wine
# was installed, or before the emulated PC ran its tests (which run these
# same paths there, from Debian's wine), would otherwise keep what an older
# configure found. HALVENOR_FOUND_<name> holds what configure found last.
set(_given "")
foreach(_name WINE_LOADER WINESERVER WINE_TARGET_LOADER)
  if(NOT DEFINED CACHE{${_name}})
    continue()
  endif()
  get_property(_type CACHE ${_name} PROPERTY TYPE)
  if(DEFINED CACHE{HALVENOR_FOUND_${_name}})
    set(_ours OFF)
    if("$CACHE{${_name}}" STREQUAL "$CACHE{HALVENOR_FOUND_${_name}}")
      set(_ours ON)
    endif()
  elseif(_type STREQUAL "UNINITIALIZED")
    set(_ours OFF)
  else()
    # Found by a configure from before this rule.
    set(_ours ON)
  endif()
  if(_ours)
    unset(${_name} CACHE)
  else()
    list(APPEND _given ${_name})
  endif()
endforeach()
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
foreach(_name WINE_LOADER WINESERVER WINE_TARGET_LOADER)
  if(_name IN_LIST _given)
    set(HALVENOR_FOUND_${_name} "" CACHE INTERNAL "What configure found for ${_name}: nothing, it was given")
  else()
    set(HALVENOR_FOUND_${_name} "$CACHE{${_name}}" CACHE INTERNAL "What configure found for ${_name}")
  endif()
endforeach()

# The loader is itself a program of the target's width: if it starts, this
# machine runs the target's code. A kernel without 32-bit support refuses
# it, and says so ("Exec format error", which bash prints for it).
set(HALVENOR_CAN_RUN_TARGET OFF)
set(_kernel_refuses OFF)
if(WINE_TARGET_LOADER)
  execute_process(COMMAND /bin/bash -c "exec \"$0\" --version" ${WINE_TARGET_LOADER}
    RESULT_VARIABLE _wine_rc OUTPUT_VARIABLE _wine_says ERROR_VARIABLE _wine_says)
  if(_wine_rc EQUAL 0)
    if(WINE_LOADER AND WINESERVER)
      set(HALVENOR_CAN_RUN_TARGET ON)
    endif()
  elseif(_wine_says MATCHES "Exec format error")
    set(_kernel_refuses ON)
  endif()
endif()
set(HALVENOR_CAN_RUN_TARGET ${HALVENOR_CAN_RUN_TARGET} CACHE INTERNAL "Wine can run the target's code here")

# Where the Wine tests run: HALVENOR_WINE_TESTS_WHERE is "auto" (the
# default), "here" or "guest" (the emulated PC, tools/guest). auto chooses
# at every configure: the emulated PC where the kernel refuses the target's
# code, else here. Anything else that stops the loader is a fault of Wine's
# install, which the emulated PC would only hide. The choice is kept in
# HALVENOR_WINE_TESTS_IN_GUEST.
set(HALVENOR_WINE_TESTS_WHERE auto CACHE STRING "Where the Wine tests run: auto, here or guest (the emulated PC)")
set_property(CACHE HALVENOR_WINE_TESTS_WHERE PROPERTY STRINGS auto here guest)
if(HALVENOR_WINE_TESTS_WHERE STREQUAL "guest")
  set(_in_guest ON)
elseif(HALVENOR_WINE_TESTS_WHERE STREQUAL "here")
  set(_in_guest OFF)
elseif(HALVENOR_WINE_TESTS_WHERE STREQUAL "auto")
  set(_in_guest ${_kernel_refuses})
else()
  message(FATAL_ERROR "HALVENOR_WINE_TESTS_WHERE is '${HALVENOR_WINE_TESTS_WHERE}': it takes auto, here or guest")
endif()
set(HALVENOR_WINE_TESTS_IN_GUEST ${_in_guest} CACHE INTERNAL "The Wine tests run in the emulated PC")
# What the emulated PC runs: "shipped", the shipped programs end to end
# (CTest label "shipped"), or "all", every Wine test (label "wine"). A
# release runs all.
set(HALVENOR_GUEST_TESTS shipped CACHE STRING "The Wine tests the emulated PC runs: shipped or all")
set_property(CACHE HALVENOR_GUEST_TESTS PROPERTY STRINGS shipped all)
if(NOT HALVENOR_GUEST_TESTS MATCHES "^(shipped|all)$")
  message(FATAL_ERROR "HALVENOR_GUEST_TESTS is '${HALVENOR_GUEST_TESTS}': it takes shipped or all")
endif()

# HALVENOR_WINE_TESTS_HERE: the tests run on this machine, which makes the
# prefix at build time and lists the in-process tests after the build.
set(HALVENOR_WINE_TESTS_HERE OFF)
if(HALVENOR_WINE_TESTS_IN_GUEST)
  set(HALVENOR_WINE_TESTS ON)
  # Run only in the emulated PC: the test presets leave "in_guest" out here.
  set(HALVENOR_WINE_LABELS wine in_guest)
  # Software emulation runs Wine several times slower: every Wine test gets
  # three times its time there.
  set(HALVENOR_WINE_TIMEOUT_FACTOR 3)
elseif(HALVENOR_CAN_RUN_TARGET)
  set(HALVENOR_WINE_TESTS ON)
  set(HALVENOR_WINE_TESTS_HERE ON)
  set(HALVENOR_WINE_LABELS wine)
  set(HALVENOR_WINE_TIMEOUT_FACTOR 1)
else()
  set(HALVENOR_WINE_TESTS OFF)
  math(EXPR _bits "${CMAKE_SIZEOF_VOID_P} * 8")
  message(STATUS "Wine cannot run ${_bits}-bit programs on this machine: "
                 "only the checks that need no Windows process are registered")
  return()
endif()

# Sets <var> to a Wine test's time limit: <seconds> here, more in the
# emulated PC.
function(halvenor_wine_timeout var seconds)
  math(EXPR _limit "${seconds} * ${HALVENOR_WINE_TIMEOUT_FACTOR}")
  set(${var} ${_limit} PARENT_SCOPE)
endfunction()

# Writes, into <dir>, the scripts that run Windows programs in the prefix
# <dir>/wineprefix: wine-env, the prefix's environment; wine-run, a Windows
# program in it; wine-test, a test program in it, run once more if Wine
# failed before the test started; wine-prefix, wine-start, wine-stop: create
# the prefix, start and stop its server. The prefix is a copy of the tree's
# template prefix (wine-prefix.in), or, for ARCH win32, a 32-bit one run by
# the 32-bit loader, of its 32-bit template; a template (TEMPLATE) is made
# by Wine itself.
function(halvenor_wine_scripts dir)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "TEMPLATE" "ARCH" "")
  set(WINE_SCRIPTS_DIR ${dir})
  set(WINE_TEMPLATE ${HALVENOR_WINE_TEMPLATE})
  if(_arg_ARCH STREQUAL "win32")
    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
      message(FATAL_ERROR "halvenor_wine_scripts(${dir}): a 32-bit prefix is the 32-bit tree's alone")
    endif()
    set(WINE_TEMPLATE ${HALVENOR_WINE_TEMPLATE_WIN32})
  endif()
  if(_arg_TEMPLATE)
    set(WINE_TEMPLATE "")
  endif()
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
  # The factor the tests' own waits start from (tests/support/pace.sh).
  file(CONFIGURE OUTPUT ${dir}/wine-factor CONTENT "${HALVENOR_WINE_TIMEOUT_FACTOR}\n")
endfunction()
set(HALVENOR_WINE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

# End-to-end cases in lanes, each lane in a fresh prefix of its own with its
# own display (tests/setup/prepare_prefix.sh), made by the lane's first test
# and stopped by its last (tests/setup/stop_prefix.sh), in <folder>/lane-<name>.
# A lane's cases run one after another, and the lanes beside each other, as
# many tests at once as CTest's jobs allow. Each case is the test
# <group>.<case>, and runs
# <script> <lane's folder> <build tree> <case> <ARGS...>.
#   halvenor_wine_lanes(<group> <folder> <timeout> SCRIPT <script> [ARGS <argument>...]
#                       LANES "<name>|<case> <case>..."...)
function(halvenor_wine_lanes group folder timeout)
  cmake_parse_arguments(PARSE_ARGV 3 _arg "" "SCRIPT" "ARGS;LANES")
  if(_arg_UNPARSED_ARGUMENTS OR NOT _arg_SCRIPT OR NOT _arg_LANES)
    message(FATAL_ERROR "halvenor_wine_lanes(${group}): needs SCRIPT and LANES, and takes nothing else"
      " (${_arg_UNPARSED_ARGUMENTS})")
  endif()
  foreach(_lane IN LISTS _arg_LANES)
    string(REPLACE "|" ";" _lane "${_lane}")
    list(LENGTH _lane _fields)
    if(NOT _fields EQUAL 2)
      message(FATAL_ERROR "halvenor_wine_lanes(${group}): a lane is \"<name>|<case> <case>...\", not \"${_lane}\"")
    endif()
    list(GET _lane 0 _name)
    list(GET _lane 1 _cases)
    string(REPLACE " " ";" _cases "${_cases}")
    set(_dir ${folder}/lane-${_name})
    set(_fixture ${group}_lane_${_name})
    halvenor_wine_scripts(${_dir})
    add_test(NAME ${group}.lane_${_name}.fresh_prefix
      COMMAND ${PROJECT_SOURCE_DIR}/tests/setup/prepare_prefix.sh ${_dir} ${PROJECT_BINARY_DIR})
    add_test(NAME ${group}.lane_${_name}.stop_prefix COMMAND ${PROJECT_SOURCE_DIR}/tests/setup/stop_prefix.sh ${_dir})
    set_tests_properties(${group}.lane_${_name}.fresh_prefix PROPERTIES
      FIXTURES_SETUP ${_fixture} RESOURCE_LOCK ${_fixture} TIMEOUT ${timeout})
    set_tests_properties(${group}.lane_${_name}.stop_prefix PROPERTIES
      FIXTURES_CLEANUP ${_fixture} RESOURCE_LOCK ${_fixture})
    foreach(_case IN LISTS _cases)
      add_test(NAME ${group}.${_case} COMMAND ${_arg_SCRIPT} ${_dir} ${PROJECT_BINARY_DIR} ${_case} ${_arg_ARGS})
      set_tests_properties(${group}.${_case} PROPERTIES
        FIXTURES_REQUIRED ${_fixture} RESOURCE_LOCK ${_fixture} TIMEOUT ${timeout})
    endforeach()
  endforeach()
endfunction()
# The tree's template prefixes, of which its other prefixes are copies: the
# 64-bit one, and the 32-bit one, which the 32-bit tree's programs alone run
# in (on 32-bit Windows).
set(HALVENOR_WINE_TEMPLATE ${PROJECT_BINARY_DIR}/wine-template)
set(HALVENOR_WINE_TEMPLATE_WIN32 ${PROJECT_BINARY_DIR}/wine-template-win32)
halvenor_wine_scripts(${HALVENOR_WINE_TEMPLATE} TEMPLATE)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  halvenor_wine_scripts(${HALVENOR_WINE_TEMPLATE_WIN32} TEMPLATE ARCH win32)
endif()
# What tells Wine's failures to start a program from the program's own.
set(HALVENOR_WINE_START_SH ${PROJECT_SOURCE_DIR}/tests/support/wine_start.sh)

# The build tree's own prefix, for the tests: made once at build time where
# the tests run here, else by the emulated PC before its run.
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
  if(HALVENOR_WINE_TESTS_HERE)
    add_dependencies(${target} wine_prefix)
  endif()
endfunction()
