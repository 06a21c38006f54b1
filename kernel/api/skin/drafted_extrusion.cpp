/*
 * Builds the skin plan of an extrusion with draft by placing an offset copy of the profile at each
 * end of the range. Range and angle are checked first; then each distance yields one station with
 * the outer loop followed by the holes, and the first loop that fails ends the work. The finished
 * plan must still pass check_skin_plan.
 */
#include "kernel/api/skin/drafted_extrusion.hpp"

#include <cmath>
#include <vector>

#include "base/number_text.hpp"
#include "kernel/api/skin/offset2d.hpp"

namespace vantorel::kernel::api::skin {

base::Result<SkinPlan, std::string> drafted_extrusion_plan(const PlanarProfile& profile,
                                                           double start, double end,
                                                           double draft_angle) {
  // Written as a negated condition so that NaN is refused along with infinities, reversed ranges
  // and empty ones such as 5..5.
  if (!(std::isfinite(start) && std::isfinite(end) && start < end))
    return base::Err("invalid extrude range " + base::plain_number(start) + ".." +
                     base::plain_number(end));
  if (!(std::isfinite(draft_angle) && std::abs(draft_angle) < 89.0))
    return base::Err("draft angle must be between -89 and 89 degrees (got " +
                     base::plain_number(draft_angle) + ")");
  const double t = std::tan(draft_angle * 0.017453292519943295);
  // The comparisons are strict: -5..10 gives -5, 0, 10, while 0..10 gives two stations and no
  // duplicate at 0.
  std::vector<double> distances = start < 0.0 && end > 0.0 ? std::vector<double>{start, 0.0, end}
                                                           : std::vector<double>{start, end};
  SkinPlan plan;
  for (const double w : distances) {
    ProfilePlane plane = profile.plane;
    plane.origin = plane.origin + plane.normal * w;
    // The absolute value tapers both directions alike: at 5 degrees, w = -5 offsets by about 0.437
    // and w = 10 by about 0.875.
    const double d = std::abs(w) * t;
    const std::string at = "draft at distance " + base::fixed_number(w, 3);
    SkinStation station;
    auto outer = offset_profile_2d(profile.outer, d);
    if (!outer) return base::Err(at + ": " + outer.error());
    auto outer_loop = profile_loop_to_segments(plane, *outer);
    if (!outer_loop) return base::Err(std::move(outer_loop.error()));
    auto oriented = orient_loop(*outer_loop, plane.normal, true, "profile");
    if (!oriented) return base::Err(std::move(oriented.error()));
    station.loops.push_back(std::move(*oriented));
    for (std::size_t i = 0; i < profile.holes.size(); ++i) {
      // The opposite sign makes holes widen where the outer loop narrows.
      auto hole = offset_profile_2d(profile.holes[i], -d);
      if (!hole) return base::Err(at + ", hole " + std::to_string(i) + ": " + hole.error());
      auto hole_loop = profile_loop_to_segments(plane, *hole);
      if (!hole_loop) return base::Err(std::move(hole_loop.error()));
      auto hole_oriented = orient_loop(*hole_loop, plane.normal, false, "profile hole");
      if (!hole_oriented) return base::Err(std::move(hole_oriented.error()));
      station.loops.push_back(std::move(*hole_oriented));
    }
    plan.stations.push_back(std::move(station));
    plan.breaks.push_back(true);
    // The distance itself is the parameter, so params increase and may be negative.
    plan.params.push_back(w);
  }
  plan.closed = false;
  if (auto checked = check_skin_plan(plan); !checked) return base::Err(std::move(checked.error()));
  return plan;
}

}  // namespace vantorel::kernel::api::skin
