# Installs the client's packages from the committed lockfile, once per build,
# before any test runs: the tests run in parallel and `npm ci` wipes
# node_modules, so installing from the tests themselves lets one test delete
# the packages another is loading. Skips the install when the installed tree
# already comes from this very lockfile (another preset's build made it) and
# still holds the packages the tests import.
if(NODE_DIR)
  set(ENV{PATH} "${NODE_DIR}:$ENV{PATH}")
endif()
file(SHA256 "${CLIENT_DIR}/package-lock.json" lock_hash)
set(marker "${CLIENT_DIR}/node_modules/.vantorel-lock-sha256")
set(installed_hash "")
if(EXISTS "${marker}")
  file(READ "${marker}" installed_hash)
endif()
set(complete TRUE)
foreach(package "@modelcontextprotocol/sdk" "ajv")
  if(NOT EXISTS "${CLIENT_DIR}/node_modules/${package}/package.json")
    set(complete FALSE)
  endif()
endforeach()
if(NOT installed_hash STREQUAL lock_hash OR NOT complete)
  file(REMOVE "${marker}")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund WORKING_DIRECTORY "${CLIENT_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "mcp test client: `npm ci` could not install the packages of apps/mcp/test-client/package-lock.json; make sure the npm registry is reachable and run `npm ci` there to see which package failed.")
  endif()
  file(WRITE "${marker}" "${lock_hash}")
endif()
file(TOUCH "${STAMP}")
