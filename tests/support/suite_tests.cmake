# Writes one ctest test per GoogleTest suite of the test program: each test
# process starts the sanitizer runtime once for all the tests of its suite,
# not once per test. SUITE_COSTS ("Suite=seconds,...") gives the long suites
# a cost, so that ctest starts them first. Run after each build of the program:
#   cmake -D TEST_EXECUTABLE=... -D TEST_FILTER=... -D TEST_DIRECTORY=... -D SUITE_COSTS=... -D CTEST_FILE=...
#         -P suite_tests.cmake
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_filter=${TEST_FILTER}" --gtest_also_run_disabled_tests
  WORKING_DIRECTORY "${TEST_DIRECTORY}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}")
endif()

string(REPLACE "," ";" costs "${SUITE_COSTS}")
foreach(pair IN LISTS costs)
  string(REGEX MATCH "^(.+)=([0-9]+)$" matched "${pair}")
  if(NOT matched)
    message(FATAL_ERROR "A suite cost is \"Suite=seconds\", not \"${pair}\"")
  endif()
  set("cost_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
endforeach()

# The suites are the lines that do not start with a space ("Suite." or
# "Prefix/Suite." with a comment on typed suites); their tests follow them.
string(REPLACE "\n" ";" lines "${listing}")
set(text "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND text "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==]"
           " --gtest_also_run_disabled_tests)\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_DIRECTORY}]==])\n")
    if(DEFINED "cost_${suite}")
      string(APPEND text "set_tests_properties([==[${suite}]==] PROPERTIES COST ${cost_${suite}})\n")
      unset("cost_${suite}")
    endif()
    math(EXPR count "${count} + 1")
  endif()
endforeach()
get_cmake_property(unmatched VARIABLES)
list(FILTER unmatched INCLUDE REGEX "^cost_")
if(unmatched)
  message(FATAL_ERROR "Suite costs name no suite of ${TEST_EXECUTABLE}: ${unmatched}")
endif()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${text}")
