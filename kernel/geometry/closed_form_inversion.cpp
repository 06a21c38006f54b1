/*
 * Computes a candidate (u, v) by projecting the point onto the frame, then evaluates the surface
 * there and keeps the candidate only if the two points match. The two parallelogram queries share
 * one parameter formula and differ in the evaluator used for the check; the sweep query projects
 * on a single direction. No divisor is tested and no parameter is clamped to its range before the
 * evaluation.
 */
#include "kernel/geometry/closed_form_inversion.hpp"

#include <cmath>

#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/rational_jet_impl.hpp"

namespace vantorel::kernel::geometry {
namespace {

// NaN differences fail the comparisons and so give false.
using point_search_detail::matches;

// Cramer's rule on the Gram system of the frame's edges.
Point2 parallelogram_parameter(const ParallelogramFrame& f, const Point3& point) {
  // Any part of h perpendicular to both edges drops out of the two dot products, so a point above
  // the patch gets the parameters of its foot. The check that follows must therefore compare whole
  // points.
  const Vector3 h = point - f.origin;
  const double a = dot(f.a, h);
  const double b = dot(f.b, h);
  // With edges (2, 0, 0) and (0, 3, 0) and h = (1, 1.5, 0): a = 2, b = 4.5, det = 36, so alpha =
  // 9·2/36 = 0.5 and beta = 4·4.5/36 = 0.5.
  const double alpha = (f.bb * a - f.ab * b) / f.det;
  const double beta = (f.aa * b - f.ab * a) / f.det;
  return {f.u_range.first + alpha * (f.u_range.second - f.u_range.first),
          f.v_range.first + beta * (f.v_range.second - f.v_range.first)};
}

std::optional<Point2> verified(const NurbsSurface& surface, const Point2& uv, const Point3& point) {
  if (matches(rational_jet::point_at(surface, uv.x, uv.y), point)) return uv;
  return std::nullopt;
}

}  // namespace

ParallelogramFrame ParallelogramFrame::from_edges(const Point3& origin, const Vector3& a,
                                                  const Vector3& b,
                                                  std::pair<double, double> u_range,
                                                  std::pair<double, double> v_range) {
  ParallelogramFrame f;
  f.origin = origin;
  f.a = a;
  f.b = b;
  f.aa = dot(a, a);
  f.ab = dot(a, b);
  f.bb = dot(b, b);
  // Equals |a × b|², so it vanishes for parallel edges and also when either edge is zero.
  f.det = f.aa * f.bb - f.ab * f.ab;
  f.u_range = u_range;
  f.v_range = v_range;
  return f;
}

std::optional<Point2> planar_patch_parameter(const ParallelogramFrame& frame,
                                             const BsplineSurface<Point3>& surface,
                                             const Point3& point) {
  const Point2 uv = parallelogram_parameter(frame, point);
  // The derivative of order (0, 0) is the surface point itself, returned as a vector.
  const Point3 s = Point3::from_vec(surface.evaluate_derivative(0, 0, uv.x, uv.y));
  if (matches(s, point)) return uv;
  return std::nullopt;
}

std::optional<Point2> parallelogram_surface_point_parameter(const ParallelogramFrame& frame,
                                                            const NurbsSurface& surface,
                                                            const Point3& point) {
  return verified(surface, parallelogram_parameter(frame, point), point);
}

std::optional<Point2> extruded_surface_point_parameter(const SweepFrame& frame,
                                                       const NurbsSurface& surface,
                                                       const Point3& point) {
  // The quotient is 0 at the origin and 1 at origin + direction, provided direction_length2 really
  // is direction·direction. A quarter of the way over a sweep from 1 to 3 gives 1 + 2·0.25 = 1.5.
  const double s = frame.sweep_start +
                   (frame.sweep_end - frame.sweep_start) *
                       (dot(point - frame.origin, frame.direction) / frame.direction_length2);
  // Past this test exactly one flag is set, so `swapped` alone decides which parameter is the
  // sweep.
  if (frame.swapped == frame.orientation) return std::nullopt;
  const Point2 uv = frame.swapped ? Point2(s, frame.fixed) : Point2(frame.fixed, s);
  return verified(surface, uv, point);
}

}  // namespace vantorel::kernel::geometry
