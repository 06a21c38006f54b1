#pragma once
// Cleaning a path argument as an AI sends it: blanks and quotes around it,
// "~" for the home folder, and the rules that the path is absolute and holds
// no control character (a NUL would end the name early). Every tool that
// takes a path passes it through here. Nothing
// here opens or tests a file: the desktop program resolves and grants each
// path itself.
#include <string>
#include <string_view>

#include "apps/mcp/control/errors.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

base::Result<std::string, control::ControlClientError> normalize_path_arg(std::string_view raw);

// Whether a cleaned path names a folder rather than a file: "/", or a last
// component that is empty (a trailing separator), "." or "..". A tool that
// writes a file refuses it with folder_path_refusal: an extension added
// there would make a file named after the folder.
bool names_folder(std::string_view path);
std::string folder_path_refusal(std::string_view path, std::string_view example);

}  // namespace vantorel::apps::mcp::tools
