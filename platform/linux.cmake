# The Linux platform: mouse injection through XTest (RandR for the primary
# monitor) and the window framework on Qt 6 Widgets.
find_package(X11 REQUIRED)
if(NOT X11_XTest_FOUND OR NOT X11_Xrandr_FOUND)
  message(FATAL_ERROR "libXtst and libXrandr are needed (Debian: libxtst-dev libxrandr-dev)")
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(linux_clock STATIC ${CMAKE_CURRENT_LIST_DIR}/linux_clock.cpp)
target_include_directories(linux_clock PUBLIC ${PROJECT_SOURCE_DIR})

add_library(x11_input STATIC ${CMAKE_CURRENT_LIST_DIR}/x11_input.cpp)
target_include_directories(x11_input PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(x11_input PUBLIC simousekeyboard PRIVATE linux_clock X11::X11 X11::Xtst X11::Xrandr)

# The timers need only Qt's event loop; the benchmark measures them alone.
add_library(qt_timer_host STATIC ${CMAKE_CURRENT_LIST_DIR}/qt_timer_host.cpp)
target_include_directories(qt_timer_host PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qt_timer_host PUBLIC ui_errors ui_timer Qt6::Core)

add_library(qt_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/qt_error_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_form1_window.cpp)
target_include_directories(qt_platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qt_platform PUBLIC qt_timer_host unit1 Qt6::Widgets)

# On Wayland desktops without XTest's reach: the desktop's remote-desktop
# session over D-Bus (GNOME's own service, or the portal every desktop has).
find_package(Qt6 REQUIRED COMPONENTS DBus)
add_library(remote_desktop_input STATIC
  ${CMAKE_CURRENT_LIST_DIR}/remote_pointer_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dbus_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mutter_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/portal_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_desktop_input.cpp)
target_include_directories(remote_desktop_input PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(remote_desktop_input PUBLIC simousekeyboard linux_clock Qt6::DBus)
# The portal's answers arrive as D-Bus signals, which need a slot.
set_target_properties(remote_desktop_input PROPERTIES AUTOMOC ON)
