#pragma once
// The design-check report as the control method check_design answers it:
// a value tree (objects print sorted by key), "omitted" and "heatmap" left
// out when empty or absent, unset limits written as null, heatmap values
// widened from single precision, null where absent or not finite.
#include "base/json/value.hpp"
#include "core/check/design/report.hpp"

namespace vantorel::shell::control {

// The core writes a text form of the same name; argument lookup finds both,
// so callers name this one as control::check_report_json.
base::json::Value check_report_json(const core::check::CheckReport& report);

// The words of a heatmap kind: "thickness", "overhang", "none".
std::string_view heatmap_kind_word(core::check::HeatmapKind kind);

}  // namespace vantorel::shell::control
