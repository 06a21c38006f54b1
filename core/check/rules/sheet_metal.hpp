#pragma once
// Sheet-metal rules over a body's wall samples: the sheet thickness as the
// area-weighted median of parallel-wall distances, the stock gauge, one
// uniform thickness per face, and bends with an inside radius.
#include <optional>
#include <utility>
#include <vector>

#include "core/check/findings/issue.hpp"
#include "core/check/findings/params.hpp"
#include "core/check/rules/wall_probe.hpp"

namespace vantorel::core::check {

// The value at which the running weight first reaches half the total, over
// the pairs sorted by value in total order; the last value when none does.
double weighted_median(std::vector<std::pair<double, double>> pairs);

// The sheet thickness t of a body (unrounded), or none without parallel
// area-weighted samples; appends the sheet-metal findings.
std::optional<double> sheet_metal_rules(const CheckModel& model, const std::vector<WallSample>& samples,
                                        const CheckLimits& params, std::vector<CheckIssue>& issues);

}  // namespace vantorel::core::check
