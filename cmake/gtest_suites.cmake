# tavrin_add_gtest_suites(<target> LABELS <label>... TIMEOUT <seconds>)
#
# Registers a GoogleTest program with ctest as one entry per test suite
# (PROGRAM --gtest_filter=SUITE.*) rather than one per case: each entry is a
# process of its own, and under the sanitizers starting and ending one costs
# about a fifth of a second, more than most cases take. The cases of a suite
# share that process.
#
# The suites are read from the program after each link
# (cmake/gtest_suites_list.cmake); a program that cannot list them fails its
# build. Until the program is built, ctest shows one failing entry for it.

set(TAVRIN_GTEST_SUITES_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest_suites_list.cmake)

function(tavrin_add_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "LABELS")
  if(NOT arg_TIMEOUT OR NOT arg_LABELS)
    message(FATAL_ERROR "tavrin_add_gtest_suites(${target}): LABELS and TIMEOUT are needed")
  endif()
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  string(REPLACE ";" "," labels "${arg_LABELS}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            -D PROGRAM=$<TARGET_FILE:${target}>
            -D OUTPUT=${suites_file}
            -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
            -D TIMEOUT=${arg_TIMEOUT}
            -D LABELS=${labels}
            -D LIST_TIMEOUT=60
            -P ${TAVRIN_GTEST_SUITES_LIST_SCRIPT}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS [==[${suites_file}]==])\n"
    "  include([==[${suites_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
