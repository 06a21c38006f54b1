/*
 * Evaluates the three kinds of fillet curve and their derivatives, and reverses and splits them.
 * FilletCurve dispatches on the variant to the kind it holds. A parameter curve pushes a straight
 * (u, v) segment through its surface by the chain rule. An intersection curve first evaluates its
 * leader, then has detail::locate bring that point onto both surfaces, and falls back to the
 * leader's own value when no point is found. Its derivatives are worked out at the located point
 * from the surface normals and the leader's higher derivatives.
 */
#include "kernel/fillet/geometry/fillet_curve.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/overloaded.hpp"
#include "kernel/fillet/geometry/fillet_curve_impl.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/rational_derivatives.hpp"
#include "kernel/geometry/surface_normal.hpp"

namespace vantorel::kernel::fillet {
namespace {

using core::Overloaded;

}  // namespace

// ------------------------------------------------------------ shared pieces

namespace detail {

CurveJet rational_jet(const RationalCurve& curve, double t) {
  // Differentiates the four-component curve before the division by the weight; the quotient rule
  // below then needs a nonzero w. For one coordinate x = 2t with w = 1 + t at t = 1, the point is
  // 1, the first derivative (2·2 − 2·1)/4 = 0.5 and the second −2·0.5 + 2·0.25 = −0.5.
  const auto& h = curve.non_rationalized();
  const Vector4 a0 = h.derivative_of_order(0, t);
  const Vector4 a1 = h.derivative_of_order(1, t);
  const Vector4 a2 = h.derivative_of_order(2, t);
  const Vector3 x = a0.truncate(), x1 = a1.truncate(), x2 = a2.truncate();
  const double w = a0.w, w1 = a1.w, w2 = a2.w;
  CurveJet jet;
  jet.point = Point3::from_vec(x / w);
  jet.first = (x1 * w - x * w1) / (w * w);
  jet.second =
      x2 / w - x1 * (2.0 * w1 / (w * w)) + x * (2.0 * w1 * w1 / (w * w * w) - w2 / (w * w));
  return jet;
}

std::optional<IntersectionPoint> locate(const IntersectionCurve& curve, const Point3& p,
                                        const Vector3& tangent) {
  // Tried first because a point in the leader's normal plane keeps step with the leader's
  // parameter; the joint search below has no such constraint and may land outside that plane.
  if (auto found = project_in_normal_plane(*curve.surface0, *curve.surface1, p, tangent))
    return found;
  return search_intersection_point(*curve.surface0, *curve.surface1, p);
}

bool surfaces_tangent_at(const IntersectionCurve& curve, const IntersectionPoint& at) {
  const Vector3 n0 = geometry::normal(*curve.surface0, at.parameter0.x, at.parameter0.y);
  const Vector3 n1 = geometry::normal(*curve.surface1, at.parameter1.x, at.parameter1.y);
  // For unit normals this length is the sine of the angle between them, so normals that point in
  // opposite directions count as tangent too.
  return magnitude(cross(n0, n1)) < kTangentBound;
}

Vector3 derivative_at(const IntersectionCurve& curve, const IntersectionPoint& at, const Point3& l,
                      const Vector3& l1, const Vector3& l2) {
  const Vector3 n0 = geometry::normal(*curve.surface0, at.parameter0.x, at.parameter0.y);
  const Vector3 n1 = geometry::normal(*curve.surface1, at.parameter1.x, at.parameter1.y);
  // Sized by highest order, so it holds orders 0 to 2. With W = (0, 1, 0), l1 = (0.1, 2, 0) and
  // the found point equal to l, the scale is 4.01/2 = 2.005 and the result (0, 2.005, 0).
  core::CurveDerivatives<Vector3> leader(2);
  leader[0] = l.to_vec();
  leader[1] = l1;
  leader[2] = l2;
  // None where the surfaces touch and where l1·(N0 × N1) = 0 (a leader
  // across the intersection), whose quotient would not be finite.
  return geometry::intersection_tangent(n0, n1, at.point, leader).value_or(l1);
}

}  // namespace detail

// ------------------------------------------------------------ parameter curve

Point2 ParameterCurve::parameter_at(double t) const { return p0 + t * (p1 - p0); }

Point3 ParameterCurve::surface_point(const Point2& uv) const {
  return core::to_point(surface.homogeneous_derivative(0, 0, uv.x, uv.y));
}

Point3 ParameterCurve::evaluate(double t) const { return surface_point(parameter_at(t)); }

Vector3 ParameterCurve::derivative(double t) const {
  const Point2 uv = parameter_at(t);
  const Vector4 s = surface.homogeneous_derivative(0, 0, uv.x, uv.y);
  const Vector4 su = surface.homogeneous_derivative(1, 0, uv.x, uv.y);
  const Vector4 sv = surface.homogeneous_derivative(0, 1, uv.x, uv.y);
  const Vector2 d = p1 - p0;
  const double w = s.w, w2 = s.w * s.w;
  // The su.w term accounts for the weight changing along u; dividing su by w alone would be right
  // only where that change, or the point itself, is zero.
  const Vector3 du = (su.truncate() * w - s.truncate() * su.w) / w2;
  const Vector3 dv = (sv.truncate() * w - s.truncate() * sv.w) / w2;
  return du * d.x + dv * d.y;
}

Vector3 ParameterCurve::second_derivative(double t) const {
  const Point2 uv = parameter_at(t);
  const geometry::SurfaceSecondDerivatives s = surface.second_derivatives(uv.x, uv.y);
  // The (u, v) path is straight, so its own second derivative is zero and no first partials enter
  // the sum. A step of (0.8, 0.5) gives the factors 0.64, 0.8 and 0.25.
  const Vector2 d = p1 - p0;
  return s.uuder * (d.x * d.x) + s.uvder * (2.0 * d.x * d.y) + s.vvder * (d.y * d.y);
}

core::CurveDerivatives<Vector3> ParameterCurve::derivatives(std::size_t n, double t) const {
  // Adapts the argument order: the parameters come before the orders here, but after them in the
  // surface function.
  const auto partial = [this](double u, double v, std::size_t i, std::size_t j) {
    return geometry::nurbs_surface_derivative_mn(surface, i, j, u, v);
  };
  return core::parameter_line_derivatives(partial, p0, p1, t, n);
}

// ------------------------------------------------------------ intersection curve

Point3 IntersectionCurve::evaluate(double t) const {
  // The ends bypass the search, so they are exact leader points even where a search would find
  // nothing or land slightly elsewhere.
  if (std::abs(t) <= kEndSnap) return leader.surface_point(leader.p0);
  if (std::abs(t - 1.0) <= kEndSnap) return leader.surface_point(leader.p1);
  const Point3 p = leader.evaluate(t);
  const auto found = detail::locate(*this, p, leader.derivative(t));
  return found ? found->point : p;
}

Vector3 IntersectionCurve::derivative(double t) const {
  // One call supplies the point and tangent that locate needs and the second derivative that
  // derivative_at needs. Unlike evaluate, there is no special case near 0 and 1.
  const core::CurveDerivatives<Vector3> d = leader.derivatives(2, t);
  const Point3 l = Point3::from_vec(d[0]);
  const auto found = detail::locate(*this, l, d[1]);
  // Asks the leader again instead of returning d[1], which is computed by another route and could
  // differ in the last bits; a test compares this fallback for exact equality.
  if (!found) return leader.derivative(t);
  return detail::derivative_at(*this, *found, l, d[1], d[2]);
}

Vector3 IntersectionCurve::second_derivative(double t) const {
  const Point3 p = leader.evaluate(t);
  const auto found = detail::locate(*this, p, leader.derivative(t));
  // The tangent test comes first because the recursion works along N0 × N1, which has no usable
  // direction where the normals are parallel.
  if (found && !detail::surfaces_tangent_at(*this, *found)) {
    if (auto q2 =
            intersection_second_derivative(*surface0, *surface1, *found, leader.derivatives(3, t)))
      return *q2;
  }
  return leader.derivatives(2, t)[2];
}

// ------------------------------------------------------------ fillet curve

Point3 FilletCurve::evaluate(double t) const {
  return std::visit([t](const auto& c) -> Point3 { return c.evaluate(t); }, kind);
}

Vector3 FilletCurve::derivative(double t) const {
  return std::visit([t](const auto& c) -> Vector3 { return c.derivative(t); }, kind);
}

Vector3 FilletCurve::second_derivative(double t) const {
  return std::visit(Overloaded{
                        [t](const RationalCurve& c) { return detail::rational_jet(c, t).second; },
                        [t](const auto& c) { return c.second_derivative(t); },
                    },
                    kind);
}

std::pair<double, double> FilletCurve::parameter_range() const {
  if (const auto* c = std::get_if<RationalCurve>(&kind))
    return {c->knot_vec().front(), c->knot_vec().back()};
  return {0.0, 1.0};
}

FilletCurve FilletCurve::inverse() const {
  return std::visit(Overloaded{
                        [](const RationalCurve& c) -> FilletCurve {
                          geometry::KnotVec knots = c.knot_vec();
                          // Each knot k becomes first + last − k, in ascending order again: {0, 0,
                          // 1, 3, 3} turns into {0, 0, 2, 3, 3}. The control points must be
                          // reversed with it, or the result is a different curve.
                          knots.invert();
                          std::vector<Vector4> points = c.control_points();
                          std::reverse(points.begin(), points.end());
                          return RationalCurve::new_unchecked(std::move(knots), std::move(points));
                        },
                        [](const ParameterCurve& c) -> FilletCurve {
                          return ParameterCurve{c.surface, c.p1, c.p0};
                        },
                        [](const IntersectionCurve& c) -> FilletCurve {
                          IntersectionCurve r = c;
                          // Only the leader changes; the surfaces keep their order, so parameter0
                          // and parameter1 of a located point still refer to the same surfaces.
                          std::swap(r.leader.p0, r.leader.p1);
                          return r;
                        },
                    },
                    kind);
}

FilletCurve FilletCurve::cut(double t) {
  return std::visit(Overloaded{
                        [t](RationalCurve& c) -> FilletCurve { return c.cut(t); },
                        [t](ParameterCurve& c) -> FilletCurve {
                          const Point2 middle = c.parameter_at(t);
                          // Built before c.p1 is overwritten, since it needs the old end. Both
                          // parts run over [0, 1] again, so their derivatives shrink by 1 − t here
                          // and by t in the part that stays.
                          ParameterCurve after{c.surface, middle, c.p1};
                          c.p1 = middle;
                          return after;
                        },
                        [t](IntersectionCurve& c) -> FilletCurve {
                          const Point2 middle = c.leader.parameter_at(t);
                          IntersectionCurve after(
                              *c.surface0, *c.surface1,
                              ParameterCurve{c.leader.surface, middle, c.leader.p1});
                          // The cut point is now an end of both parts, and evaluate returns ends
                          // as plain leader points without a search.
                          c.leader.p1 = middle;
                          return after;
                        },
                    },
                    kind);
}

}  // namespace vantorel::kernel::fillet
