# Project1.exe: the native Win32 program, with its icon, manifest and version.
enable_language(RC)
configure_file(version.h.in ${CMAKE_CURRENT_BINARY_DIR}/clicker_version.h @ONLY)
add_executable(Project1 WIN32 Project1_win32.cpp Project1.rc)
target_link_libraries(Project1 PRIVATE win32_platform unit1 simousekeyboard comctl32)
set_source_files_properties(Project1.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/MAINICON.ico;${CMAKE_CURRENT_SOURCE_DIR}/Project1.manifest;${CMAKE_CURRENT_BINARY_DIR}/clicker_version.h")
target_include_directories(Project1 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
if(MINGW)
  # wWinMain: the wide-character entry point.
  target_link_options(Project1 PRIVATE -municode)
endif()
