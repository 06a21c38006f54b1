# Runs one end-to-end script (SCRIPT, desktop_e2e.mjs by default) of
# vantorel-mcp against the real desktop program. The build installed the
# client's packages. Fails with one sentence naming the step and the cure.
if(NOT SCRIPT)
  set(SCRIPT desktop_e2e.mjs)
endif()
if(NOT EXISTS "${CLIENT_DIR}/node_modules/.vantorel-lock-sha256")
  message(FATAL_ERROR "mcp test client: the client's packages are not installed; build the project first (its build runs `npm ci` in apps/mcp/test-client).")
endif()
execute_process(COMMAND "${XVFB_RUN}" -a -s "-screen 0 1600x1000x24" "${NODE}" "${SCRIPT}" "${SERVER}" "${DESKTOP}"
                WORKING_DIRECTORY "${CLIENT_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mcp desktop e2e: the test failed; run `scripts/xvfb-session node ${SCRIPT} ${SERVER} ${DESKTOP}` in apps/mcp/test-client to see which step.")
endif()
