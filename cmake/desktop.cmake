# The native desktop window. On Linux, AUTO builds it when WebKitGTK 4.1 is
# found, ON requires it, OFF leaves it out; only the headers are used at
# build time: the library is opened when a run asks for a window. On Windows
# the window is Microsoft Edge in app mode, found when a run asks for it, so
# it is built unless OFF.
set(CORVANE_DESKTOP AUTO CACHE STRING "Native desktop window (WebKitGTK, or Edge on Windows): AUTO, ON or OFF")
set_property(CACHE CORVANE_DESKTOP PROPERTY STRINGS AUTO ON OFF)

set(CORVANE_DESKTOP_BUILT OFF)
if(NOT CORVANE_DESKTOP STREQUAL "OFF" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  pkg_check_modules(WEBKITGTK webkit2gtk-4.1)
  if(WEBKITGTK_FOUND)
    set(CORVANE_DESKTOP_BUILT ON)
  endif()
elseif(NOT CORVANE_DESKTOP STREQUAL "OFF" AND WIN32)
  set(CORVANE_DESKTOP_BUILT ON)
endif()
if(CORVANE_DESKTOP STREQUAL "ON" AND NOT CORVANE_DESKTOP_BUILT)
  message(FATAL_ERROR "CORVANE_DESKTOP=ON needs WebKitGTK 4.1 (Debian: apt-get install libwebkit2gtk-4.1-dev)")
endif()
message(STATUS "Native desktop window: ${CORVANE_DESKTOP_BUILT}")

if(CORVANE_DESKTOP_BUILT AND WIN32)
  target_sources(corvane_core PRIVATE src/platform/desktop_edge.cpp)
elseif(CORVANE_DESKTOP_BUILT)
  add_library(corvane_desktop OBJECT src/platform/desktop_webkitgtk.cpp)
  target_include_directories(corvane_desktop PRIVATE src)
  target_include_directories(corvane_desktop SYSTEM PRIVATE ${WEBKITGTK_INCLUDE_DIRS})
  target_compile_options(corvane_desktop PRIVATE ${WEBKITGTK_CFLAGS_OTHER})
  corvane_warnings(corvane_desktop)
  target_sources(corvane_core PRIVATE $<TARGET_OBJECTS:corvane_desktop>)

  # The menu entry opens the packaged program: live mode in the window.
  include(GNUInstallDirs)
  set(CORVANE_APP_PATH "${CMAKE_INSTALL_FULL_BINDIR}/corvane-app")
  configure_file(packaging/corvane.desktop.in ${CMAKE_BINARY_DIR}/corvane.desktop @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/corvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES web/logo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME corvane.svg)
else()
  target_sources(corvane_core PRIVATE src/platform/desktop_none.cpp)
endif()
