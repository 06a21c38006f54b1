# The real-window layer of the tests: the window, the desktop program and
# the MCP server driven under a virtual X server. Each tool it needs is
# looked up here; a missing one stops the configuration with the Debian
# package that holds it, so the layer never vanishes unnoticed. Only
# -DVANTOREL_WINDOW_TESTS=OFF leaves the layer out, and it says what it
# leaves out. Included by every folder that registers such tests.

option(VANTOREL_WINDOW_TESTS
       "Build the interface and the desktop program and register the window, desktop and MCP end-to-end tests (every tool they need must be installed)"
       ON)

# vantorel_window_requirement(<what is missing> <Debian package> <what is then not built>)
# Stops the configuration; with the switch off it says what is not built.
function(vantorel_window_requirement missing package not_built)
  if(VANTOREL_WINDOW_TESTS)
    message(FATAL_ERROR
      "${missing} not found: the window, desktop and MCP end-to-end tests need it. "
      "Install the Debian package ${package} (scripts/install-deps installs every package), "
      "or configure with -DVANTOREL_WINDOW_TESTS=OFF to leave those tests out.")
  endif()
  message(STATUS "VANTOREL_WINDOW_TESTS=OFF: ${missing} not found (Debian package ${package}), so ${not_built} not built")
endfunction()

# vantorel_window_tool(<variable> <program> <Debian package> [HINTS <folder>...])
# Finds a program the layer's tests run; called only where they are
# registered, so a missing one stops the configuration.
function(vantorel_window_tool var program package)
  cmake_parse_arguments(ARG "" "" "HINTS" ${ARGN})
  find_program(${var} ${program} HINTS ${ARG_HINTS})
  if(NOT ${var})
    vantorel_window_requirement("${program}" "${package}" "its tests are")
  endif()
endfunction()

# The layer is registered where both hold.
if(BUILD_TESTING AND VANTOREL_WINDOW_TESTS)
  set(VANTOREL_WINDOW_TESTS_ON TRUE)
else()
  set(VANTOREL_WINDOW_TESTS_ON FALSE)
endif()

get_property(told GLOBAL PROPERTY VANTOREL_WINDOW_TESTS_TOLD)
if(BUILD_TESTING AND NOT VANTOREL_WINDOW_TESTS AND NOT told)
  set_property(GLOBAL PROPERTY VANTOREL_WINDOW_TESTS_TOLD TRUE)
  message(STATUS "VANTOREL_WINDOW_TESTS=OFF: left out are the window tests under a virtual X server "
                 "(desktop.window, desktop.menu, desktop.dialogs), the desktop program's end-to-end tests "
                 "(desktop.program, desktop.control, desktop.session, desktop.page, desktop.assembly, "
                 "desktop.account, desktop.look, desktop.update, desktop.update_shipped_key), "
                 "the MCP client tests (mcp.*), the page's browser tests (web_e2e) and its WebKit smoke test (web_webkit_smoke)")
endif()
