# The render subsystem's build-time pieces: the Vulkan headers and the GPU
# programs, compiled to SPIR-V or checked and embedded in the executable.

# Only the vulkan/ and vk_video/ folders of the host's headers go on the
# include path (never all of /usr/include, which would shadow mingw's headers
# in the cross build).
find_path(TAVRIN_VULKAN_HEADERS vulkan/vulkan_core.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(TAVRIN_VULKAN_INCLUDE ${CMAKE_BINARY_DIR}/vulkan-headers)
file(MAKE_DIRECTORY ${TAVRIN_VULKAN_INCLUDE})
foreach(folder vulkan vk_video)
  if(EXISTS ${TAVRIN_VULKAN_HEADERS}/${folder} AND NOT EXISTS ${TAVRIN_VULKAN_INCLUDE}/${folder})
    file(CREATE_LINK ${TAVRIN_VULKAN_HEADERS}/${folder} ${TAVRIN_VULKAN_INCLUDE}/${folder} SYMBOLIC)
  endif()
endforeach()
target_include_directories(tavrin_render SYSTEM PUBLIC ${TAVRIN_VULKAN_INCLUDE})
if(TARGET tavrin_render_win32)
  target_include_directories(tavrin_render_win32 SYSTEM PRIVATE ${TAVRIN_VULKAN_INCLUDE})
endif()

set(TAVRIN_GENERATED ${CMAKE_BINARY_DIR}/generated)
target_include_directories(tavrin_render PUBLIC ${TAVRIN_GENERATED})

# HLSL programs (cmake/hlsl_program.cmake): src/render/shaders/NAME.hlsl with
# its includes becomes the text the Direct3D 11 back end compiles at run time
# (generated/render/shaders/NAME.hlsl.inc, included by
# render/d3d11/embedded_hlsl.cpp), is compiled by glslangValidator for every
# entry as Direct3D 11 binds it (NAME.ENTRY.d3d11.spv.inc, which the tests
# run on Vulkan) and, with VULKAN_ENTRY, for the Vulkan back end
# (NAME.vulkan.spv.inc, included by render/vulkan/embedded_programs.cpp), and
# leaves what glslang reflects of each in NAME_reflection.h, against which the
# back ends check their layout when they are compiled. A program that does
# not compile fails the build.
find_program(TAVRIN_GLSLANG glslangValidator REQUIRED)
file(GLOB TAVRIN_HLSL_INCLUDES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/render/shaders/*.hlsli)
set(TAVRIN_HLSL_OUTPUTS)
function(tavrin_hlsl_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VULKAN_ENTRY" "ENTRIES")
  set(source ${CMAKE_SOURCE_DIR}/src/render/shaders/${name}.hlsl)
  set(folder ${TAVRIN_GENERATED}/render/shaders)
  set(outputs ${folder}/${name}.hlsl.inc ${folder}/${name}_reflection.h)
  set(entries)
  foreach(pair ${arg_ENTRIES})
    string(REGEX REPLACE ":.*" "" entry ${pair})
    list(APPEND outputs ${folder}/${name}.${entry}.d3d11.spv.inc)
    list(APPEND entries ${pair})
  endforeach()
  if(arg_VULKAN_ENTRY)
    list(APPEND outputs ${folder}/${name}.vulkan.spv.inc)
  endif()
  string(REPLACE ";" "," entries "${entries}")
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -DGLSLANG=${TAVRIN_GLSLANG} -DSOURCE=${source} -DOUTPUT_DIR=${folder}
            -DENTRIES=${entries} -DVULKAN_ENTRY=${arg_VULKAN_ENTRY}
            -P ${CMAKE_SOURCE_DIR}/cmake/hlsl_program.cmake
    DEPENDS ${source} ${TAVRIN_HLSL_INCLUDES} ${CMAKE_SOURCE_DIR}/cmake/hlsl_program.cmake
    COMMENT "Building HLSL program ${name}.hlsl"
    VERBATIM)
  set(TAVRIN_HLSL_OUTPUTS ${TAVRIN_HLSL_OUTPUTS} ${outputs} PARENT_SCOPE)
endfunction()
tavrin_hlsl_program(blit ENTRIES VSMain:vert PSMain:frag)
tavrin_hlsl_program(rgb_to_bgra ENTRIES main:comp VULKAN_ENTRY main)
tavrin_hlsl_program(raycast ENTRIES main:comp VULKAN_ENTRY main)
target_sources(tavrin_render PRIVATE ${TAVRIN_HLSL_OUTPUTS})
