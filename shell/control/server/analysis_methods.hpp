#pragma once
// The analysis methods the control server answers itself: measure and the
// design check. Their arguments are read before anything runs; the core
// work runs on the blocking pool without an operation record or event.
#include <memory>

#include "base/json/value.hpp"
#include "shell/control/server/context.hpp"

namespace vantorel::shell::control {

Answer measure_method(const ControlContext& context, const base::json::Value& params);
// Inline: the library search is short and touches no document.
Answer list_materials_method(const base::json::Value& params);
Answer analyze_surfaces_method(const ControlContext& context, const base::json::Value& params);
Answer check_design_method(const ControlContext& context, const base::json::Value& params);

}  // namespace vantorel::shell::control
