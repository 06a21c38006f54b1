#pragma once
// prepare_bug_report: an AI assistant drafts a bug report for the user; the
// report is written on this computer and the mail draft opened, never sent.
#include "base/json/json.hpp"
#include "shell/control/server/context.hpp"

namespace vantorel::shell::control {

// Describes the model the user looks at when asked (the page's active
// model, else the only open one), has the report written and answers where
// it went. Blocks while it asks the page.
Answer prepare_bug_report_method(const ControlContext& context, const base::json::Value& params);

}  // namespace vantorel::shell::control
