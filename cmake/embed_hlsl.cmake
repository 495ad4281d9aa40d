# cmake -DGLSLANG=... -DSOURCE=NAME.hlsl -DOUTPUT=NAME.hlsl.inc -P embed_hlsl.cmake
#
# Checks an HLSL program against the registers, block sizes and group size
# the Direct3D 11 back end binds and writes, then writes its text as a
# null-terminated character list for the back end to compile at run time.
# glslangValidator parses the HLSL and reflects it; each register class is
# shifted to its own binding range, so a program that moves a resource to
# another register or class fails the build:
#   b -> 400 + n, t (texture) -> 100 + n, t (raw or structured buffer) -> 500 + n,
#   s -> 200 + n, u (texture) -> 600 + n, u (buffer) -> 300 + n.

get_filename_component(name ${SOURCE} NAME)

function(check_program entry stage)
  execute_process(
    COMMAND ${GLSLANG} -D -e ${entry} -S ${stage} -q --target-env vulkan1.0
            --stb 100 --ssb 200 --suavb 300 --sub 400 --sbb 500 --sib 600 -o ${OUTPUT}.${entry}.spv ${SOURCE}
    OUTPUT_VARIABLE reflection ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} (${entry}, ${stage}) does not compile:\n${reflection}${errors}")
  endif()
  foreach(expected ${ARGN})
    if(NOT reflection MATCHES "${expected}")
      message(FATAL_ERROR "${name} (${entry}, ${stage}) breaks its contract: no line matches \"${expected}\"\n"
                          "${reflection}")
    endif()
  endforeach()
endfunction()

if(name STREQUAL "blit.hlsl")
  check_program(VSMain vert
    "\nBlitConstants: [^\n]*size 32, [^\n]*binding 400,"
    "\ndestRect: offset 0, type 8b52,")
  check_program(PSMain frag
    "\nsrcTexture: [^\n]*binding 100,"
    "\npointSampler: [^\n]*binding 200,")
elseif(name STREQUAL "rgb_to_bgra.hlsl")
  check_program(main comp
    "\nConstants: [^\n]*size 16, [^\n]*binding 400, [^\n]*numMembers 4"
    "\nwidth: offset 0, type 1405,"
    "\nheight: offset 4, type 1405,"
    "\ninputRGB: [^\n]*binding 500,"
    "\noutputBGRA: [^\n]*binding 600,"
    "\nLocal size X: 8\n"
    "\nLocal size Y: 8\n")
elseif(name STREQUAL "raycast.hlsl")
  check_program(main comp
    "\nRaycastConstants: [^\n]*size 64, [^\n]*binding 400,"
    "\nplayerX: offset 0,"
    "\nscreenWidth: offset 16,"
    "\nvisualScale: offset 32,"
    "\nsupersample: offset 48,"
    "\nmapOverlayZoom: offset 60,"
    "\ntileMap: [^\n]*binding 100,"
    "\nedgeData: [^\n]*binding 101,"
    "\noutputTexture: [^\n]*binding 600,"
    "\nLocal size X: 8\n"
    "\nLocal size Y: 8\n")
else()
  message(FATAL_ERROR "${name} has no contract in embed_hlsl.cmake")
endif()

file(READ ${SOURCE} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "{\n${bytes}0x00\n}\n")
