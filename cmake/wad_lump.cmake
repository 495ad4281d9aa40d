# Copies one lump out of a WAD file (the "IWAD"/"PWAD" container: a 12-byte
# header with the lump count and the directory's offset, then 16-byte
# directory entries of offset, size and an 8-byte name padded with zeros).
#
#   cmake -DWAD=freedoom2.wad -DLUMP=GENMIDI -DOUT=genmidi.hex -P wad_lump.cmake
#
# OUT receives the lump as hex digits. Setup runs it; it stops with an error
# when the file is no WAD or the lump is missing, and writes OUT only when the
# whole lump was read.
cmake_minimum_required(VERSION 3.25)
foreach(var WAD LUMP OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "wad_lump: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${WAD}")
  message(FATAL_ERROR "wad_lump: ${WAD} does not exist")
endif()
file(SIZE "${WAD}" wad_size)

# Little-endian 32-bit value from 8 hex digits as file(READ ... HEX) gives them.
function(le32 hex out)
  string(SUBSTRING "${hex}" 0 2 b0)
  string(SUBSTRING "${hex}" 2 2 b1)
  string(SUBSTRING "${hex}" 4 2 b2)
  string(SUBSTRING "${hex}" 6 2 b3)
  math(EXPR value "0x${b3}${b2}${b1}${b0}" OUTPUT_FORMAT DECIMAL)
  set(${out} ${value} PARENT_SCOPE)
endfunction()

file(READ "${WAD}" header LIMIT 12 HEX)
string(SUBSTRING "${header}" 0 8 magic)
if(NOT magic STREQUAL "49574144" AND NOT magic STREQUAL "50574144")
  message(FATAL_ERROR "wad_lump: ${WAD} is not a WAD file")
endif()
string(SUBSTRING "${header}" 8 8 hex)
le32(${hex} count)
string(SUBSTRING "${header}" 16 8 hex)
le32(${hex} directory)
math(EXPR directory_end "${directory} + ${count} * 16")
if(directory_end GREATER wad_size)
  message(FATAL_ERROR "wad_lump: the directory of ${WAD} runs past its end")
endif()

# The wanted name as 16 hex digits, padded with zero bytes.
string(LENGTH "${LUMP}" name_length)
if(name_length GREATER 8)
  message(FATAL_ERROR "wad_lump: lump names have at most 8 characters")
endif()
string(HEX "${LUMP}" wanted)
while(name_length LESS 8)
  string(APPEND wanted "00")
  math(EXPR name_length "${name_length} + 1")
endwhile()
string(TOLOWER "${wanted}" wanted)

math(EXPR directory_bytes "${count} * 16")
file(READ "${WAD}" entries OFFSET ${directory} LIMIT ${directory_bytes} HEX)
set(found -1)
set(index 0)
while(index LESS count)
  math(EXPR at "${index} * 32 + 16")
  string(SUBSTRING "${entries}" ${at} 16 name)
  if(name STREQUAL wanted)
    set(found ${index})
  endif()
  math(EXPR index "${index} + 1")
endwhile()
if(found LESS 0)
  message(FATAL_ERROR "wad_lump: ${WAD} has no lump ${LUMP}")
endif()
math(EXPR at "${found} * 32")
string(SUBSTRING "${entries}" ${at} 8 hex)
le32(${hex} offset)
math(EXPR at "${at} + 8")
string(SUBSTRING "${entries}" ${at} 8 hex)
le32(${hex} size)
math(EXPR lump_end "${offset} + ${size}")
if(size EQUAL 0 OR lump_end GREATER wad_size)
  message(FATAL_ERROR "wad_lump: the lump ${LUMP} of ${WAD} lies outside the file")
endif()

file(READ "${WAD}" lump OFFSET ${offset} LIMIT ${size} HEX)
string(LENGTH "${lump}" hex_length)
math(EXPR read "${hex_length} / 2")
if(NOT read EQUAL size)
  message(FATAL_ERROR "wad_lump: read ${read} of ${size} bytes of ${LUMP}")
endif()
# CMake writes no zero bytes, so the lump is kept as its hex digits (two per
# byte, in file order); the build turns them into an array.
file(WRITE "${OUT}.tmp" "${lump}")
file(RENAME "${OUT}.tmp" "${OUT}")
