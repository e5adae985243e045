# The Windows platform: input services over user32/kernel32, the timers,
# the error box and the native main window.
add_library(win32_platform STATIC
  win32_application.cpp
  win32_dpi.cpp
  win32_error_display.cpp
  win32_form_window.cpp
  win32_input.cpp
  win32_text.cpp
  win32_timer_host.cpp)
target_include_directories(win32_platform PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(win32_platform PUBLIC UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
target_link_libraries(win32_platform PUBLIC unit1 ui_window_placement simousekeyboard user32 gdi32 kernel32)
