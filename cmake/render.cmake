# The render subsystem's build-time pieces: the Vulkan headers and the compute
# programs compiled from GLSL to SPIR-V and embedded in the executable.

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

# Compute programs: src/render/shaders/NAME.comp becomes the word list
# generated/render/shaders/NAME.comp.inc (SPIR-V 1.0, optimised, no debug
# names), included by render/vulkan/embedded_programs.cpp.
find_program(TAVRIN_GLSLC glslc REQUIRED)
file(GLOB TAVRIN_COMPUTE_SHADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/render/shaders/*.comp)
set(TAVRIN_GENERATED ${CMAKE_BINARY_DIR}/generated)
set(TAVRIN_SHADER_OUTPUTS)
foreach(shader ${TAVRIN_COMPUTE_SHADERS})
  get_filename_component(name ${shader} NAME)
  set(output ${TAVRIN_GENERATED}/render/shaders/${name}.inc)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVRIN_GENERATED}/render/shaders
    COMMAND ${TAVRIN_GLSLC} --target-env=vulkan1.0 -O -mfmt=c ${shader} -o ${output}
    DEPENDS ${shader}
    COMMENT "Compiling compute program ${name}"
    VERBATIM)
  list(APPEND TAVRIN_SHADER_OUTPUTS ${output})
endforeach()
target_sources(tavrin_render PRIVATE ${TAVRIN_SHADER_OUTPUTS})
target_include_directories(tavrin_render PRIVATE ${TAVRIN_GENERATED})

# The Direct3D 11 back end's programs stay HLSL text, compiled when the back
# end starts: src/render/shaders/NAME.hlsl becomes the null-terminated
# character list generated/render/shaders/NAME.hlsl.inc, included by
# render/d3d11/embedded_hlsl.cpp. Each program is first checked against the
# registers and blocks the back end binds (cmake/embed_hlsl.cmake); a program
# that breaks them fails the build.
find_program(TAVRIN_GLSLANG glslangValidator REQUIRED)
file(GLOB TAVRIN_HLSL_SHADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/render/shaders/*.hlsl)
set(TAVRIN_HLSL_OUTPUTS)
foreach(shader ${TAVRIN_HLSL_SHADERS})
  get_filename_component(name ${shader} NAME)
  set(output ${TAVRIN_GENERATED}/render/shaders/${name}.inc)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVRIN_GENERATED}/render/shaders
    COMMAND ${CMAKE_COMMAND} -DGLSLANG=${TAVRIN_GLSLANG} -DSOURCE=${shader} -DOUTPUT=${output}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_hlsl.cmake
    DEPENDS ${shader} ${CMAKE_SOURCE_DIR}/cmake/embed_hlsl.cmake
    COMMENT "Checking and embedding HLSL program ${name}"
    VERBATIM)
  list(APPEND TAVRIN_HLSL_OUTPUTS ${output})
endforeach()
target_sources(tavrin_render PRIVATE ${TAVRIN_HLSL_OUTPUTS})
