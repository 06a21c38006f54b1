#pragma once
// Sketch splines as Bézier chains: fit splines (a C2 cubic through the
// points, chord-length parameterised) and control splines (a B-spline, maybe
// rational, cut into one Bézier segment per knot span). Default knot vectors
// are whole numbers, not scaled to [0, 1].
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/entities.hpp"
#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::sketch {

base::Result<Curve2d, std::string> spline_entity_curve(const part::SplineEntity& entity);

// A handle is the offset from the end point to its neighbouring inner control
// point (so an end handle that continues the curve points back into it).
base::Result<Curve2d, std::string> fit_spline_through_points(
    const std::vector<Point2>& points, bool closed, std::optional<Point2> start_tangent,
    std::optional<Point2> end_tangent);

// n control points of degree p: clamped uniform (n + p + 1 values) or
// periodic uniform 0, 1, …, n + 2p (for the n + p points of a wrapped spline).
std::vector<double> spline_knot_vector(std::size_t n, std::size_t p, bool periodic);

base::Result<Curve2d, std::string> bspline_from_control_points(
    std::size_t degree, std::vector<HomogeneousPoint> control_points, std::vector<double> knots);

}  // namespace vantorel::core::sketch
