# Windows tests run under Wine, each on a Wine bench of its own
# (scripts/on-wine-bench.sh: its own Xvfb display, Wine prefix and sound
# sink), so that ctest -j runs them side by side. The benches live under
# build/windows/wine-benches/<test>, beside the template prefix they are
# copied from.

set(TAVRIN_WINE_BENCHES ${CMAKE_BINARY_DIR}/wine-benches)
set(TAVRIN_WINE_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})

# tavrin_add_wine_test(NAME COMMAND...): a test whose COMMAND runs on its own
# bench. The command is a Linux command line (a Windows program is started
# with wine by the command).
function(tavrin_add_wine_test name)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" bench "${name}")
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/on-wine-bench.sh ${TAVRIN_WINE_BENCHES}/${bench} ${ARGN})
endfunction()

# tavrin_add_wine_gtest_cases(TARGET PREFIX [SUITES suite...] [EXCLUDE case...]
#                             [RUNNER_ARGS arg...] [LIST_FILE file])
# One test per case of the gtest program TARGET, named PREFIX.Suite.Case and
# run on its own bench by tests/win32/run_gtest_case.sh (which fails when the
# case does not run). The cases are read from the program's sources as
# gtest_add_tests reads them: TEST and TEST_F one by one, the instances of a
# TEST_P as one test. SUITES keeps only those suites; EXCLUDE leaves out the
# cases named; DISABLED_ cases are left out. LIST_FILE receives the filters
# (and the excluded cases) for tests/win32/check_case_list.sh. Sets
# <PREFIX>_TESTS in the caller to the names of the tests.
function(tavrin_add_wine_gtest_cases target prefix)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "LIST_FILE" "SUITES;EXCLUDE;RUNNER_ARGS")
  get_property(sources TARGET ${target} PROPERTY SOURCES)
  set(names)
  set(filters)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ "${source}" contents)
    string(REGEX MATCHALL "(TEST|TEST_F|TEST_P) *\\( *[A-Za-z_0-9]+ *, *[A-Za-z_0-9]+ *\\)" found "${contents}")
    foreach(hit IN LISTS found)
      string(REGEX REPLACE "^(TEST|TEST_F|TEST_P) *\\( *([A-Za-z_0-9]+) *, *([A-Za-z_0-9]+) *\\)$" "\\1;\\2;\\3" parts "${hit}")
      list(GET parts 0 kind)
      list(GET parts 1 suite)
      list(GET parts 2 case)
      if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_" OR "${suite}.${case}" IN_LIST ARG_EXCLUDE)
        continue()
      endif()
      if(ARG_SUITES AND NOT suite IN_LIST ARG_SUITES)
        continue()
      endif()
      if(kind STREQUAL "TEST_P")
        set(filter "*/${suite}.${case}/*")
      else()
        set(filter "${suite}.${case}")
      endif()
      set(name "${prefix}.${suite}.${case}")
      tavrin_add_wine_test(${name}
        bash ${TAVRIN_WINE_TESTS_DIR}/win32/run_gtest_case.sh ${ARG_RUNNER_ARGS} $<TARGET_FILE:${target}> ${filter})
      list(APPEND names ${name})
      list(APPEND filters ${filter})
    endforeach()
  endforeach()
  if(ARG_LIST_FILE)
    list(JOIN filters "\n" text)
    list(JOIN ARG_EXCLUDE "\n" excluded)
    file(CONFIGURE OUTPUT ${ARG_LIST_FILE} CONTENT "${text}\nexclude\n${excluded}\n")
  endif()
  set(${prefix}_TESTS ${names} PARENT_SCOPE)
endfunction()
