# Writes the ctest entries of one GoogleTest program, one per test suite:
#
#   cmake -D PROGRAM=<test program> -D OUTPUT=<file to write> -D WORKING_DIRECTORY=<dir>
#         -D TIMEOUT=<seconds an entry may take> -D LABELS=<a,b> -D LIST_TIMEOUT=<seconds>
#         -P gtest_suites_list.cmake
#
# Run after each link of the program (cmake/gtest_suites.cmake arranges it).
# It asks the program for its cases (--gtest_list_tests) and writes, for each
# suite, an add_test that runs PROGRAM --gtest_filter=SUITE.* with COST the
# number of its cases, so that on a first run ctest starts the long suites
# first. A suite's entry passes when every case of it passed or was skipped
# (gtest ends with 0): no skip expression is set, since one skipped case would
# hide the results of the others. Cases named DISABLED_ stay out of the run,
# as gtest leaves them; a suite with no other case is a disabled entry.
#
# A program that cannot list its cases (it crashes on start, or lists none)
# fails this step, and so the build: the entries are never silently gone.

foreach(var PROGRAM OUTPUT WORKING_DIRECTORY TIMEOUT LABELS LIST_TIMEOUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "gtest_suites_list.cmake: ${var} is not set")
  endif()
endforeach()

string(REPLACE "," ";" LABELS "${LABELS}")

# No stale list survives a failed listing.
file(REMOVE "${OUTPUT}")

execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT ${LIST_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# Only the names matter here: the comments after them (a typed suite's
# "# TypeParam = ...", a parameterised case's "# GetParam() = ...") go first,
# with any character in them that a CMake list would take apart.
string(REGEX REPLACE "  +#[^\n]*" "" names "${listing}")
string(REGEX REPLACE "[][;\\\\\"]" "_" names "${names}")
string(REPLACE "\n" ";" lines "${names}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "^Running main\\(\\) from .*gtest_main")
    continue()
  endif()
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} 0)
    set(disabled_${suite} 0)
  elseif(line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)$" AND NOT suite STREQUAL "")
    set(case "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_|/DISABLED_" OR case MATCHES "^DISABLED_")
      math(EXPR disabled_${suite} "${disabled_${suite}} + 1")
    else()
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  else()
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests printed a line that is neither a suite nor a "
                        "case: '${line}'\nFull listing:\n${listing}")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests listed no test suite:\n${listing}\n${errors}")
endif()

set(script "# Written by gtest_suites_list.cmake from ${PROGRAM} --gtest_list_tests.\n")
foreach(suite IN LISTS suites)
  string(APPEND script
    "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " LABELS [==[${LABELS}]==] TIMEOUT ${TIMEOUT} COST ${cases_${suite}})\n")
  if(cases_${suite} EQUAL 0)
    string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}.new" "${script}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
