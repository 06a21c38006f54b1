#pragma once
// The segments that lofts, sweeps, drafted extrusions and boundary surfaces
// are built from: lines, circular arcs given by three points, and cubic
// Béziers. Every segment has a local parameter t from 0 at its start to 1 at
// its end, proportional to arc length (a cubic's t goes through its 129-entry
// chord-length table to the Bézier parameter s). A loop is a closed list of
// segments, each starting where the previous one ends. Pure functions: no
// state, no cancellation.
#include <array>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::api::skin {

using core::Point3;
using core::Vector3;

struct LineSegment {
  Point3 start, end;
  friend bool operator==(const LineSegment&, const LineSegment&) = default;
};
// The circular arc from start through mid to end.
struct ArcSegment {
  Point3 start, mid, end;
  friend bool operator==(const ArcSegment&, const ArcSegment&) = default;
};
struct CubicSegment {
  Point3 p0, p1, p2, p3;
  friend bool operator==(const CubicSegment&, const CubicSegment&) = default;
};
using Segment3 = std::variant<LineSegment, ArcSegment, CubicSegment>;
using Loop = std::vector<Segment3>;

// The circle through three points: unit normal, unit x axis from the centre
// towards the start, y = normal × x, and the sweep from start to end in
// (0, 2π]. The point at angle φ is centre + radius·(cos φ·x + sin φ·y).
struct ArcFrame {
  Point3 centre;
  double radius = 0.0;
  Vector3 normal, x_axis, y_axis;
  double angle = 0.0;
};

// None when the points are collinear (relative to their spread), coincide,
// or make a circle too small or too large to represent.
std::optional<ArcFrame> arc_through_three_points(const Point3& start, const Point3& through,
                                                 const Point3& end);

// t is not clamped for lines and arcs; an arc without a circle gives its
// start.
Point3 segment_point_at(const Segment3& segment, double t);
double segment_length(const Segment3& segment);

using CubicControls = std::array<Point3, 4>;
inline constexpr std::size_t kCubicLengthTableSize = 129;
// Cumulative chord lengths over 128 equal steps of the Bézier parameter;
// the last entry is the cubic's length.
std::array<double, kCubicLengthTableSize> cubic_length_table(const CubicControls& cubic);
// The Bernstein form at Bézier parameter s.
Point3 cubic_point(const CubicControls& cubic, double s);
// The Bézier parameter at a fraction (clamped into [0, 1]) of the length.
double cubic_parameter_at_fraction(const CubicControls& cubic, double fraction);

// The parts before and after t. Splitting an arc without a circle is a
// caller's fault and stops the operation.
std::pair<Segment3, Segment3> split_segment(const Segment3& segment, double t);
// The n + 1 points at t = i/n (the last at exactly 1).
std::vector<Point3> sample_segment(const Segment3& segment, std::size_t n);
// Unit tangents at the start and at the end; (1, 0, 0) where a segment has
// no direction. An arc without a circle stops the operation.
std::pair<Vector3, Vector3> segment_end_tangent(const Segment3& segment);
// The segment run backwards.
Segment3 reversed(const Segment3& segment);

}  // namespace vantorel::kernel::api::skin
