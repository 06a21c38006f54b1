#pragma once
// Preparing an extrusion with draft: the profile copied to two or three
// distances along its plane normal, each copy offset by |distance|·tan(draft)
// (outer loop inwards, holes outwards, for a positive draft), as a skin plan
// broken at every station. A range across the profile plane keeps a station
// in it, so the walls crease exactly there.
#include <string>

#include "base/result.hpp"
#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/api/skin/skin_plan.hpp"

namespace vantorel::kernel::api::skin {

// `start` < `end` in millimetres along the plane normal, `draft_angle` in
// degrees, |draft| < 89. Failures are sentences without prefix.
base::Result<SkinPlan, std::string> drafted_extrusion_plan(const PlanarProfile& profile,
                                                           double start, double end,
                                                           double draft_angle);

}  // namespace vantorel::kernel::api::skin
