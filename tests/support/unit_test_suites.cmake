# Run by the emulated PC's CTest as it reads the tests (see tests/CMakeLists.txt):
# lists the in-process tests by running the test program, and adds one test
# for each suite, which runs all of its cases in one process. Set first:
# HALVENOR_UNIT_TESTS (the test program), HALVENOR_WINE_TEST (the runner that
# tells Wine's failures to start it from the test's own) and
# HALVENOR_SUITE_TIMEOUT (seconds). A list that cannot be had is a test that
# fails, saying so, rather than no tests at all.
execute_process(COMMAND ${HALVENOR_WINE_TEST} ${HALVENOR_UNIT_TESTS} --gtest_list_tests
  OUTPUT_VARIABLE listed RESULT_VARIABLE listed_status TIMEOUT ${HALVENOR_SUITE_TIMEOUT})
# A suite's line starts in the first column and ends with its dot; a
# parameterised suite's may go on with a comment.
string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." suites "${listed}")
if(NOT listed_status EQUAL 0 OR NOT suites)
  add_test(unit_tests.list ${CMAKE_COMMAND} -E echo "unit_tests --gtest_list_tests failed (${listed_status}): ${listed}")
  set_tests_properties(unit_tests.list PROPERTIES WILL_FAIL TRUE LABELS wine)
  return()
endif()
foreach(suite IN LISTS suites)
  string(STRIP "${suite}" suite)
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  add_test(${suite} ${HALVENOR_WINE_TEST} ${HALVENOR_UNIT_TESTS} --gtest_filter=${suite}.* --gtest_color=no)
  set_tests_properties(${suite} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${HALVENOR_SUITE_TIMEOUT} LABELS wine)
endforeach()
