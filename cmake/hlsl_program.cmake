# cmake -DGLSLANG=... -DSOURCE=.../NAME.hlsl -DOUTPUT_DIR=... -DENTRIES=ENTRY:STAGE[,ENTRY:STAGE...]
#       [-DVULKAN_ENTRY=ENTRY] -P hlsl_program.cmake
#
# Builds one HLSL program of the back ends (src/render/shaders/NAME.hlsl):
#
# 1. NAME.hlsl with the files it includes (#include "FILE", from its own
#    folder) put in place, each marked with #line so that compiler messages
#    name the file and line they come from. This is the one text every step
#    below compiles, and the text the Direct3D 11 back end compiles at run
#    time (no include handler needed): NAME.hlsl.inc, a null-terminated
#    character list.
# 2. Each ENTRY compiled by glslangValidator as Direct3D 11 binds it, every
#    register class shifted to a binding range of its own:
#      b -> 400 + n, t (texture) -> 100 + n, t (raw or structured buffer) -> 500 + n,
#      s -> 200 + n, u (texture) -> 600 + n, u (buffer) -> 300 + n.
#    The SPIR-V goes to NAME.ENTRY.d3d11.spv.inc (a list of 32-bit words) for
#    the tests that run the program on Vulkan.
# 3. With VULKAN_ENTRY: that entry compiled once more with VULKAN_BINDINGS
#    defined, as the Vulkan back end binds it (one descriptor set, push
#    constants), without debug names, into NAME.vulkan.spv.inc. glslang
#    declares every writable float4 texture rgba32f and reads no attribute
#    that says otherwise; the back end's images are rgba8, so the storage
#    images are declared rgba8 here.
# 4. What glslang reflects of every compiled entry (its resources and their
#    bindings, its constant blocks with their sizes and members' offsets, its
#    group size) as constexpr tables in NAME_reflection.h. The back ends'
#    code checks the layout it binds and writes against them when it is
#    compiled, so a program and its back end cannot drift apart unnoticed.

get_filename_component(name ${SOURCE} NAME_WE)
get_filename_component(folder ${SOURCE} DIRECTORY)

# ---------------------------------------------------------------- 1. the text

# Appends `file` to `out` with its includes put in place. No list commands
# touch the text: a list would split it at semicolons and keep square
# brackets together.
function(append_with_includes file depth out)
  if(depth GREATER 8)
    message(FATAL_ERROR "${name}.hlsl: includes nested deeper than 8 at ${file}")
  endif()
  get_filename_component(file_name ${file} NAME)
  file(READ ${file} text)
  set(result "${${out}}")
  set(line 1)
  set(pattern "(^|\n)[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"[^\n]*\n?")
  while(text MATCHES "${pattern}")
    set(directive "${CMAKE_MATCH_0}")
    set(included_name "${CMAKE_MATCH_2}")
    string(FIND "${text}" "${directive}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    if(CMAKE_MATCH_1 STREQUAL "\n")
      string(APPEND before "\n")
    endif()
    string(LENGTH "${directive}" directive_length)
    math(EXPR rest_at "${at} + ${directive_length}")
    string(SUBSTRING "${text}" ${rest_at} -1 text)
    string(REGEX MATCHALL "\n" newlines "${before}")
    list(LENGTH newlines passed)
    math(EXPR line "${line} + ${passed}")
    if(NOT EXISTS ${folder}/${included_name})
      message(FATAL_ERROR "${file_name}:${line}: no file ${included_name} beside ${name}.hlsl")
    endif()
    string(APPEND result "${before}#line 1 \"${included_name}\"\n")
    math(EXPR next "${depth} + 1")
    append_with_includes(${folder}/${included_name} ${next} result)
    math(EXPR line "${line} + 1")
    string(APPEND result "#line ${line} \"${file_name}\"\n")
  endwhile()
  string(APPEND result "${text}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(joined "")
append_with_includes(${SOURCE} 0 joined)
set(joined_file ${OUTPUT_DIR}/${name}.joined.hlsl)
file(WRITE ${joined_file} "${joined}")

# ---------------------------------------------------------------- compiling and reflecting

# Writes a SPIR-V module (a binary file) as a list of 32-bit words.
function(write_words hex output)
  string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1," words "${hex}")
  string(REGEX REPLACE "(0x[0-9a-f]+,0x[0-9a-f]+,0x[0-9a-f]+,0x[0-9a-f]+,0x[0-9a-f]+,0x[0-9a-f]+,0x[0-9a-f]+,0x[0-9a-f]+,)"
         "\\1\n" words "${words}")
  file(WRITE ${output} "${words}\n")
endfunction()

# Declares every storage image (Sampled 2) that glslang declared Rgba32f (1)
# Rgba8 (4). Types come before the first function, so the walk stops there.
function(declare_storage_images_rgba8 hex_var)
  set(hex "${${hex_var}}")
  string(LENGTH "${hex}" length)
  set(at 40)
  set(changed 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 8 word)
    string(SUBSTRING "${word}" 0 2 b0)
    string(SUBSTRING "${word}" 2 2 b1)
    string(SUBSTRING "${word}" 4 2 b2)
    string(SUBSTRING "${word}" 6 2 b3)
    math(EXPR opcode "0x${b1}${b0}")
    math(EXPR count "0x${b3}${b2}")
    if(count EQUAL 0)
      message(FATAL_ERROR "${name}.hlsl: malformed SPIR-V at byte ${at}")
    endif()
    if(opcode EQUAL 54)  # OpFunction
      break()
    endif()
    if(opcode EQUAL 25 AND count EQUAL 9)  # OpTypeImage
      math(EXPR sampled_at "${at} + 7 * 8")
      math(EXPR format_at "${at} + 8 * 8")
      string(SUBSTRING "${hex}" ${sampled_at} 8 sampled)
      string(SUBSTRING "${hex}" ${format_at} 8 format)
      if(sampled STREQUAL "02000000" AND format STREQUAL "01000000")
        string(SUBSTRING "${hex}" 0 ${format_at} before)
        math(EXPR after_at "${format_at} + 8")
        string(SUBSTRING "${hex}" ${after_at} -1 after)
        set(hex "${before}04000000${after}")
        math(EXPR changed "${changed} + 1")
      endif()
    endif()
    math(EXPR at "${at} + ${count} * 8")
  endwhile()
  if(changed EQUAL 0)
    message(FATAL_ERROR "${name}.hlsl: the Vulkan program declares no rgba32f storage image to declare rgba8")
  endif()
  set(${hex_var} "${hex}" PARENT_SCOPE)
endfunction()

# Turns glslangValidator's -q report into C++ tables named `variable`.
function(reflection_tables report variable out)
  string(REPLACE ";" "," report "${report}")
  string(REPLACE "\n" ";" lines "${report}")
  set(section "")
  set(resources "")
  set(blocks "")
  set(members "")
  set(local_size 1 1 1)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z ]+) reflection:$")
      set(section "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^Local size ([XYZ]): ([0-9]+)$")
      set(axis ${CMAKE_MATCH_1})
      set(size ${CMAKE_MATCH_2})
      if(axis STREQUAL "X")
        list(REMOVE_AT local_size 0)
        list(INSERT local_size 0 ${size})
      elseif(axis STREQUAL "Y")
        list(REMOVE_AT local_size 1)
        list(INSERT local_size 1 ${size})
      else()
        list(REMOVE_AT local_size 2)
        list(APPEND local_size ${size})
      endif()
    elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_@.]*): offset (-?[0-9]+), type ([0-9a-f]+), size ([0-9]+), index (-?[0-9]+), binding (-?[0-9]+)")
      set(item ${CMAKE_MATCH_1})
      set(offset ${CMAKE_MATCH_2})
      set(type ${CMAKE_MATCH_3})
      set(size ${CMAKE_MATCH_4})
      set(index ${CMAKE_MATCH_5})
      set(binding ${CMAKE_MATCH_6})
      if(section STREQUAL "Uniform block")
        string(APPEND blocks "    {\"${item}\", ${binding}, ${size}, ${index}},\n")
      elseif(section STREQUAL "Uniform" AND NOT item MATCHES "@")
        if(offset LESS 0)
          string(APPEND resources "    {\"${item}\", ${binding}, 0x${type}},\n")
        else()
          string(APPEND members "    {\"${item}\", ${index}, ${offset}},\n")
        endif()
      endif()
    endif()
  endforeach()
  list(JOIN local_size ", " local_size)
  set(text "inline constexpr ReflectedResource ${variable}Resources[] = {\n${resources}    {\"\", -1, 0}};\n")
  string(APPEND text "inline constexpr ReflectedBlock ${variable}Blocks[] = {\n${blocks}    {\"\", -1, 0, -1}};\n")
  string(APPEND text "inline constexpr ReflectedMember ${variable}Members[] = {\n${members}    {\"\", -1, 0}};\n")
  string(APPEND text "inline constexpr ShaderReflection ${variable}{${variable}Resources, ${variable}Blocks, "
                     "${variable}Members, {${local_size}}};\n\n")
  set(${out} "${${out}}${text}" PARENT_SCOPE)
endfunction()

# Compiles `entry` for `stage` with `options`; sets `report` to the
# reflection and `hex` to the module.
function(compile entry stage options spirv)
  execute_process(
    COMMAND ${GLSLANG} -D -e ${entry} -S ${stage} --target-env vulkan1.0 ${options} -q
            --reflect-all-block-variables -o ${spirv} ${joined_file}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}.hlsl (${entry}, ${stage}) does not compile:\n${output}${errors}")
  endif()
  file(READ ${spirv} module HEX)
  set(report "${output}" PARENT_SCOPE)
  set(hex "${module}" PARENT_SCOPE)
endfunction()

# C++ names: raycast + main -> raycastMain.
function(camel first second out)
  string(REGEX MATCHALL "[A-Za-z0-9]+" parts "${first}_${second}")
  set(result "")
  foreach(part ${parts})
    if(result STREQUAL "")
      string(SUBSTRING ${part} 0 1 head)
      string(TOLOWER ${head} head)
    else()
      string(SUBSTRING ${part} 0 1 head)
      string(TOUPPER ${head} head)
    endif()
    string(SUBSTRING ${part} 1 -1 rest)
    string(APPEND result ${head}${rest})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(tables "")
string(REPLACE "," ";" entries "${ENTRIES}")
foreach(pair ${entries})
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 entry)
  list(GET pair 1 stage)
  compile(${entry} ${stage} "--stb;100;--ssb;200;--suavb;300;--sub;400;--sbb;500;--sib;600"
          ${OUTPUT_DIR}/${name}.${entry}.d3d11.spv)
  write_words("${hex}" ${OUTPUT_DIR}/${name}.${entry}.d3d11.spv.inc)
  camel(${name}_d3d11 ${entry} variable)
  reflection_tables("${report}" ${variable} tables)
endforeach()

if(VULKAN_ENTRY)
  compile(${VULKAN_ENTRY} comp "-DVULKAN_BINDINGS;-g0" ${OUTPUT_DIR}/${name}.vulkan.spv)
  declare_storage_images_rgba8(hex)
  write_words("${hex}" ${OUTPUT_DIR}/${name}.vulkan.spv.inc)
  camel(${name}_vulkan ${VULKAN_ENTRY} variable)
  reflection_tables("${report}" ${variable} tables)
endif()

file(WRITE ${OUTPUT_DIR}/${name}_reflection.h
  "#pragma once\n"
  "// Generated by cmake/hlsl_program.cmake from glslangValidator's reflection\n"
  "// of src/render/shaders/${name}.hlsl; each table ends with an empty entry.\n\n"
  "#include \"render/shader_reflection.h\"\n\n"
  "namespace tavrin::reflected {\n\n"
  "${tables}"
  "}  // namespace tavrin::reflected\n")

# Last, so that the text is written only once every check has passed.
file(READ ${joined_file} text_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${text_hex}")
file(WRITE ${OUTPUT_DIR}/${name}.hlsl.inc "{\n${bytes}0x00\n}\n")
