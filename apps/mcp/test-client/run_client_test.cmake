# Runs one client test (SCRIPT, client_test.mjs by default) against the given
# program. The build installed the client's packages. Fails with one sentence
# naming the step and the cure.
if(NOT EXISTS "${CLIENT_DIR}/node_modules/.vantorel-lock-sha256")
  message(FATAL_ERROR "mcp test client: the client's packages are not installed; build the project first (its build runs `npm ci` in apps/mcp/test-client).")
endif()
if(NOT SCRIPT)
  set(SCRIPT client_test.mjs)
endif()
execute_process(COMMAND "${NODE}" "${SCRIPT}" "${SERVER}" WORKING_DIRECTORY "${CLIENT_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mcp test client: the MCP client test failed; run `node ${SCRIPT} ${SERVER}` in apps/mcp/test-client to see which step.")
endif()
