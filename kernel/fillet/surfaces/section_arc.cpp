// Notation: P0, P1 the Euclidean end points, c the middle point,
// a = P0 − c, b = P1 − c, α the angle at c between the chords and
// s = 2(π − α) the sweep of the arc that contains c. The arc is first built
// on the unit circle of a local frame (P0 on the x axis, sweeping toward y),
// then carried into space by the frame (O, X, Y, n): O the circumcentre,
// X = P0 − O (its length the radius), n = unit(b × a), Y = n × X.
#include "kernel/fillet/surfaces/section_arc.hpp"

#include <cmath>
#include <numbers>

#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::fillet {

using geometry::BsplineCurve;
using geometry::KnotVec;

std::optional<RationalCurve> three_point_arc(const Vector4& p0, const Vector4& p1,
                                             const Point3& c) {
  const double w0 = p0.w;
  const double w1 = p1.w;
  const Point3 q0 = core::to_point(p0);
  const Point3 q1 = core::to_point(p1);
  const Vector3 a = q0 - c;
  const Vector3 b = q1 - c;
  const Vector3 normal = core::cross(b, a);
  const double normal_length = core::magnitude(normal);
  const double chords = core::magnitude(a) * core::magnitude(b);
  if (!std::isfinite(normal_length) || !std::isfinite(chords) || chords == 0.0 ||
      !(normal_length > kCollinearSine * chords))
    return std::nullopt;

  const double alpha = std::atan2(core::magnitude(core::cross(a, b)), core::dot(a, b));
  const double sweep = 2.0 * (std::numbers::pi - alpha);
  const double root = std::sqrt(w0 * w1);
  const double m = std::cos(sweep / 2.0) * root;
  BsplineCurve<Vector4> local(
      KnotVec::bezier_knots(2),
      {Vector4{w0, 0.0, 0.0, w0}, Vector4{m, root * std::sin(sweep / 2.0), 0.0, m},
       Vector4{w1 * std::cos(sweep), w1 * std::sin(sweep), 0.0, w1}});
  local.add_knot(0.25);
  local.add_knot(0.5);
  local.add_knot(0.75);

  // Circumcentre of (P0, c, P1) from the Gram matrix of u = c − P0 and
  // v = P1 − P0: O = P0 + x·u + y·v with G·(x, y) = (u·u/2, v·v/2).
  const Vector3 u = c - q0;
  const Vector3 v = q1 - q0;
  const double uu = core::dot(u, u);
  const double uv = core::dot(u, v);
  const double vv = core::dot(v, v);
  const double det = uu * vv - uv * uv;
  const double x = (uu / 2.0 * vv - vv / 2.0 * uv) / det;
  const double y = (vv / 2.0 * uu - uu / 2.0 * uv) / det;
  const Vector3 n = normal / normal_length;
  Point3 centre = q0 + u * x + v * y;
  centre = centre - n * core::dot(centre - q0, n);
  const Vector3 axis_x = q0 - centre;
  const Vector3 axis_y = core::cross(n, axis_x);

  std::vector<Vector4> points;
  points.reserve(local.control_points().size());
  for (const Vector4& h : local.control_points()) {
    const Vector3 position = centre.to_vec() * h.w + axis_x * h.x + axis_y * h.y + n * h.z;
    points.push_back(core::extend(position, h.w));
  }
  KnotVec knots = local.knot_vec();
  return RationalCurve::new_unchecked(std::move(knots), std::move(points));
}

std::vector<std::size_t> knot_break_indices(const NurbsSurface& surface) {
  const KnotVec& knots = surface.v_knot_vec();
  const std::size_t count = surface.n_v();
  const std::size_t degree = surface.v_degree();
  const auto& rows = surface.control_points();
  std::vector<std::size_t> found;
  for (std::size_t i = degree + 1; i < count; ++i) {
    const double knot = knots[i];
    if (knots[i - 1] == knot) continue;
    std::size_t run = 0;
    for (std::size_t j = i; j < knots.len() && knots[j] == knot; ++j) ++run;
    if (run <= degree) continue;
    bool coincide = true;
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < 4 && coincide; ++c)
        coincide = std::fabs(row[i - 1][c] - row[i][c]) <= kJoinTolerance;
      if (!coincide) break;
    }
    if (coincide) found.push_back(i);
  }
  return found;
}

}  // namespace vantorel::kernel::fillet
