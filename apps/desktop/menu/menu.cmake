# The native menu bar on GTK (included by apps/desktop/CMakeLists.txt once
# GTK is found): a library the program links, and its test under a virtual
# X server, driven by xdotool.
add_library(vantorel_desktop_menu STATIC "${CMAKE_CURRENT_LIST_DIR}/native_menu.cpp")
target_include_directories(vantorel_desktop_menu PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(vantorel_desktop_menu PUBLIC vantorel_shell_files PRIVATE PkgConfig::VANTOREL_GTK)
target_compile_options(vantorel_desktop_menu PRIVATE ${VANTOREL_WARNINGS})

if(VANTOREL_WINDOW_TESTS_ON)
  vantorel_window_tool(VANTOREL_XVFB Xvfb xvfb)
  vantorel_window_tool(VANTOREL_XDOTOOL xdotool xdotool)
  add_executable(vantorel_desktop_menu_tests "${CMAKE_CURRENT_LIST_DIR}/native_menu_test.cpp")
  target_link_libraries(vantorel_desktop_menu_tests PRIVATE vantorel_desktop_menu PkgConfig::VANTOREL_GTK GTest::gtest)
  target_compile_options(vantorel_desktop_menu_tests PRIVATE ${VANTOREL_WARNINGS})
  add_test(NAME desktop.menu.native_menu_under_xvfb
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/xvfb-session $<TARGET_FILE:vantorel_desktop_menu_tests>)
  set_tests_properties(desktop.menu.native_menu_under_xvfb PROPERTIES TIMEOUT 180
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()

# A second launch over the real instance socket into the shell's forwarding.
if(BUILD_TESTING)
  add_executable(vantorel_desktop_second_launch_tests "${CMAKE_CURRENT_LIST_DIR}/second_launch_socket_test.cpp")
  target_link_libraries(vantorel_desktop_second_launch_tests PRIVATE vantorel_desktop_instance vantorel_shell_files
                        GTest::gtest GTest::gtest_main)
  target_compile_options(vantorel_desktop_second_launch_tests PRIVATE ${VANTOREL_WARNINGS})
  include(GoogleTest)
  gtest_discover_tests(vantorel_desktop_second_launch_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
