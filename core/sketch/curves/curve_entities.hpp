#pragma once
// Computed curves back into sketch entity records: lines, arcs and circles,
// elliptical arcs and ellipses, conics, and Bézier chains joined into one
// B-spline. Stored arcs run counter-clockwise from start to end.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/part/sketch/entities.hpp"
#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::sketch {

struct BsplineData {
  std::vector<Point2> points;  // Cartesian control points
  std::vector<double> knots;
  std::size_t degree = 1;
  std::optional<std::vector<double>> weights;  // absent: not rational
};

// `kind_name` is the type the geometry came from; "conic" keeps a single
// three-point segment a conic.
part::SketchEntity entity_from_curve(const Curve2d& curve, std::string id, bool construction,
                                     std::string_view kind_name);
// One B-spline through a chain of rational Bézier segments (each segment at
// least one point, at least one segment); knot values are segment numbers.
BsplineData bezier_chain_to_bspline(const std::vector<BezierSegment>& segments);
// Whole turns of arcs and ellipses; chains whose ends meet.
bool curve_is_closed(const Curve2d& curve);

}  // namespace vantorel::core::sketch
