#pragma once
// Moving the ends of parameter curves onto the surface parameters of given
// points, after an edge split has given the edge new vertices.
#include <cstddef>
#include <functional>
#include <optional>

#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// The nearest-point search of a model surface: (surface, point in space,
// optional (u, v) hint, trial count) → the (u, v) of the nearest surface
// point, or none when the search does not settle. Passed in so that the
// re-fit works with whichever search the caller's stage uses.
using NearestParameterSearch = std::function<std::optional<Point2>(
    const Surface&, const Point3&, std::optional<Point2>, std::size_t)>;

// Searches the surface parameters of `start` and `end` (100 trials each,
// hinted by the curve's current end values — Line and Polyline ends, first
// and last B-spline control points, NURBS control points divided by their
// weight — and retried without the hint when that finds nothing; conics
// and empty curves search without a hint). Only when both searches succeed
// are the ends written: line ends, first and last polyline points, first
// and last control points (rational ones keep their weight). A conic is
// never changed.
void refit_ends(ParameterCurve& curve, const Point3& start, const Point3& end,
                const NearestParameterSearch& search);

// Re-fits every parameter curve inside `curve`: a parameter curve itself;
// for an intersection curve its leader (recursively), then boundary0, then
// boundary1, all with the same two points. Lines and B-spline curves in
// space have nothing to re-fit.
void refit_parameter_ends(Curve& curve, const Point3& start, const Point3& end,
                          const NearestParameterSearch& search);

// The same two with the model surfaces' own nearest-point search
// (surface_search.hpp), the search the edge splits of the healing use.
void refit_ends(ParameterCurve& curve, const Point3& start, const Point3& end);
void refit_parameter_ends(Curve& curve, const Point3& start, const Point3& end);

}  // namespace vantorel::kernel::geometry
