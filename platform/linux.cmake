# The Linux platform: mouse injection through the Wayland compositor's own
# protocol, the desktop's remote-desktop service or portal, or XTest (RandR
# for the primary monitor), chosen by the session, and the window framework
# on Qt 6 Widgets.
find_package(X11 REQUIRED)
if(NOT X11_XTest_FOUND OR NOT X11_Xrandr_FOUND)
  message(FATAL_ERROR "libXtst and libXrandr are needed (Debian: libxtst-dev libxrandr-dev)")
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus)
include(${PROJECT_SOURCE_DIR}/cmake/WaylandProtocols.cmake)

add_library(linux_clock STATIC ${CMAKE_CURRENT_LIST_DIR}/linux_clock.cpp)
target_include_directories(linux_clock PUBLIC ${PROJECT_SOURCE_DIR})

add_library(monitor_rect STATIC ${CMAKE_CURRENT_LIST_DIR}/monitor_rect.cpp)
target_include_directories(monitor_rect PUBLIC ${PROJECT_SOURCE_DIR})

add_library(x11_input STATIC ${CMAKE_CURRENT_LIST_DIR}/x11_input.cpp)
target_include_directories(x11_input PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(x11_input PUBLIC simousekeyboard monitor_rect PRIVATE linux_clock X11::X11 X11::Xtst X11::Xrandr)

add_library(wayland_input STATIC ${CMAKE_CURRENT_LIST_DIR}/wayland_input.cpp)
wayland_client_protocol(wayland_input ${CMAKE_CURRENT_LIST_DIR}/protocols/wlr-virtual-pointer-unstable-v1.xml wlr-virtual-pointer-unstable-v1)
wayland_client_protocol(wayland_input ${PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml fake-input)
wayland_client_protocol(wayland_input ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml xdg-output-unstable-v1)
target_include_directories(wayland_input PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(wayland_input PUBLIC simousekeyboard monitor_rect PRIVATE linux_clock PkgConfig::WAYLAND_CLIENT)

# On desktops that offer no Wayland protocol for it: the desktop's
# remote-desktop session over D-Bus (GNOME's own service, or the portal).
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

add_library(linux_input STATIC ${CMAKE_CURRENT_LIST_DIR}/linux_input.cpp)
target_include_directories(linux_input PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(linux_input PUBLIC simousekeyboard PRIVATE wayland_input remote_desktop_input x11_input)

# The timers need only Qt's event loop; the benchmark measures them alone.
add_library(qt_timer_host STATIC ${CMAKE_CURRENT_LIST_DIR}/qt_timer_host.cpp)
target_include_directories(qt_timer_host PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qt_timer_host PUBLIC ui_errors ui_timer Qt6::Core)

add_library(qt_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/qt_error_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_form1_window.cpp)
target_include_directories(qt_platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qt_platform PUBLIC qt_timer_host unit1 ui_window_placement Qt6::Widgets)
