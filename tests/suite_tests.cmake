# Registers a GoogleTest program with CTest as one test per test suite, named after the suite's
# filter ("Suite.*", "Instances/Suite.*"): one process runs every test of a suite, where one
# process per test would spend more time starting the sanitised program than testing.
# `ctest -R` finds a suite by its name, and a failing suite's output names the failed tests;
# one test is run straight from its program with --gtest_filter.
#
# tovim_add_suite_tests(TARGET [LABELS label...] [TIMEOUT seconds]
#                       [SUITE_TIMEOUTS suite=seconds...])
#
# Each suite is given up after TIMEOUT seconds, or the seconds SUITE_TIMEOUTS names for it
# ("SafeRewrite=200"), so that a run caught in a loop holds the test run for
# about ten times the suite's normal time rather than CTest's 25 minutes.
#
# The suites are listed when CTest runs (the program's --gtest_list_tests), so a test or suite
# added to the program needs no new CMake run.
function(tovim_add_suite_tests target)
  cmake_parse_arguments(arg "" "TIMEOUT" "LABELS;SUITE_TIMEOUTS" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 1500)
  endif()
  set(program $<TARGET_FILE:${target}>)
  string(REPLACE ";" "\\;" labels "${arg_LABELS}")
  set(timeout ${arg_TIMEOUT})
  set(suite_timeouts "${arg_SUITE_TIMEOUTS}")
  string(CONFIGURE [=[
execute_process(COMMAND "@program@" --gtest_list_tests OUTPUT_VARIABLE listed
                RESULT_VARIABLE listed_result ERROR_QUIET)
if(NOT listed_result EQUAL 0)
  add_test([==[@target@_NOT_BUILT]==] "@program@" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listed}")
set(suite_timeouts "@suite_timeouts@")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column with its name and a dot (a comment on its type
  # parameter may follow); the lines of its tests are indented.
  if(line MATCHES "^([^ ]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    set(timeout @timeout@)
    foreach(entry IN LISTS suite_timeouts)
      if(entry MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
        set(timeout ${CMAKE_MATCH_2})
      endif()
    endforeach()
    add_test("${suite}.*" "@program@" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}.*" PROPERTIES LABELS "@labels@" TIMEOUT ${timeout})
  endif()
endforeach()
]=] script @ONLY)
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${listing} CONTENT "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${listing})
endfunction()
