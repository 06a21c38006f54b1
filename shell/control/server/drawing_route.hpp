#pragma once
// The drawing route: new_drawing, get_drawing, apply_drawing_operations,
// export_drawing, and undo and redo when the model is a drawing. Changes
// are recorded as operations and announced as drawing changes; the reply
// is the drawing's state.
#include <memory>
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "shell/control/executor/executor.hpp"
#include "shell/control/requests/drawing_request.hpp"
#include "shell/control/server/context.hpp"

namespace vantorel::shell::control {

// One drawing method against the store: the result value and the drawing
// it changed; "not a drawing method: <method>" (internal) for any other.
ExecutorResult run_drawing_body(core::document::ModelStore& store, const std::string& method,
                                const DrawingRequest& request);

Reply run_drawing_request(const std::shared_ptr<const ControlContext>& context, const std::string& method,
                          const base::json::Value& params, const std::optional<std::string>& client_label);

}  // namespace vantorel::shell::control
