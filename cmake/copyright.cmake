# The project's copyright line and its holder, read from LICENSE, the one
# place that states them: the version resource and the package name the same
# authors.
set(_license ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_license})
file(STRINGS ${_license} HALVENOR_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT HALVENOR_COPYRIGHT MATCHES "^Copyright \\(c\\) ([0-9]+) (.+)$")
  message(FATAL_ERROR "${_license} has no line 'Copyright (c) <year> <holder>'")
endif()
set(HALVENOR_COPYRIGHT_HOLDER ${CMAKE_MATCH_2})
