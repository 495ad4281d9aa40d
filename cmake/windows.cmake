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
