# One static library per subsystem, tavrin_<name>, made from the folder
# src/<name> and everything below it, with dependencies that point down only.
#
# The layers, lowest first; the subsystems of one layer are separated by "|".
# A subsystem may use its own layer's earlier subsystems and every lower layer,
# never a higher one. The include-order check (scripts/check-include-order.sh,
# a test of the native build) reads the same list.
set(TAVRIN_LAYERS "core" "video|audio" "script" "render" "engine" "dungeon|shell|tools|update" "app")

set(TAVRIN_LAYER_INDEX 0)
foreach(layer ${TAVRIN_LAYERS})
  string(REPLACE "|" ";" members "${layer}")
  foreach(member ${members})
    set(TAVRIN_LAYER_OF_${member} ${TAVRIN_LAYER_INDEX})
  endforeach()
  math(EXPR TAVRIN_LAYER_INDEX "${TAVRIN_LAYER_INDEX} + 1")
endforeach()

# Every subsystem library made so far, lowest first.
set(TAVRIN_SUBSYSTEM_LIBRARIES)

# tavrin_subsystem(NAME [DEPENDS lower subsystems...])
#
# Sources: every .cpp below src/NAME, at any depth. Those inside a win32/
# folder (at any depth) form the subsystem's Windows adapter, the object
# library tavrin_NAME_win32, built only for Windows; those inside a posix/
# folder form its native stand-in, tavrin_NAME_posix, built only natively.
# The adapter's objects are archived into tavrin_NAME itself: the portable
# part calls the seams the adapter defines and the adapter calls back into the
# portable part, so both sit in one archive and no link order can split them.
#
# DEPENDS names subsystems that were made before this one and sit in a lower
# layer or earlier in its own; anything else is a configure error, so the
# dependency graph cannot grow a cycle or an upward arrow.
function(tavrin_subsystem name)
  cmake_parse_arguments(arg "" "" "DEPENDS" ${ARGN})
  if(NOT DEFINED TAVRIN_LAYER_OF_${name})
    message(FATAL_ERROR "Subsystem ${name} is not in TAVRIN_LAYERS")
  endif()
  set(libraries)
  foreach(dependency ${arg_DEPENDS})
    if(NOT TARGET tavrin_${dependency})
      message(FATAL_ERROR "Subsystem ${name} depends on ${dependency}, which is not made before it")
    endif()
    if(TAVRIN_LAYER_OF_${dependency} GREATER TAVRIN_LAYER_OF_${name})
      message(FATAL_ERROR "Subsystem ${name} depends on ${dependency}, a higher layer")
    endif()
    list(APPEND libraries tavrin_${dependency})
  endforeach()

  set(folder ${CMAKE_SOURCE_DIR}/src/${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  set(portable)
  set(win32)
  set(posix)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${folder} ${source})
    if(relative MATCHES "(^|/)win32/")
      list(APPEND win32 ${source})
    elseif(relative MATCHES "(^|/)posix/")
      list(APPEND posix ${source})
    else()
      list(APPEND portable ${source})
    endif()
  endforeach()
  if(WIN32)
    set(adapter_name tavrin_${name}_win32)
    set(adapter ${win32})
  else()
    set(adapter_name tavrin_${name}_posix)
    set(adapter ${posix})
  endif()

  set(target tavrin_${name})
  if(NOT portable AND NOT adapter)
    # Headers only so far: the library carries the usage requirements.
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE tavrin_base ${libraries})
  else()
    add_library(${target} STATIC ${portable})
    target_link_libraries(${target} PUBLIC tavrin_base ${libraries})
    if(adapter)
      add_library(${adapter_name} OBJECT ${adapter})
      # Compiled with everything the subsystem itself is compiled with.
      target_link_libraries(${adapter_name} PRIVATE tavrin_base ${libraries})
      target_include_directories(${adapter_name} PRIVATE
        $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
      target_compile_definitions(${adapter_name} PRIVATE
        $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:${adapter_name}>)
      if(WIN32)
        target_link_libraries(${adapter_name} PRIVATE tavrin_windows)
        target_link_libraries(${target} PUBLIC tavrin_windows)
      endif()
    endif()
  endif()
  set(TAVRIN_SUBSYSTEM_LIBRARIES ${TAVRIN_SUBSYSTEM_LIBRARIES} ${target} PARENT_SCOPE)
endfunction()
