# Refuses a release that no one could reproduce or that was not tested: read
# by cpack before it packages into the tree's own release folder.
#
#   HALVENOR_GUARD_TESTED      ON when the tree runs all its in-process and
#                              end-to-end tests, here or in the emulated PC
#   HALVENOR_GUARD_SOURCE_DIR  the sources the tree was configured from
#   HALVENOR_GUARD_EPOCH       the build's SOURCE_DATE_EPOCH
#   HALVENOR_GUARD_EPOCH_FROM  "the environment", "the commit" or "the fixed date"
#   HALVENOR_GUARD_GIT         git, if found
set(_why "")
if(NOT HALVENOR_GUARD_TESTED)
  string(APPEND _why "This build tree does not run all its in-process and end-to-end tests: "
    "Wine cannot run 32-bit Windows programs on this machine and the tree was not configured to "
    "run them in the emulated PC, the emulated PC runs only the shipped programs' part of them "
    "(HALVENOR_GUEST_TESTS; the release preset runs all), or the tests were switched off "
    "(BUILD_TESTING). A release holds only what was tested: make it with "
    "cmake --workflow --preset release.\n")
endif()

# The sources: a git work tree with nothing uncommitted, whose last commit is
# the one the build took its time from; or, without git, an explicit
# SOURCE_DATE_EPOCH.
set(_in_git OFF)
if(HALVENOR_GUARD_GIT)
  execute_process(COMMAND ${HALVENOR_GUARD_GIT} -C ${HALVENOR_GUARD_SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE _top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc ERROR_QUIET)
  if(_rc EQUAL 0)
    file(REAL_PATH "${_top}" _top)
    file(REAL_PATH "${HALVENOR_GUARD_SOURCE_DIR}" _source)
    if(_top STREQUAL _source)
      set(_in_git ON)
    endif()
  endif()
endif()
if(_in_git)
  execute_process(COMMAND ${HALVENOR_GUARD_GIT} -C ${HALVENOR_GUARD_SOURCE_DIR} status --porcelain --untracked-files=all
    OUTPUT_VARIABLE _changes RESULT_VARIABLE _rc ERROR_VARIABLE _error)
  if(NOT _rc EQUAL 0)
    string(APPEND _why "git cannot tell the state of the sources: ${_error}\n")
  elseif(NOT _changes STREQUAL "")
    # Indented, the list keeps its lines in the message.
    string(REGEX REPLACE "([^\n]+)" "    \\1" _changes "${_changes}")
    string(APPEND _why "The sources have changes that no commit holds, so no one could "
      "build this release again from a commit. Commit them, or remove them:\n${_changes}")
  endif()
  if(HALVENOR_GUARD_EPOCH_FROM STREQUAL "the commit")
    execute_process(COMMAND ${HALVENOR_GUARD_GIT} -C ${HALVENOR_GUARD_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE _head_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT _head_time STREQUAL HALVENOR_GUARD_EPOCH)
      string(APPEND _why "The tree was configured at another commit (time ${HALVENOR_GUARD_EPOCH}, "
        "the last commit's is ${_head_time}): configure it again.\n")
    endif()
  endif()
elseif(NOT HALVENOR_GUARD_EPOCH_FROM STREQUAL "the environment")
  string(APPEND _why "The sources are not a git work tree, and no SOURCE_DATE_EPOCH was given "
    "when the tree was configured: set it to the time the sources stand for, and configure again.\n")
endif()

if(NOT _why STREQUAL "")
  message(FATAL_ERROR "No release: nothing was packaged.\n${_why}")
endif()
