#pragma once
// The design-check report as one JSON value, the form both the window's
// command and the control method answer with: objects print sorted by key,
// "omitted" and "heatmap" are left out when empty or absent, unset limits
// are written as null, heat map values are widened from single precision
// (null where absent or not finite).
#include <string_view>

#include "base/json/value.hpp"
#include "core/check/design/report.hpp"

namespace vantorel::core::check {

base::json::Value check_report_value(const CheckReport& report);

// The words of a heat map kind: "thickness", "overhang", "none".
std::string_view heatmap_word(HeatmapKind kind);

}  // namespace vantorel::core::check
