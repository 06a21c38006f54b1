#pragma once
// Where export_drawing writes and in which format, settled before anything
// is sent: the path's extension decides unless it contradicts `format`, a
// path without extension takes the format's, and an extension that is no
// drawing format is refused with a sentence saying what to change.
#include <optional>
#include <string>
#include <string_view>

#include "apps/mcp/control/errors.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "base/result.hpp"

namespace vantorel::apps::mcp::tools {

struct ExportTarget {
  std::string path;
  DrawingFormatArg format = DrawingFormatArg::kPdf;
};

std::string_view drawing_format_name(DrawingFormatArg format);

// The extension of the final file name: none without a file name, without
// a dot, with a dot only in first place (".pdf"), or when the rest is not
// UTF-8; empty for a name ending in a dot.
std::optional<std::string_view> path_extension(std::string_view path);

base::Result<ExportTarget, control::ControlClientError> resolve_export_target(std::string_view raw_path,
                                                                              std::optional<DrawingFormatArg> format);

}  // namespace vantorel::apps::mcp::tools
