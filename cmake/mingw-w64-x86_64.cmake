# Cross toolchain: 64-bit Windows with mingw-w64 (posix threads, static runtime).
# TAVRIN_MINGW_PREFIX names the prefix of the cross-compiled libraries that
# scripts/setup.sh builds (scripts/lib.sh: tavrin_mingw_prefix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Try-compiles run in their own project: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVRIN_MINGW_PREFIX)
if(NOT TAVRIN_MINGW_PREFIX AND DEFINED ENV{TAVRIN_MINGW_PREFIX})
  set(TAVRIN_MINGW_PREFIX "$ENV{TAVRIN_MINGW_PREFIX}")
endif()
if(NOT TAVRIN_MINGW_PREFIX)
  message(FATAL_ERROR "Set TAVRIN_MINGW_PREFIX to the prefix made by scripts/setup.sh")
endif()
set(ENV{TAVRIN_MINGW_PREFIX} "${TAVRIN_MINGW_PREFIX}")

set(CMAKE_FIND_ROOT_PATH ${TAVRIN_MINGW_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_PREFIX_PATH ${TAVRIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only (mingw's zlib also ships an import library for its DLL).
set(ZLIB_LIBRARY ${TAVRIN_MINGW_PREFIX}/lib/libz.a CACHE FILEPATH "Static zlib for mingw")
set(ZLIB_INCLUDE_DIR ${TAVRIN_MINGW_PREFIX}/include CACHE PATH "zlib headers for mingw")

# pkg-config looks only into the prefix and lists the libraries a static link needs.
set(ENV{PKG_CONFIG_LIBDIR} "${TAVRIN_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# Windows programs run under Wine (scripts/wine-bench.sh sets up its prefix and display).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
