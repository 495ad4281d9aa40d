# The Windows executable: portable core + Windows adapters + resources,
# console subsystem, linked statically so no DLL of ours sits beside it.
enable_language(RC)

add_library(tavrin_win32 STATIC ${TAVRIN_WIN32_SOURCES})
target_link_libraries(tavrin_win32 PUBLIC tavrin_core)
target_compile_definitions(tavrin_win32 PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
set(TAVRIN_WIN32_LIBS
  user32 gdi32 shell32 ole32 oleaut32 uuid comctl32 comdlg32 winmm avrt
  d3d11 dxgi d3dcompiler winhttp bcrypt version advapi32 shlwapi dwmapi)
target_link_libraries(tavrin_win32 PUBLIC ${TAVRIN_WIN32_LIBS})
target_link_options(tavrin_win32 PUBLIC -static -static-libgcc -static-libstdc++)

# tavrin_core itself talks to no Windows API, but the adapters are linked
# after it and may be called back from it through seams.
target_link_libraries(tavrin_core INTERFACE tavrin_win32)

add_executable(tavrin ${CMAKE_SOURCE_DIR}/src/core/win32/main.cpp ${CMAKE_SOURCE_DIR}/resources/tavrin.rc)
target_link_libraries(tavrin PRIVATE tavrin_win32)
set_target_properties(tavrin PROPERTIES OUTPUT_NAME tavrin)
target_compile_definitions(tavrin PRIVATE UNICODE _UNICODE)
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/tavrin.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/tavrin.ico;${CMAKE_SOURCE_DIR}/resources/tavrin.manifest;${CMAKE_SOURCE_DIR}/resources/resource_ids.h;${CMAKE_BINARY_DIR}/generated/tavrin_version.h;${CMAKE_BINARY_DIR}/generated/default_soundfont.rc;${TAVRIN_DEFAULT_SOUNDFONT}")
# The version block's fixed fields hold 16 bits per part: a larger part (the
# date in 1.0.20261120.6) is stored as 65535 there; the strings carry the exact text.
foreach(part MAJOR MINOR PATCH TWEAK)
  set(TAVRIN_FIXED_${part} ${PROJECT_VERSION_${part}})
  if(TAVRIN_FIXED_${part} GREATER 65535)
    set(TAVRIN_FIXED_${part} 65535)
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/resources/version.h.in ${CMAKE_BINARY_DIR}/generated/tavrin_version.h @ONLY)
target_include_directories(tavrin PRIVATE ${CMAKE_BINARY_DIR}/generated ${CMAKE_SOURCE_DIR}/resources)
