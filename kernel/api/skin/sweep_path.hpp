#pragma once
// Preparing a sweep: a planar profile with holes carried along a chain of
// lines and circular arcs, or along a helix, as a skin plan of placements
// (stations). Frenet orientation turns the profile with the path (about each
// arc's axis, about the helix axis, and at each corner between two lines,
// where the section is mitred into the bisecting plane); Fixed orientation
// only moves it parallel to itself. The first station leaves the profile
// where it is: callers place it at the start of the path (for a helix at
// origin + radius·start direction). A path whose start lies off the region
// the profile encloses is refused with the distance, and so, turning with
// the path, is a profile not square to its first piece.
// Each arc of a path ends in a station that names the arc, so that the skin
// builds the stretch exactly: the profile revolved about the arc's axis, or
// translated along it.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "kernel/api/skin/profile_loops.hpp"
#include "kernel/api/skin/skin_plan.hpp"

namespace vantorel::kernel::api::skin {

struct PathLineTo {
  Point3 to;
};
struct PathArcTo {
  Point3 through, to;
};
using PathSegment3 = std::variant<PathLineTo, PathArcTo>;

struct SweepSegments {
  Point3 start;
  std::vector<PathSegment3> segments;
};
struct SweepHelix {
  Point3 origin;  // on the axis
  Vector3 axis{0, 0, 1};
  Vector3 start_direction{1, 0, 0};
  double radius = 0.0;
  double pitch = 0.0;  // axial rise per turn
  double turns = 0.0;
  bool left_handed = false;
};
using SweepCurve = std::variant<SweepSegments, SweepHelix>;

enum class SweepOrientation : std::uint8_t { Frenet = 0, Fixed = 1 };

// The refusal of a profile that does not cross the helix's start (origin +
// radius·start direction), in the words a path of lines and arcs is refused
// with; none when it crosses it, or when the helix or the profile is refused
// on its own by the plan. The plan itself asks nothing of where the profile
// lies (only the helix's axis moves it), so that a caller may sweep a
// profile about an axis alone; a feature whose helix is meant to carry the
// profile asks this first.
std::optional<std::string> helix_start_refusal(const PlanarProfile& profile, const SweepHelix& h);

// The checked plan, or the first failure as a sentence without prefix.
base::Result<SkinPlan, std::string> sweep_plan(const PlanarProfile& profile,
                                               const SweepCurve& curve,
                                               SweepOrientation orientation);

}  // namespace vantorel::kernel::api::skin
