#pragma once
// The control method executor: one document-core call per method, its
// answer turned into the reply's result, and the model whose state the call
// changed. It adds no rule of its own; the core's errors pass unchanged.
// Runs on the calling thread, inside whatever operation scope the caller
// entered.
#include <functional>
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/operation/op_error.hpp"
#include "shell/control/requests/control_params.hpp"
#include "shell/control/results/written_result.hpp"

namespace vantorel::shell::control {

struct ControlOutcome {
  base::json::Value value;
  // Set only when a change was committed (a dry run names none).
  std::optional<std::string> changed_model_id;
  // The file a save wrote: the window names it and takes it as the model's file.
  std::optional<std::string> saved_path = std::nullopt;
  // Set in place of `value` (then null) for a result too large to build as a value tree.
  std::optional<WrittenResult> written = std::nullopt;
};

using ExecutorResult = base::Result<ControlOutcome, core::operation::OpError>;

// The method names are matched exactly; any other gives internal
// "not a part method: <name>".
ExecutorResult control_operation_result_json(core::document::ModelStore& store, const std::string& method,
                                             const ControlParams& params);

// The executor as the server calls it; tests plug in their own.
using ControlExecutor =
    std::function<ExecutorResult(core::document::ModelStore& store, const std::string& method, const ControlParams&)>;

}  // namespace vantorel::shell::control
