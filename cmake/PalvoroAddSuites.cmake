# Run after a test program is linked (cmake -P): lists its tests and writes one
# CTest test per suite, so that a suite's cases share one start of the program.
# Starting a test program loads some 270 shared libraries and takes about a
# fifth of a second, as long as most cases take to run; one start per case
# made starting the programs a third of the whole test run.
#
# A suite of one case keeps that case's full name (Suite.Case); a larger suite
# is named after the suite. Its output names every case that failed.
#
# With TEST_EACH_CASE, every case that TEST_FILTER takes is a test of its own
# (Suite.Case) with the properties TEST_PROPERTIES_FILE sets in
# `case_properties` (its labels among them): for heavy cases that each need
# their own time limit and locks.
#
# Variables: TEST_EXECUTABLE, TEST_LABEL, TEST_WORKING_DIR, CTEST_FILE;
# TEST_EACH_CASE, TEST_FILTER, TEST_PROPERTIES_FILE.

set(filter_argument)
if(TEST_EACH_CASE)
  include("${TEST_PROPERTIES_FILE}")
  set(filter_argument "--gtest_filter=${TEST_FILTER}")
endif()
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests ${filter_argument}
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  # "Suite." or "Prefix/Suite.  # TypeParam = ..." opens a suite; its cases
  # follow indented by two spaces, "Case" or "Case/0  # GetParam() = ...".
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite})
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(out "")
if(TEST_EACH_CASE)
  foreach(suite IN LISTS suites)
    foreach(case IN LISTS cases_${suite})
      string(APPEND out
        "add_test([=[${suite}.${case}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${case}]==])\n"
        "set_tests_properties([=[${suite}.${case}]=] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] "
        "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] ${case_properties})\n")
    endforeach()
  endforeach()
  file(WRITE "${CTEST_FILE}" "${out}")
  return()
endif()
foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  if(count EQUAL 1)
    list(GET cases_${suite} 0 case)
    set(name "${suite}.${case}")
    set(filter "${suite}.${case}")
    # A lone case that skips is reported as skipped.
    set(props "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  else()
    set(name "${suite}")
    set(filter "${suite}.*")
    # Several cases: a skipped one must not hide a failed one, so a suite
    # passes or fails as a whole. Each case has the usual five minutes.
    math(EXPR timeout "300 + 60 * ${count}")
    if(timeout GREATER 1200)
      set(timeout 1200)
    endif()
    set(props "TIMEOUT ${timeout}")
  endif()
  string(APPEND out
    "add_test([=[${name}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==] --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] LABELS [==[${TEST_LABEL}]==] ${props})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${out}")
