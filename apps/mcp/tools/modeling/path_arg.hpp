#pragma once
// Cleaning a path argument as an AI sends it: blanks and quotes around it,
// "~" for the home folder, and the rule that the path is absolute. Nothing
// here opens or tests a file: the desktop program resolves and grants each
// path itself.
#include <string>
#include <string_view>

#include "apps/mcp/control/errors.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

base::Result<std::string, control::ControlClientError> normalize_path_arg(std::string_view raw);

}  // namespace vantorel::apps::mcp::tools
