#pragma once
// The tolerances a surface analysis judges against, the continuity levels,
// and the issue record that edge and face checks write for the user.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/check/findings/issue.hpp"
#include "kernel/core/vector_math.hpp"

namespace vantorel::core::check {

using kernel::core::Point3;
using kernel::core::Vector3;

// Ordered: a level is reached when the achieved one is at least as high.
enum class ContinuityLevel : std::uint8_t { kNone = 0, kG0 = 1, kG1 = 2, kG2 = 3 };

std::string_view continuity_word(ContinuityLevel level);
std::optional<ContinuityLevel> continuity_from_word(std::string_view word);

struct AcceptanceSpec {
  double g0_gap_mm = 0.001;
  double g1_angle_deg = 0.1;
  double g2_curvature_rel = 0.05;
  double g2_curvature_abs = 0.0001;
  double sliver_min_width_mm = 0.05;
  double ripple_curvature_tol = 0.001;
  double near_miss_angle_deg = 2.0;
  std::optional<ContinuityLevel> required;  // absent is not "none"
};

// The first tolerance (in key order) that is negative or not finite, as the
// sentence "spec.<key> must be a non-negative number"; none when all pass.
std::optional<std::string> validate_spec(const AcceptanceSpec& spec);

enum class SurfaceIssueKind : std::uint8_t { kContinuity, kSliver, kRipple, kSingularity, kEvaluation };

std::string_view surface_issue_word(SurfaceIssueKind kind);

struct SurfaceIssue {
  SurfaceIssueKind kind = SurfaceIssueKind::kEvaluation;
  IssueSeverity severity = IssueSeverity::kInfo;
  std::string body_id;
  std::optional<std::uint32_t> face_id;
  std::optional<std::uint32_t> edge_id;
  std::optional<kernel::core::Point3> point;
  std::string message;
  bool operator==(const SurfaceIssue&) const = default;
};

}  // namespace vantorel::core::check
