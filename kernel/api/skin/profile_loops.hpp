#pragma once
// Planar profiles (a closed outer outline and its holes, drawn in 2-D on a
// plane) turned into closed 3-D loops of segments, and oriented along the
// direction in which a loft or sweep travels: outer loops turn
// counter-clockwise about it, holes clockwise. Failures are sentences that the
// calling operation wraps into its kernel error.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "kernel/api/skin/segments.hpp"

namespace vantorel::kernel::api::skin {

using core::Point2;

// (u, v) lies at origin + u·x_axis + v·y_axis; the axes are used as given.
struct ProfilePlane {
  Point3 origin;
  Vector3 x_axis{1, 0, 0}, y_axis{0, 1, 0}, normal{0, 0, 1};
  // Computed as (origin + u·x_axis) + v·y_axis, the order sketches use.
  Point3 point_at(const Point2& p) const;
};

struct LineTo {
  Point2 to;
};
struct ArcTo {
  Point2 through, to;
};
struct CubicTo {
  Point2 c1, c2, to;
};
using LoopSegment2 = std::variant<LineTo, ArcTo, CubicTo>;

struct CircleLoop {
  Point2 centre;
  double radius = 0.0;
};
// Starts at `start`; each segment continues from where the previous ended.
struct PathLoop {
  std::vector<LoopSegment2> segments;
  Point2 start;
};
using ProfileLoop = std::variant<CircleLoop, PathLoop>;

struct PlanarProfile {
  std::vector<ProfileLoop> holes;
  ProfileLoop outer;
  ProfilePlane plane;
};

// One point per line, eight per arc or cubic, each segment's end left out.
std::vector<Point3> loop_samples(const Loop& loop);
// The mean of the samples and half the sum of the fan's cross products about
// it; the loop turns right-handed about the area vector. An empty loop gives
// (NaN, NaN, NaN) and a zero vector.
std::pair<Point3, Vector3> loop_centre_and_area(const Loop& loop);

// A circle becomes four quarter arcs starting in `start_direction` projected
// into the plane (the plane's x axis when absent or along the normal); a path
// becomes its segments, lines shorter than 1e-9 of the start's size dropped
// and a closing line added where needed.
base::Result<Loop, std::string> profile_loop_to_segments(
    const ProfilePlane& plane, const ProfileLoop& loop,
    const std::optional<Vector3>& start_direction = std::nullopt);

// The loop unchanged or run backwards so that an outer loop turns
// counter-clockwise about the direction and a hole clockwise. `label` opens
// the sentences ("the profile encloses no area").
base::Result<Loop, std::string> orient_loop(const Loop& loop, const Vector3& direction,
                                            bool is_outer, std::string_view label);

// Outer loop first, then the holes in order; the first failure ends the call.
base::Result<std::vector<Loop>, std::string> profile_loops(const PlanarProfile& profile,
                                                           const Vector3& direction);

}  // namespace vantorel::kernel::api::skin
