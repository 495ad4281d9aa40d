# Music data built into the program, both from Debian packages that
# scripts/setup.sh provides:
#  - the OPL player's GENMIDI bank: the lump of Freedoom's freedoom2.wad that
#    setup caches as hex digits (TAVRIN_GENMIDI_HEX), embedded as an array
#    through generated/genmidi_lump.inc;
#  - the default SoundFont TimGM6mb.sf2 of timgm6mb-soundfont
#    (TAVRIN_DEFAULT_SOUNDFONT), the executable's RCDATA 202 through
#    generated/default_soundfont.rc, and the file the native tests read.
# The build stops with a clear message when either is missing.

if(DEFINED ENV{TAVRIN_CACHE})
  set(tavrin_cache_default "$ENV{TAVRIN_CACHE}")
else()
  set(tavrin_cache_default "$ENV{HOME}/.cache/tavrin")
endif()
set(TAVRIN_GENMIDI_HEX "${tavrin_cache_default}/freedoom/genmidi.hex" CACHE FILEPATH
    "The GENMIDI lump of Freedoom's freedoom2.wad as hex digits (scripts/setup.sh caches it)")
set(TAVRIN_DEFAULT_SOUNDFONT "/usr/share/sounds/sf2/TimGM6mb.sf2" CACHE FILEPATH
    "The default SoundFont built into the executable (package timgm6mb-soundfont)")

if(NOT EXISTS "${TAVRIN_GENMIDI_HEX}")
  message(FATAL_ERROR "The OPL instrument bank is missing: ${TAVRIN_GENMIDI_HEX} does not exist. "
                      "Run scripts/setup.sh, which takes it from Debian's freedoom package, or set "
                      "TAVRIN_GENMIDI_HEX.")
endif()
file(READ "${TAVRIN_GENMIDI_HEX}" genmidi_hex)
string(STRIP "${genmidi_hex}" genmidi_hex)
string(LENGTH "${genmidi_hex}" genmidi_digits)
string(SUBSTRING "${genmidi_hex}" 0 16 genmidi_signature)
# 11,908 bytes beginning "#OPL_II#".
if(NOT genmidi_digits EQUAL 23816 OR NOT genmidi_signature STREQUAL "234f504c5f494923")
  message(FATAL_ERROR "${TAVRIN_GENMIDI_HEX} is not a GENMIDI lump of 11,908 bytes; "
                      "remove it and run scripts/setup.sh again.")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," genmidi_array "${genmidi_hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" genmidi_array "${genmidi_array}")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/genmidi_lump.inc"
     CONTENT "// Generated from ${TAVRIN_GENMIDI_HEX}.\n${genmidi_array}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TAVRIN_GENMIDI_HEX}")

if(NOT EXISTS "${TAVRIN_DEFAULT_SOUNDFONT}")
  message(FATAL_ERROR "The default SoundFont is missing: ${TAVRIN_DEFAULT_SOUNDFONT} does not exist. "
                      "Run scripts/setup.sh, which installs timgm6mb-soundfont, or set "
                      "TAVRIN_DEFAULT_SOUNDFONT.")
endif()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/default_soundfont.rc"
     CONTENT "// Generated: the default SoundFont, RCDATA 202.\nIDR_DEFAULT_SOUNDFONT RCDATA \"${TAVRIN_DEFAULT_SOUNDFONT}\"\n")

target_include_directories(tavrin_audio PRIVATE "${CMAKE_BINARY_DIR}/generated")
