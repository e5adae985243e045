# Project1 for Linux desktops: the Qt window over the session's input services.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(Project1 ${CMAKE_CURRENT_LIST_DIR}/Project1_linux.cpp)
target_link_libraries(Project1 PRIVATE qt_platform linux_input remote_desktop_input)
# The same icon as the Windows program's.
# Format 1 stores no file times, so the program's bytes do not depend on when
# the icon was copied into the build.
qt_add_resources(Project1 main_icon PREFIX / BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES ${CMAKE_CURRENT_LIST_DIR}/MAINICON.ico OPTIONS --format-version 1)
