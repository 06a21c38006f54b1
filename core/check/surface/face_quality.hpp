#pragma once
// Face quality: curvature statistics of one sampled face and its defects —
// a sliver, poles, ripples, and creases or curvature jumps at its own
// internal knot lines.
#include <optional>
#include <string>
#include <vector>

#include "core/check/surface/spec.hpp"
#include "kernel/api/operation_records.hpp"

namespace vantorel::core::check {

struct FaceQuality {
  std::string body_id;
  std::uint32_t face_id = 0;
  std::string surface_type;
  double area_mm2 = 0.0;
  double k_min = 0.0;
  double k_max = 0.0;
  double gaussian_min = 0.0;
  double gaussian_max = 0.0;
  double mean_min = 0.0;
  double mean_max = 0.0;
  std::optional<double> min_radius_mm;
  double width_mm = 0.0;
  bool sliver = false;
  std::vector<Point3> ripples;
  std::vector<Point3> singularities;
  ContinuityLevel internal_continuity = ContinuityLevel::kG2;
  double internal_curvature_jump = 0.0;
  double internal_angle_deg = 0.0;
  std::vector<Point3> knot_jumps;
  std::optional<kernel::api::ControlNet> control_net;
};

void check_face_quality(const kernel::api::FaceAnalysis& face, const AcceptanceSpec& spec, const std::string& body_id,
                        double reference_length, std::vector<FaceQuality>& records, std::vector<SurfaceIssue>& issues);

}  // namespace vantorel::core::check
