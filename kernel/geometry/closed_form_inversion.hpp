#pragma once
// Closed-form point inversion on surfaces of a known special shape: a flat
// parallelogram patch and a linear sweep of a curve. The caller has already
// recognised the shape and passes what describes it; these only compute the
// (u, v) of a point and verify it: the result stands only when the surface
// point at (u, v) matches the point within 1e-6 in every coordinate, so a
// point off the surface, a zero sweep vector or parallel edges (which give
// infinite or NaN parameters) give nothing.
#include <optional>
#include <utility>

#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry {

// The parallelogram origin + α·a + β·b (0 ≤ α, β ≤ 1) of a patch whose
// parameters run linearly over u_range along a and v_range along b, with the
// Gram entries a·a, a·b, b·b and det = (a·a)(b·b) − (a·b)² of its edges.
struct ParallelogramFrame {
  Point3 origin;
  Vector3 a, b;
  double aa = 0.0, ab = 0.0, bb = 0.0, det = 0.0;
  std::pair<double, double> u_range, v_range;

  // The frame with its Gram entries computed from the edges.
  static ParallelogramFrame from_edges(const Point3& origin, const Vector3& a, const Vector3& b,
                                       std::pair<double, double> u_range,
                                       std::pair<double, double> v_range);
};

// The (u, v) of `point` on a polynomial patch described by `frame`.
std::optional<Point2> planar_patch_parameter(const ParallelogramFrame& frame,
                                             const BsplineSurface<Point3>& surface,
                                             const Point3& point);
// The same on a rational patch.
std::optional<Point2> parallelogram_surface_point_parameter(const ParallelogramFrame& frame,
                                                            const NurbsSurface& surface,
                                                            const Point3& point);

// A rational surface that sweeps a curve linearly along `direction`: the
// sweep parameter runs from sweep_start to sweep_end over the vector; the
// other parameter is `fixed`, the curve parameter at which the swept curve
// passes through `origin`. `swapped` set means the sweep runs along u,
// `orientation` set that it runs along v (the flags of an Extrusion).
struct SweepFrame {
  Point3 origin;
  Vector3 direction;
  double direction_length2 = 0.0;  // direction·direction
  bool swapped = false;
  bool orientation = false;
  double sweep_start = 0.0, sweep_end = 0.0;
  double fixed = 0.0;
};

// The (u, v) of `point` on a linearly swept surface; nothing also when the
// flags name both directions or neither.
std::optional<Point2> extruded_surface_point_parameter(const SweepFrame& frame,
                                                       const NurbsSurface& surface,
                                                       const Point3& point);

}  // namespace vantorel::kernel::geometry
