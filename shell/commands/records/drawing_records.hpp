#pragma once
// The drawing records of command answers, written in one pass in the order
// the page reads them: the drawing state (document, computed sheets and
// views, source, bill of materials, warnings), the batch outcome that
// continues it, and the export result.
//
// Sheets keep the layout's own writer, which already lists their members
// in this order; views list every projected edge with its "drawn" flag (the
// page picks hidden and undrawn edges for references too).
#include <span>
#include <string>

#include "core/document/drawings/drawing_batch.hpp"
#include "core/document/drawings/drawing_export.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "shell/commands/records/json_out.hpp"

namespace vantorel::shell::commands::records {

void serialize_drawing_sheets(JsonOut& out, std::span<const core::drawing::RenderedSheet> sheets);
void serialize_drawing_views(JsonOut& out, std::span<const core::document::ViewResult> views);
// Members "modelId" to "warnings" of the open object.
void write_drawing_state_members(JsonOut& out, const core::document::DrawingState& state);

std::string serialize_drawing_state(const core::document::DrawingState& state);
std::string drawing_batch_answer(const core::document::DrawingBatchResult& result);
// {"path", "bytes", then "warnings" and "files" when not empty}.
std::string serialize_export_result(core::document::DrawingExportResult result);

}  // namespace vantorel::shell::commands::records
