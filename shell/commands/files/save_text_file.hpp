#pragma once
// save_text_file: a text the page made (a bill of materials, a surface
// report) written to a path the user picked in a save dialog. Only an
// absolute .csv, .txt or .json path that was granted is written; the write
// goes through a ".tmp" sibling and a rename, so a failed save leaves the
// old file whole, and saves to one path take turns.
#include <optional>
#include <string>
#include <string_view>

#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands::files {

inline constexpr std::string_view kTextExportRefusal = "text exports must be absolute .csv, .txt or .json paths";

// The extension of the path's last name, lower-cased in ASCII: none for a
// name without ".", one whose only "." leads (".csv"), and "..".
std::optional<std::string> text_export_extension(std::string_view path);
// Absolute (a leading "/") with the extension csv, txt or json.
bool is_text_export_path(std::string_view path);

void save_text_file(CommandCall& call);

}  // namespace vantorel::shell::commands::files
