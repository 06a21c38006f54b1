#include "shell/control/results/check_results.hpp"

#include "core/check/design/report_value.hpp"

namespace vantorel::shell::control {

// The window's command answers with the same value: one writer for both.
std::string_view heatmap_kind_word(core::check::HeatmapKind kind) { return core::check::heatmap_word(kind); }

base::json::Value check_report_json(const core::check::CheckReport& report) {
  return core::check::check_report_value(report);
}

}  // namespace vantorel::shell::control
