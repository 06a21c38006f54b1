#pragma once
// Edge continuity: which of open, G0, G1 and G2 one sampled edge join
// reaches against the acceptance tolerances, and the issue for the user
// where it falls short or is a near-tangent crease.
#include <optional>
#include <string>
#include <vector>

#include "core/check/surface/spec.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::core::check {

struct EdgeSample {
  double t = 0.0;
  Point3 point;
  double gap_mm = 0.0;
  double angle_deg = 0.0;
  std::optional<double> k_a;
  std::optional<double> k_b;
};

struct EdgeContinuity {
  std::string body_id;
  std::uint32_t edge_id = 0;
  std::uint32_t face_a = 0;
  std::uint32_t face_b = 0;
  ContinuityLevel achieved = ContinuityLevel::kNone;
  double max_gap_mm = 0.0;
  double max_angle_deg = 0.0;
  double max_curvature_diff = 0.0;
  double max_curvature_rel = 0.0;
  Point3 worst_point;
  double max_curve_offset_mm = 0.0;
  bool passes = true;
  bool seam = false;
  std::optional<std::vector<EdgeSample>> samples;
};

// The kernel's sampling of one edge: incident faces, stations with one side
// per face, an optional reason it was not sampled.
void evaluate_edge_continuity(const kernel::api::EdgeSamples& edge, const AcceptanceSpec& spec,
                              const std::string& body_id, bool include_samples, std::vector<EdgeContinuity>& records,
                              std::vector<SurfaceIssue>& issues);

}  // namespace vantorel::core::check
