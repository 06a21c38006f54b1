/*
 * Translates continuity levels and issue kinds into fixed words, reads a level back from its word,
 * and checks the tolerances of a spec before they are used.
 */
#include "core/check/surface/spec.hpp"

#include <array>
#include <cmath>

namespace vantorel::core::check {

std::string_view continuity_word(ContinuityLevel level) {
  switch (level) {
    case ContinuityLevel::kNone: return "none";
    case ContinuityLevel::kG0: return "G0";
    case ContinuityLevel::kG1: return "G1";
    case ContinuityLevel::kG2: return "G2";
  }
  // Reached only by a value outside the enum.
  return "none";
}

// The match is exact, so "g1" is unknown. The word "none" yields the level kNone, which is
// different from the empty result for an unknown word.
std::optional<ContinuityLevel> continuity_from_word(std::string_view word) {
  for (const ContinuityLevel l : {ContinuityLevel::kNone, ContinuityLevel::kG0, ContinuityLevel::kG1, ContinuityLevel::kG2})
    if (continuity_word(l) == word) return l;
  return std::nullopt;
}

std::optional<std::string> validate_spec(const AcceptanceSpec& s) {
  const std::array<std::pair<const char*, double>, 7> checks = {{
      {"g0GapMm", s.g0_gap_mm},
      {"g1AngleDeg", s.g1_angle_deg},
      {"g2CurvatureRel", s.g2_curvature_rel},
      {"g2CurvatureAbs", s.g2_curvature_abs},
      {"sliverMinWidthMm", s.sliver_min_width_mm},
      {"rippleCurvatureTol", s.ripple_curvature_tol},
      {"nearMissAngleDeg", s.near_miss_angle_deg},
  }};
  // NaN < 0 is false, so the finiteness test is needed to catch it. Zero passes.
  for (const auto& [key, v] : checks)
    if (!std::isfinite(v) || v < 0) return "spec." + std::string(key) + " must be a non-negative number";
  return std::nullopt;
}

std::string_view surface_issue_word(SurfaceIssueKind kind) {
  switch (kind) {
    case SurfaceIssueKind::kContinuity: return "continuity";
    case SurfaceIssueKind::kSliver: return "sliver";
    case SurfaceIssueKind::kRipple: return "ripple";
    case SurfaceIssueKind::kSingularity: return "singularity";
    case SurfaceIssueKind::kEvaluation: return "evaluation";
  }
  return "evaluation";
}

}  // namespace vantorel::core::check
