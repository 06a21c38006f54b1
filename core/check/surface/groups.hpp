#pragma once
// Summary groups of a surface analysis: issues of one kind, severity and
// rule counted together with the range of their measured values.
#include <optional>
#include <string>
#include <vector>

#include "core/check/surface/continuity.hpp"
#include "core/check/surface/face_quality.hpp"

namespace vantorel::core::check {

struct SummaryGroup {
  SurfaceIssueKind kind = SurfaceIssueKind::kEvaluation;
  IssueSeverity severity = IssueSeverity::kInfo;
  std::string rule;
  std::uint64_t count = 0;
  std::optional<double> min_value;
  std::optional<double> max_value;
  std::string unit;  // empty: none
  std::vector<std::size_t> issues;
  std::string message;
};

// "0"; 5.12e-4 below 0.001; four decimals below 1; else two decimals.
std::string format_summary_value(double x);

std::vector<SummaryGroup> build_summary_groups(const std::vector<EdgeContinuity>& edges,
                                               const std::vector<FaceQuality>& faces,
                                               const std::vector<SurfaceIssue>& issues);

}  // namespace vantorel::core::check
