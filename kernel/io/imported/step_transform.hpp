#pragma once
// Imported (STEP) curves and surfaces moved in place by a 4 × 4 matrix M, as
// the adapter scales a freshly read shell to the model's length unit.
//
// Points (line ends, polyline vertices, B-spline control points, plane
// points) map with the homogeneous divide; homogeneous control points are
// multiplied without one; placed kinds (conic, sphere, torus, cylinder, cone,
// revolution) keep their local data and orientation and get the placement
// M·T; an extrusion moves its profile and maps its vector by the linear part
// of M. Parameter-space curves (UvCurves) stay as they are: a parameter
// curve moves its surface, a surface curve its space curve and then the
// surfaces of its associated geometry in list order, an intersection curve
// surface0, surface1 and the leader. Nothing is checked.
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/step_geometry.hpp"

namespace vantorel::kernel::io {

void transform_by(geometry::step_geometry::Curve& curve, const core::Matrix4& m);
void transform_by(geometry::step_geometry::Surface& surface, const core::Matrix4& m);

}  // namespace vantorel::kernel::io
