#pragma once
// The design-check report as the control method check_design answers it:
// the core's one value of it (core::check::check_report_value), which the
// window's command answers with too.
#include "base/json/value.hpp"
#include "core/check/design/report.hpp"

namespace vantorel::shell::control {

base::json::Value check_report_json(const core::check::CheckReport& report);

// The words of a heatmap kind: "thickness", "overhang", "none".
std::string_view heatmap_kind_word(core::check::HeatmapKind kind);

}  // namespace vantorel::shell::control
