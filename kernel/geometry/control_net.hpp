#pragma once
// The boxes of control nets: the lowest and highest corner of a spline's
// control points (a NURBS net's points divided by their weights, every
// weight positive), or of a line's two ends. A spline lies inside its net's
// box (convex hull property), so the box bounds the whole curve or surface
// where sampling it could miss a far control point. None for an empty net, a
// corner that is not finite, a weight that is not positive, or a kind
// without a net.
#include <optional>
#include <utility>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry {

using NetBox = std::pair<core::Point3, core::Point3>;

std::optional<NetBox> control_net_bounds(const BsplineSurface<core::Point3>& surface);
std::optional<NetBox> control_net_bounds(const NurbsSurface& surface);
// B-spline and NURBS surfaces; none for every other kind.
std::optional<NetBox> control_net_bounds(const Surface& surface);

std::optional<NetBox> control_net_bounds(const BsplineCurve<core::Point3>& curve);
std::optional<NetBox> control_net_bounds(const NurbsCurve<core::Vector4>& curve);
// Lines by their ends, B-spline and NURBS curves by their nets; none for
// parameter and intersection curves.
std::optional<NetBox> control_net_bounds(const Curve& curve);

}  // namespace vantorel::kernel::geometry
