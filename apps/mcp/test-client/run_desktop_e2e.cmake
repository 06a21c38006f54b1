# Installs the client's packages when the lockfile changed, then runs one
# end-to-end script (SCRIPT, desktop_e2e.mjs by default) of vantorel-mcp
# against the real desktop program. Fails with one sentence naming the step
# and the cure.
if(NOT SCRIPT)
  set(SCRIPT desktop_e2e.mjs)
endif()
file(SHA256 "${CLIENT_DIR}/package-lock.json" lock_hash)
set(marker "${CLIENT_DIR}/node_modules/.vantorel-lock-sha256")
if(EXISTS "${marker}")
  file(READ "${marker}" installed_hash)
endif()
if(NOT installed_hash STREQUAL lock_hash)
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund WORKING_DIRECTORY "${CLIENT_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "mcp desktop e2e: `npm ci` could not install the packages of apps/mcp/test-client/package-lock.json; make sure the npm registry is reachable and run `npm ci` there to see which package failed.")
  endif()
  file(WRITE "${marker}" "${lock_hash}")
endif()
execute_process(COMMAND "${XVFB_RUN}" -a -s "-screen 0 1600x1000x24" "${NODE}" "${SCRIPT}" "${SERVER}" "${DESKTOP}"
                WORKING_DIRECTORY "${CLIENT_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mcp desktop e2e: the test failed; run `scripts/xvfb-session node ${SCRIPT} ${SERVER} ${DESKTOP}` in apps/mcp/test-client to see which step.")
endif()
