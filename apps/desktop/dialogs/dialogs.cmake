# The native file dialogs on GTK (included by apps/desktop/CMakeLists.txt
# once GTK is found): a library the program links, and its test under a
# virtual X server, driven by xdotool.
add_library(vantorel_desktop_dialogs STATIC "${CMAKE_CURRENT_LIST_DIR}/file_chooser.cpp")
target_include_directories(vantorel_desktop_dialogs PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(vantorel_desktop_dialogs PUBLIC vantorel_shell_files PRIVATE PkgConfig::VANTOREL_GTK)
target_compile_options(vantorel_desktop_dialogs PRIVATE ${VANTOREL_WARNINGS})

if(VANTOREL_WINDOW_TESTS_ON)
  vantorel_window_tool(VANTOREL_XVFB Xvfb xvfb)
  vantorel_window_tool(VANTOREL_XDOTOOL xdotool xdotool)
  add_executable(vantorel_desktop_dialogs_tests "${CMAKE_CURRENT_LIST_DIR}/file_chooser_test.cpp")
  target_link_libraries(vantorel_desktop_dialogs_tests PRIVATE vantorel_desktop_dialogs PkgConfig::VANTOREL_GTK
                        GTest::gtest)
  target_compile_options(vantorel_desktop_dialogs_tests PRIVATE ${VANTOREL_WARNINGS})
  add_test(NAME desktop.dialogs.file_chooser_under_xvfb
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/xvfb-session $<TARGET_FILE:vantorel_desktop_dialogs_tests>)
  set_tests_properties(desktop.dialogs.file_chooser_under_xvfb PROPERTIES TIMEOUT 180
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;GTK_USE_PORTAL=0")
endif()
