# The program's version: four numbers a.b.c.d, written without leading zeros,
# each at most 4294967295 (what the updater reads from a release tag and from
# an executable's FileVersion). Included by the top-level CMakeLists.txt
# before project(); also run as a script to check one version:
#
#   cmake -D TAVRIN_VERSION=1.0.20261215.1 -P cmake/version.cmake
#
# prints the fixed version numbers ("1,0,65535,1") on standard output, or
# fails with the reason.

# Sets OUT to the reason VERSION cannot be the program's version, or to an
# empty text when it can.
function(tavrin_version_error version out)
  set(reason "")
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    set(reason "is not four numbers a.b.c.d")
  else()
    string(REPLACE "." ";" parts "${version}")
    foreach(part IN LISTS parts)
      string(LENGTH "${part}" digits)
      if(digits GREATER 1 AND part MATCHES "^0")
        set(reason "has a number with a leading zero (${part})")
        break()
      endif()
      # Equal-length digit texts compare as their numbers do.
      if(digits GREATER 10 OR (digits EQUAL 10 AND part STRGREATER "4294967295"))
        set(reason "has a number above 4294967295 (${part})")
        break()
      endif()
    endforeach()
  endif()
  if(reason)
    set(reason "The version \"${version}\" ${reason}.")
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# Sets OUT to the four numbers of the version block's fixed fields, comma
# separated. Those fields hold 16 bits per number: a larger number (the date
# in 1.0.20261120.6) is stored as 65535 there; the version strings carry the
# exact text.
function(tavrin_version_fixed_parts version out)
  string(REPLACE "." ";" parts "${version}")
  set(fixed "")
  foreach(part IN LISTS parts)
    string(LENGTH "${part}" digits)
    if(digits GREATER 5 OR part GREATER 65535)
      set(part 65535)
    endif()
    list(APPEND fixed ${part})
  endforeach()
  list(JOIN fixed "," joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Writes the resource compiler's version header for VERSION to FILE.
function(tavrin_write_version_header version file)
  tavrin_version_fixed_parts("${version}" TAVRIN_VERSION_COMMA)
  set(TAVRIN_VERSION_STR "${version}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../resources/version.h.in ${file} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED TAVRIN_VERSION)
    message(FATAL_ERROR "usage: cmake -D TAVRIN_VERSION=a.b.c.d -P cmake/version.cmake")
  endif()
  tavrin_version_error("${TAVRIN_VERSION}" reason)
  if(reason)
    message(FATAL_ERROR "${reason}")
  endif()
  tavrin_version_fixed_parts("${TAVRIN_VERSION}" fixed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${fixed}")
endif()
