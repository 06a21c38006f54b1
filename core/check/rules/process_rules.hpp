#pragma once
// The process rules that follow the hole stage: draft and the inside-corner
// summary for molding, inside corners and pockets for machining, undercuts
// along the setups, overhangs and bridges against the build direction.
#include <optional>
#include <vector>

#include "core/check/findings/issue.hpp"
#include "core/check/findings/params.hpp"
#include "core/check/model/check_model.hpp"

namespace vantorel::core::check {

struct ProcessRun {
  const CheckModel& model;
  const CheckLimits& params;
  ProcessKind process;
  Vector3 build_direction;
  const std::vector<Vector3>& setups;
  double bed_level;
  std::vector<CheckIssue>& issues;
};

void draft_rule(const ProcessRun& run);
void molding_corner_summary(const ProcessRun& run);
void sharp_internal_corner_rule(const ProcessRun& run);
void internal_corner_radius_rule(const ProcessRun& run);
void pocket_rules(const ProcessRun& run);
void undercut_rule(const ProcessRun& run);
// Adds the overhanging area of plain overhang faces to `overhang_area`.
void overhang_rules(const ProcessRun& run, std::optional<double>& overhang_area);

// A face lying on the build plate: facing straight down at the bed level.
bool face_rests_on_plate(const CheckModel& model, const ModelFace& face, const Vector3& b, double bed_level);

}  // namespace vantorel::core::check
