#pragma once
// Model curves and surfaces moved by a 4 × 4 matrix M.
//
// Geometry given by points has its points moved: points p ↦ M·(p, 1) with the
// homogeneous divide (always done), homogeneous control points v ↦ M·v
// without one. Placed kinds (revolution, sphere, torus) keep their entity and
// orientation and get the placement M·T. A parameter curve keeps its (u, v)
// curve and moves its surface; an intersection curve moves surface0,
// surface1, the leader and the surfaces of its present boundaries, in that
// order. A T-spline moves its mesh's control points and drops its knot
// cache. Nothing is checked: a singular or mirroring M is applied as it is,
// and a point mapped to w = 0 gets non-finite coordinates.
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::geometry {

// A moved copy of the same kind and sizes; the source is not changed (a
// T-spline's mesh is copied before its points move).
Curve transformed(const Curve& curve, const Matrix4& m);
Surface transformed(const Surface& surface, const Matrix4& m);

// The same moves in place. A T-spline surface moves the points of the mesh
// it holds, which every holder of that mesh sees.
void transform_by(Curve& curve, const Matrix4& m);
void transform_by(Surface& surface, const Matrix4& m);

}  // namespace vantorel::kernel::geometry
