#pragma once
// Single-curve edits used by the sketch edits: reversal, lengthening,
// sideways offset and the foot of a point on a curve's extension.
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::sketch {

// The same points from end to start.
Curve2d reversed_curve(const Curve2d& c);
// The part of c from p to its end (a line from p itself, an arc from p's
// angle); none when p is off an elliptical arc or chain.
std::optional<Curve2d> trim_curve_start(const Curve2d& c, Point2 p);
// A line lengthened by 20·L + 1000 at both ends, an arc made the full
// counter-clockwise circle, other forms unchanged; none for a zero-length line.
std::optional<Curve2d> extend_curve(const Curve2d& c, double length_scale);
// Moved sideways by d (positive: to the left of the direction); elliptical
// arcs and chains by a spline fitted through offset samples.
base::Result<Curve2d, std::string> offset_curve(const Curve2d& c, double d);
// The foot of p on the extension of c and the parameter on c nearest to it;
// none when the foot lies farther than 100·tol from c.
std::optional<std::pair<Point2, double>> foot_on_extended_curve(const Curve2d& c, Point2 p, double length_scale,
                                                                double tol);

}  // namespace vantorel::core::sketch
