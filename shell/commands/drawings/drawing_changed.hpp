#pragma once
// "vantorel://drawing-changed": an open drawing has a new revision. The
// payload {modelId, revision, savedPath?, source?, summary} is built from the
// store when the event goes out; a window that did not make the change
// fetches the drawing again. `savedPath` names the file a save by an AI
// client just wrote: the window says so and takes it as the drawing's file.
#include <optional>
#include <string>

#include "core/document/store/model_store.hpp"
#include "shell/commands/base/app_handle.hpp"
#include "shell/commands/events/model_changed.hpp"

namespace vantorel::shell::commands::drawings {

inline constexpr const char* kDrawingChangedEvent = "vantorel://drawing-changed";

// The payload's text, or why it cannot be built (the drawing is not open,
// or the model is no drawing).
base::Result<std::string, core::operation::OpError> drawing_changed_payload(
    const core::document::ModelStore& store, const std::string& model_id, const ChangeSource& source,
    const std::optional<std::string>& saved_path = std::nullopt);

// A payload that cannot be built is logged as "[vantorel] drawing-changed
// for <id>: <message>" and nothing is sent: the page's listener reads the
// payload's members and would fail on anything else. A failed emit is
// logged too; the caller is never told.
void emit_drawing_changed(AppHandle& app, const core::document::ModelStore& store, const std::string& model_id,
                          const ChangeSource& source = std::nullopt,
                          const std::optional<std::string>& saved_path = std::nullopt);

}  // namespace vantorel::shell::commands::drawings
