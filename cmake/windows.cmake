# The Windows executable: the program's own library (main and the entry
# dispatch, linking every subsystem below it) and the resources, console
# subsystem, linked statically so no DLL of ours sits beside it.
enable_language(RC)

add_executable(tavrin ${CMAKE_SOURCE_DIR}/resources/tavrin.rc)
target_link_libraries(tavrin PRIVATE tavrin_app)
set_target_properties(tavrin PROPERTIES OUTPUT_NAME tavrin)
target_compile_definitions(tavrin PRIVATE UNICODE _UNICODE)
set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/tavrin.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/tavrin.ico;${CMAKE_SOURCE_DIR}/resources/tavrin.manifest;${CMAKE_SOURCE_DIR}/resources/resource_ids.h;${CMAKE_SOURCE_DIR}/resources/launcher_banner.png;${CMAKE_BINARY_DIR}/generated/tavrin_version.h;${CMAKE_BINARY_DIR}/generated/default_soundfont.rc;${TAVRIN_DEFAULT_SOUNDFONT}")
tavrin_write_version_header(${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/generated/tavrin_version.h)
target_include_directories(tavrin PRIVATE ${CMAKE_BINARY_DIR}/generated ${CMAKE_SOURCE_DIR}/resources)

# The builds a player runs (scripts/run.sh, scripts/release.sh) keep the
# debug information beside the program instead of in it: tavrin.exe.debug,
# named in tavrin.exe's .gnu_debuglink, from which a crash address can still
# be read (x86_64-w64-mingw32-addr2line -e tavrin.exe.debug ADDRESS).
option(TAVRIN_STRIP_EXE "Move tavrin.exe's debug information into tavrin.exe.debug beside it" OFF)
if(TAVRIN_STRIP_EXE)
  find_program(TAVRIN_OBJCOPY x86_64-w64-mingw32-objcopy REQUIRED)
  add_custom_command(TARGET tavrin POST_BUILD
    COMMAND ${TAVRIN_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:tavrin> $<TARGET_FILE_NAME:tavrin>.debug
    COMMAND ${TAVRIN_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:tavrin>.debug
            $<TARGET_FILE_NAME:tavrin>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:tavrin>
    COMMENT "Moving the debug information of tavrin.exe into tavrin.exe.debug"
    VERBATIM)
else()
  # A .debug file of an earlier stripped link would not match this program.
  add_custom_command(TARGET tavrin POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -f $<TARGET_FILE:tavrin>.debug
    VERBATIM)
endif()
