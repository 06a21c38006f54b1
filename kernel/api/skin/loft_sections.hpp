#pragma once
// Preparing a loft: two or more planar section profiles, in the order the
// loft passes through them, become a skin plan whose stations hold the same
// loops (outer first, then the holes in order), each with the same segment
// count in every station, oriented alike along the direction of travel and
// started at corresponding points, so that segment j of loop L in one
// station faces segment j of loop L in the next.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "kernel/api/skin/loop_matching.hpp"
#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/api/skin/skin_plan.hpp"

namespace vantorel::kernel::api::skin {

// A ruled loft breaks at every station; a smooth one only at both ends.
// Failures are sentences without prefix (the callers add theirs).
base::Result<SkinPlan, std::string> skin_sections(const std::vector<PlanarProfile>& sections,
                                                  bool ruled);

// The pieces of the preparation, for their own checks.
base::Result<Point3, std::string> section_centre(const PlanarProfile& section);
base::Result<std::size_t, std::string> section_segment_count(const ProfilePlane& plane,
                                                             const ProfileLoop& loop);
// Start points minus the loop's mean point, scaled to unit root-mean-square.
std::vector<Vector3> normalized_loop_vertices(const Loop& loop);
double rotation_cost(const std::vector<Vector3>& a, const std::vector<Vector3>& b, std::size_t r);
std::vector<SkinStation> stations_from_loops(std::vector<std::vector<Loop>> loops);
std::vector<bool> section_breaks(std::size_t count, bool ruled);

}  // namespace vantorel::kernel::api::skin
