#pragma once
// The arguments of the drawing methods (new_drawing, get_drawing,
// apply_drawing_operations, export_drawing, and undo and redo of a
// drawing), read before anything is recorded or run. The JSON of sheet,
// views, title block and operations is handed on as received: the drawing
// service judges it.
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/values/export_format.hpp"
#include "shell/control/requests/params.hpp"

namespace vantorel::shell::control {

struct DrawingRequest {
  std::string model_id;
  core::document::NewDrawingRequest new_drawing;  // its source is canonical when a path
  std::vector<base::json::Value> ops;
  bool dry_run = false;
  std::optional<core::document::DrawingExportFormat> format;
  std::optional<std::string> path;  // absolute and canonical
  std::optional<std::string> sheet_id;
};

// True for the methods of the drawing route but undo and redo, which the
// dispatcher sends there only when the model is a drawing.
bool is_drawing_method(std::string_view method);

// "parameter 'format' must be \"pdf\", \"dxf\" or \"svg\" (got \"<text>\")".
ControlError export_format_error(std::string_view text);

Read<DrawingRequest> read_drawing_request(std::string_view method, const base::json::Value& params);

}  // namespace vantorel::shell::control
