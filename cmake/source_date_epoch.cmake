# The build's fixed point in time, for reproducible binaries and archives:
# SOURCE_DATE_EPOCH from the environment if the caller sets it, else the time
# of the commit being built, else a fixed date. Every link sees it, so the PE
# time stamp is that time rather than the moment of the link.
set(HALVENOR_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
set(HALVENOR_SOURCE_DATE_EPOCH_FROM "the environment")
if(NOT HALVENOR_SOURCE_DATE_EPOCH)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE HALVENOR_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(HALVENOR_SOURCE_DATE_EPOCH_FROM "the commit")
  endif()
endif()
if(NOT HALVENOR_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  # 2026-01-01 00:00:00 UTC
  set(HALVENOR_SOURCE_DATE_EPOCH 1767225600)
  set(HALVENOR_SOURCE_DATE_EPOCH_FROM "the fixed date")
endif()
message(STATUS "SOURCE_DATE_EPOCH ${HALVENOR_SOURCE_DATE_EPOCH}, from ${HALVENOR_SOURCE_DATE_EPOCH_FROM}")

foreach(_lang C CXX)
  set(CMAKE_${_lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${HALVENOR_SOURCE_DATE_EPOCH})
endforeach()
