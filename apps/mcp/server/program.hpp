#pragma once
// The process entry of vantorel-mcp: command line, profile, logger, the
// two-worker runtime, the server start and the exit code (0 normal end,
// help and version; 1 runtime or server failure; 2 usage error).
#include <functional>
#include <memory>

#include "apps/mcp/control/client.hpp"
#include "apps/mcp/server/catalogue.hpp"
#include "apps/mcp/server/cli.hpp"

namespace vantorel::apps::mcp::server {

// Builds the tools of a profile around the shared control client.
using ToolFactory =
    std::function<std::shared_ptr<const ToolCatalogue>(std::shared_ptr<control::ControlClient>, ToolProfile)>;

// Trimmed value "1", "on", "yes" or "true" (case-sensitive).
bool autolaunch_from_environment(const char* value);

// `timings` shorten the control client's waits (test programs only);
// `resources` are the listed resources (none when null).
int program_main(int argc, char** argv, const ToolFactory& tools, control::ControlTimings timings = {},
                 std::shared_ptr<const ResourceCatalogue> resources = nullptr);

}  // namespace vantorel::apps::mcp::server
