#pragma once
// Curves as chains of path segments: straight lines, three-point arcs and
// cubic Béziers. A segment begins at the current point (the end of the one
// before, or the chain's start, which the caller keeps).
//
// curve_path_segments keeps non-rational quadratic and cubic Bézier pieces
// exact (as cubics); curve_arc_segments uses lines and arcs only, fitting
// biarcs to ellipses and Bézier pieces within the tolerance (checked at seven
// points of each fitted interval).
#include <variant>
#include <vector>

#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::sketch {

struct PathSegment {
  struct Line {
    Point2 to;
    bool operator==(const Line&) const = default;
  };
  // The circular arc from the current point through `through` to `to`.
  struct Arc {
    Point2 through;
    Point2 to;
    bool operator==(const Arc&) const = default;
  };
  struct Cubic {
    Point2 c1;
    Point2 c2;
    Point2 to;
    bool operator==(const Cubic&) const = default;
  };

  std::variant<Line, Arc, Cubic> kind;

  bool operator==(const PathSegment&) const = default;
  Point2 end() const;
};

std::vector<PathSegment> curve_path_segments(const Curve2d& curve, double tolerance);
std::vector<PathSegment> curve_arc_segments(const Curve2d& curve, double tolerance);

bool bezier_is_straight(const BezierSegment& segment);
void fit_biarcs(const Curve2d& curve, double a, double b, double tolerance, int depth,
                std::vector<PathSegment>& out);
PathSegment arc_from_tangent(Point2 p, Point2 unit_tangent, Point2 e);
double path_segment_distance(Point2 q, Point2 start, const PathSegment& segment);

}  // namespace vantorel::core::sketch
