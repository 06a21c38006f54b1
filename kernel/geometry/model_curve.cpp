// Model curves and the plane curves of parameter curves: points, derivatives
// of every order, ranges and the rational B-spline form.
//
// Notation: for a parameter curve, (u, v) = c(t) is the plane curve and
// S(u, v) the surface; u′, v′, … are c's derivatives and S_u, S_uv, … the
// surface's partial derivatives at c(t). Orders 1 to 3 of S(c(t)) use the
// explicit chain rules below; higher orders go through the derivative table
// and Faà di Bruno's formula (surface_curve_derivative: the u/v choices of
// each partition enumerated up to order 16, counted above, so that orders
// up to 31 stay cheap).
#include "kernel/geometry/model_curve.hpp"

#include <cmath>
#include <string>

#include "base/panic.hpp"
#include "base/saturating_cast.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/composite_derivative_counts.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/parameter_curve_chain_impl.hpp"

namespace vantorel::kernel::geometry {

namespace {

using core::Overloaded;

// Entry 0 of a derivative record is the point itself, so 32 entries end at order 31. The guards
// below test n > kMaxOrder: order 31 passes, order 32 panics.
constexpr std::size_t kMaxOrder = core::kMaxDerivativeOrders - 1;

[[noreturn]] void panic_unbounded() { base::panic("Parameter range is unbounded."); }
[[noreturn]] void panic_parameter_curve_order() {
  base::panic("the order of derivation must be under 32.");
}

// (knot[p], knot[n]) of a B-spline with n control points and degree
// p = knots − n − 1; the knot access is checked.
template <class Spline>
std::pair<double, double> bspline_range(const Spline& curve) {
  const KnotVec& knots = curve.knot_vec();
  const std::size_t n = curve.control_points().size();
  // Example: 4 control points with the 7 knots 0 0 0 ½ 1 1 1 have degree 7 − 4 − 1 = 2, so the
  // range is (knots[2], knots[4]) = (0, 1).
  return {knots[curve.degree()], knots[n]};
}

// The domain of a rational B-spline, as of a polynomial one: (knot[p],
// knot[n]). For a clamped curve these are its first and last knots; an
// unclamped (periodic) one ends at its point at knot[n], not at its last
// control point.
template <class Spline>
std::pair<double, double> nurbs_range(const Spline& curve) {
  const KnotVec& knots = curve.knot_vec();
  const std::size_t n = curve.control_points().size();
  return {knots[curve.degree()], knots[n]};
}

// Entries 0 … n of a B-spline's derivatives (the homogeneous ones for a
// rational curve). More than 32 entries do not fit: "too long iterator".
template <ControlPoint P>
core::CurveDerivatives<ControlVector<P>> spline_derivatives(const BsplineCurve<P>& curve,
                                                            std::size_t n, double t) {
  if (n > kMaxOrder) core::derivatives_detail::panic_too_long_iterator();
  return curve.derivatives(n, t);
}

// ---- the plane curve: Polyline

std::size_t segment_index(double t) { return base::saturating_cast<std::size_t>(std::floor(t)); }

// The parameter counts segments: its whole part picks the segment and its fraction the place on
// it. With three points, t = 1.25 lies a quarter of the way from p[1] to p[2]. A t outside the
// range is clamped to the nearer end point, and an empty list gives a default vector instead of an
// access to p[0].
Vector2 polyline_point(const std::vector<Point2>& p, double t) {
  const std::size_t len = p.size();
  if (len == 0) return {};
  if (t <= 0.0) return p[0].to_vec();
  if (t + 1.0 >= static_cast<double>(len)) return p[len - 1].to_vec();
  // For an ordinary t the two tests above leave 0 < t < len − 1, so i + 1 is a valid index.
  const std::size_t i = segment_index(t);
  if (i + 1 >= len) return p[len - 1].to_vec();  // a NaN t on a one-point polyline
  return (p[i] + (p[i + 1] - p[i]) * (t - static_cast<double>(i))).to_vec();
}

// The derivative is the whole segment vector, not a unit one, because each segment takes one unit
// of t. At an inner vertex the segment that starts there counts. Outside the range the result is a
// default vector, although polyline_point still returns an end point there. With three points, t =
// 1 and t = 2 both give p[2] − p[1], and t = 2.5 gives the default vector.
Vector2 polyline_tangent(const std::vector<Point2>& p, double t) {
  const std::size_t len = p.size();
  if (t < 0.0 || len < 2 || t + 1.0 > static_cast<double>(len)) return {};
  const std::size_t i = segment_index(t);
  if (i + 1 >= len) return p[len - 1] - p[len - 2];  // the last segment's direction at the end
  return p[i + 1] - p[i];
}

// ---- the plane curve: placed conic

double conic_parameter(const UvConic& conic, double t) {
  const auto [t0, t1] = conic.entity.range;
  // A reversed conic keeps its range and runs through it backwards: on (0, 2), t = 0.5 is
  // evaluated at 0 + 2 − 0.5 = 1.5. Each derivative with respect to t then gains a factor −1,
  // which UvCurve::derivatives applies.
  return conic.orientation ? t : t0 + t1 - t;
}

}  // namespace

// ======================================================================= UvCurve

Point2 UvCurve::evaluate(double t) const {
  return std::visit(
      Overloaded{
          [&](const Line<Point2>& l) { return l.p0 + (l.p1 - l.p0) * t; },
          [&](const Polyline<Point2>& l) { return Point2::from_vec(polyline_point(l.points, t)); },
          [&](const UvConic& c) {
            // Order 0 of the unit conic is its point. It is computed in the conic's own
            // coordinates first, and the transform then places it in the parameter plane.
            const Vector2 xy = unit_conic_derivative(c.entity.curve, 0, conic_parameter(c, t));
            return place_point(c.transform, Point2(xy.x, xy.y));
          },
          [&](const BsplineCurve<Point2>& c) { return c.evaluate(t); },
          [&](const NurbsCurve<Vector3>& c) { return c.evaluate(t); },
      },
      kind);
}

std::pair<double, double> UvCurve::parameter_range() const {
  return std::visit(
      Overloaded{
          [](const Line<Point2>&) { return std::pair{0.0, 1.0}; },
          [](const Polyline<Point2>& l) {
            // One unit of t for each segment: 4 points give (0, 3). The size becomes a double
            // before the subtraction, so an empty polyline gives −1 as its end and not a wrapped
            // unsigned number.
            return std::pair{0.0, static_cast<double>(l.points.size()) - 1.0};
          },
          [](const UvConic& c) { return c.entity.range; },
          [](const BsplineCurve<Point2>& c) { return bspline_range(c); },
          [](const NurbsCurve<Vector3>& c) { return nurbs_range(c); },
      },
      kind);
}

// Returns the entries 0 … n, with the point as a vector in entry 0. The line and polyline branches
// write just entries 0 and 1; the higher ones stay as the record was constructed.
core::CurveDerivatives<Vector2> UvCurve::derivatives(std::size_t n, double t) const {
  return std::visit(
      Overloaded{
          [&](const Line<Point2>& l) {
            if (n > kMaxOrder) core::derivatives_detail::panic_too_long_iterator();
            core::CurveDerivatives<Vector2> out(n);
            out[0] = (l.p0 + (l.p1 - l.p0) * t).to_vec();
            // With n = 0 the record ends at entry 0, so entry 1 must not be written.
            if (n >= 1) out[1] = l.p1 - l.p0;
            return out;
          },
          [&](const Polyline<Point2>& l) {
            // Produced order by order, like the spline kinds: 33 orders do not fit.
            if (n > kMaxOrder) core::derivatives_detail::panic_too_long_iterator();
            core::CurveDerivatives<Vector2> out(n);
            out[0] = polyline_point(l.points, t);
            if (n >= 1) out[1] = polyline_tangent(l.points, t);
            return out;
          },
          [&](const UvConic& c) {
            core::CurveDerivatives<Vector2> out(n);
            const double s = conic_parameter(c, t);
            const double sign = c.orientation ? 1.0 : -1.0;
            double factor = 1.0;  // sign^k
            for (std::size_t k = 0; k <= n; ++k) {
              const Vector2 xy = unit_conic_derivative(c.entity.curve, k, s);
              if (k == 0) {
                out[0] = place_point(c.transform, Point2(xy.x, xy.y)).to_vec();
              } else {
                factor *= sign;
                // Entry 0 is a point and goes through place_point; the higher entries are
                // directions and go through place_vector. The factor is multiplied once per order,
                // so for a reversed conic orders 1, 2, 3 get −1, +1, −1.
                out[k] = place_vector(c.transform, xy) * factor;
              }
            }
            return out;
          },
          [&](const BsplineCurve<Point2>& c) { return spline_derivatives(c, n, t); },
          [&](const NurbsCurve<Vector3>& c) {
            // The homogeneous curve is differentiated first, and the division by the weight is
            // applied to the finished record. Each rational derivative also depends on the lower
            // orders, so entries 0 … n are needed together.
            return core::rational_curve_derivatives(spline_derivatives(c.non_rationalized(), n, t));
          },
      },
      kind);
}

// ================================================================ ParameterCurve

ParameterCurve::ParameterCurve(UvCurve curve_, Surface surface_)
    : curve(std::move(curve_)), surface(std::move(surface_)) {}
ParameterCurve::ParameterCurve(UvCurve curve_, Box<Surface> surface_)
    : curve(std::move(curve_)), surface(std::move(surface_)) {}
// The copy, move and destroy members are defined here, where model_surface.hpp is included and
// Surface is a complete type.
ParameterCurve::ParameterCurve(const ParameterCurve& other) = default;
ParameterCurve::ParameterCurve(ParameterCurve&& other) = default;
ParameterCurve& ParameterCurve::operator=(const ParameterCurve& other) = default;
ParameterCurve& ParameterCurve::operator=(ParameterCurve&& other) noexcept = default;
ParameterCurve::~ParameterCurve() = default;

Point3 ParameterCurve::evaluate(double t) const {
  const Point2 uv = curve.evaluate(t);
  return surface->evaluate(uv.x, uv.y);
}

// The first-order chain rule S_u·u′ + S_v·v′. One call to the plane curve yields both c(t), where
// the surface partials are taken, and c′(t), which weights them.
Vector3 ParameterCurve::derivative(double t) const {
  const auto c = curve.derivatives(1, t).first<2>();
  const double u = c[0].x, v = c[0].y;
  return surface->u_derivative(u, v) * c[1].x + surface->v_derivative(u, v) * c[1].y;
}

namespace {

// The n-th derivative of S(c(t)), n = 2 or 3, by the explicit chain rules.
Vector3 parameter_curve_low_order(const ParameterCurve& pc, std::size_t n, double t) {
  const Surface& s = *pc.surface;
  if (n == 2)
    return parameter_curve_detail::chain_rule_second(s, pc.curve.derivatives(2, t).first<3>());
  // Every n other than 2 ends up here, so callers must pass 2 or 3. The third-order rule gets the
  // surface's partials through the callback, which takes the two orders m and k and the parameters
  // u, v.
  return parameter_curve_detail::chain_rule_third(
      s, pc.curve.derivatives(3, t).first<4>(),
      [&s](std::size_t m, std::size_t k, double u, double v) {
        return s.partial_derivative(m, k, u, v);
      });
}

// Entries 0 … n of S(c(t)) through the derivative table.
core::CurveDerivatives<Vector3> parameter_curve_derivatives(const ParameterCurve& pc,
                                                            std::size_t n, double t) {
  // Checked before the plane curve is asked, so that too high an order panics with the message for
  // parameter curves and not with the plane curve's own.
  if (n > kMaxOrder) panic_parameter_curve_order();
  const core::CurveDerivatives<Vector2> c = pc.curve.derivatives(n, t);
  const Vector2 uv = c[0];
  const core::SurfaceDerivatives<Vector3> s = pc.surface->derivatives(n, uv.x, uv.y);
  // The chain rule for order k needs both records up to k, so the shorter one sets the length. The
  // result may therefore hold fewer orders than the n asked for.
  const std::size_t order = std::min(c.max_order(), s.max_order());
  core::CurveDerivatives<Vector3> out(order);
  out[0] = s(0, 0);
  for (std::size_t k = 1; k <= order; ++k) out[k] = surface_curve_derivative(s, c, k);
  return out;
}

// Picks the cheapest route for a single order: the point for 0, the explicit chain rules for 1 to
// 3, and the table with Faà di Bruno's formula from 4 on. parameter_curve_derivatives uses the
// table for orders 1 to 3 as well, so the two may differ there by rounding.
Vector3 parameter_curve_nth(const ParameterCurve& pc, std::size_t n, double t) {
  if (n > kMaxOrder) panic_parameter_curve_order();
  if (n == 0) return pc.evaluate(t).to_vec();
  if (n == 1) return pc.derivative(t);
  if (n <= 3) return parameter_curve_low_order(pc, n, t);
  // Both records must reach order n, since the n-th derivative of S(c(t)) mixes lower derivatives
  // of c with the surface's partials. The surface is expanded at c[0], so the plane curve has to
  // be evaluated first.
  const core::CurveDerivatives<Vector2> c = pc.curve.derivatives(n, t);
  const core::SurfaceDerivatives<Vector3> s = pc.surface->derivatives(n, c[0].x, c[0].y);
  return surface_curve_derivative(s, c, n);
}

// The leader of an intersection curve, followed to a curve of another kind.
const Curve& innermost_leader(const Curve& curve) {
  // Follows pointers and copies no curve. The returned reference points to the argument or into
  // its chain of leaders, so it must not outlive the argument. The result is never an
  // IntersectionCurve, and parameter_bounds and to_nurbs_curve rely on this to recurse just one
  // level.
  const Curve* c = &curve;
  while (const auto* ic = std::get_if<IntersectionCurve>(&c->kind)) c = &*ic->leader;
  return *c;
}

}  // namespace

// ============================================================= IntersectionCurve

IntersectionCurve::IntersectionCurve(Surface surface0_, Surface surface1_, Curve leader_,
                                     std::optional<ParameterCurve> boundary0_,
                                     std::optional<ParameterCurve> boundary1_)
    : surface0(std::move(surface0_)),
      surface1(std::move(surface1_)),
      leader(std::move(leader_)),
      boundary0(std::move(boundary0_)),
      boundary1(std::move(boundary1_)) {}
IntersectionCurve::IntersectionCurve(const IntersectionCurve& other) = default;
IntersectionCurve::IntersectionCurve(IntersectionCurve&& other) = default;
IntersectionCurve& IntersectionCurve::operator=(const IntersectionCurve& other) = default;
IntersectionCurve& IntersectionCurve::operator=(IntersectionCurve&& other) noexcept = default;
IntersectionCurve::~IntersectionCurve() = default;

// The searches behind these three live in intersection_curve.cpp.
Point3 IntersectionCurve::evaluate(double t) const { return intersection_curve_point(*this, t); }

Vector3 IntersectionCurve::derivative(double t) const {
  return intersection_curve_derivative(*this, t);
}

core::CurveDerivatives<Vector3> IntersectionCurve::derivatives(std::size_t n, double t) const {
  return intersection_curve_derivatives(*this, n, t);
}

// ========================================================================= Curve

Point3 Curve::evaluate(double t) const {
  // The parameter is passed on without clamping to parameter_range(). A line therefore extends
  // past its ends: t = 2 gives the point one full length beyond p1.
  return std::visit(Overloaded{
                        [&](const Line<Point3>& l) { return l.p0 + (l.p1 - l.p0) * t; },
                        [&](const BsplineCurve<Point3>& c) { return c.evaluate(t); },
                        [&](const NurbsCurve<Vector4>& c) { return c.evaluate(t); },
                        [&](const ParameterCurve& c) { return c.evaluate(t); },
                        [&](const IntersectionCurve& c) { return c.evaluate(t); },
                    },
                    kind);
}

Vector3 Curve::derivative(double t) const {
  return std::visit(Overloaded{
                        [&](const Line<Point3>& l) { return l.p1 - l.p0; },
                        [&](const BsplineCurve<Point3>& c) { return c.derivative(t); },
                        [&](const NurbsCurve<Vector4>& c) { return c.derivative(t); },
                        [&](const ParameterCurve& c) { return c.derivative(t); },
                        [&](const IntersectionCurve& c) { return c.derivative(t); },
                    },
                    kind);
}

Vector3 Curve::second_derivative(double t) const {
  return std::visit(
      Overloaded{
          [&](const Line<Point3>&) { return Vector3{}; },
          [&](const BsplineCurve<Point3>& c) { return c.derivative_of_order(2, t); },
          [&](const NurbsCurve<Vector4>& c) {
            // The callback stores the homogeneous derivatives by order, so the array needs exactly
            // one slot for each of the orders 0, 1 and 2 requested.
            Vector4 a[3];
            c.non_rationalized().for_each_derivative(
                2, t, [&](std::size_t k, const Vector4& value) { a[k] = value; });
            const Vector4& a0 = a[0];
            const Vector4& a1 = a[1];
            const Vector4& a2 = a[2];
            const double w = a0.w, w1 = a1.w, w2 = a2.w;
            // The quotient rule for P = A / w, differentiated twice: A″/w − 2A′w′/w² + A(2w′²/w³ −
            // w″/w²). Check with A = t² and w = t at t = 1, where P = t has no second derivative:
            // 2 − 2·2 + 1·(2 − 0) = 0. The weight at t must not be zero.
            return a2.truncate() / w - a1.truncate() * (2.0 * w1 / (w * w)) +
                   a0.truncate() * (2.0 * w1 * w1 / (w * w * w) - w2 / (w * w));
          },
          [&](const ParameterCurve& c) { return parameter_curve_low_order(c, 2, t); },
          [&](const IntersectionCurve& c) {
            const auto d = c.derivatives(2, t);
            // The record may end before order 2, and reading d[2] would then go past its last
            // entry.
            if (d.max_order() < 2) base::panic("derivative record shorter than the order asked");
            return d[2];
          },
      },
      kind);
}

// Order 0 returns the point as a vector for the line, parameter and intersection kinds, which
// treat it apart from the true derivatives.
Vector3 Curve::nth_derivative(std::size_t n, double t) const {
  return std::visit(
      Overloaded{
          [&](const Line<Point3>& l) {
            if (n == 0) return evaluate(t).to_vec();
            return n == 1 ? l.p1 - l.p0 : Vector3{};
          },
          [&](const BsplineCurve<Point3>& c) { return c.derivative_of_order(n, t); },
          [&](const NurbsCurve<Vector4>& c) {
            const auto h = spline_derivatives(c.non_rationalized(), n, t);
            // The whole record is built although one entry is returned, because the rational form
            // of order n uses the lower orders.
            return core::rational_curve_derivatives(h)[n];
          },
          [&](const ParameterCurve& c) { return parameter_curve_nth(c, n, t); },
          [&](const IntersectionCurve& c) {
            if (n == 0) return c.evaluate(t).to_vec();
            if (n == 1) return c.derivative(t);
            const auto d = c.derivatives(n, t);
            if (d.max_order() < n) base::panic("derivative record shorter than the order asked");
            return d[n];
          },
      },
      kind);
}

// Gives the orders 0 … n in one record, which saves evaluating each order on its own. For
// parameter and intersection curves, check max_order() before reading entry n, as the record can
// be shorter.
core::CurveDerivatives<Vector3> Curve::derivatives(std::size_t n, double t) const {
  return std::visit(
      Overloaded{
          [&](const Line<Point3>& l) {
            if (n > kMaxOrder) core::derivatives_detail::panic_too_long_iterator();
            core::CurveDerivatives<Vector3> out(n);
            out[0] = (l.p0 + (l.p1 - l.p0) * t).to_vec();
            if (n >= 1) out[1] = l.p1 - l.p0;
            return out;
          },
          [&](const BsplineCurve<Point3>& c) { return spline_derivatives(c, n, t); },
          [&](const NurbsCurve<Vector4>& c) {
            return core::rational_curve_derivatives(spline_derivatives(c.non_rationalized(), n, t));
          },
          [&](const ParameterCurve& c) { return parameter_curve_derivatives(c, n, t); },
          [&](const IntersectionCurve& c) { return c.derivatives(n, t); },
      },
      kind);
}

ParameterBounds Curve::parameter_bounds() const {
  const auto closed = [](std::pair<double, double> r) {
    return ParameterBounds{ParameterBound::included(r.first), ParameterBound::included(r.second)};
  };
  return std::visit(Overloaded{
                        [&](const Line<Point3>&) { return closed({0.0, 1.0}); },
                        [&](const BsplineCurve<Point3>& c) { return closed(bspline_range(c)); },
                        [&](const NurbsCurve<Vector4>& c) { return closed(nurbs_range(c)); },
                        [&](const ParameterCurve& c) { return closed(c.curve.parameter_range()); },
                        [&](const IntersectionCurve& c) {
                          // An intersection curve is parametrised by its leader, so it takes over
                          // the bounds of the innermost one.
                          return innermost_leader(*c.leader).parameter_bounds();
                        },
                    },
                    kind);
}

std::pair<double, double> Curve::parameter_range() const {
  const auto [start, end] = parameter_bounds();
  // Both ends must be bounded before either value is read, since the result is a plain pair of
  // numbers. start_point and end_point test just their own end, so a curve open on one side could
  // still give the other end's point.
  if (!start.is_bounded() || !end.is_bounded()) panic_unbounded();
  return {start.value, end.value};
}

Point3 Curve::start_point() const {
  const ParameterBound start = parameter_bounds().first;
  if (!start.is_bounded()) panic_unbounded();
  return evaluate(start.value);
}

Point3 Curve::end_point() const {
  const ParameterBound end = parameter_bounds().second;
  if (!end.is_bounded()) panic_unbounded();
  return evaluate(end.value);
}

// Lines, B-splines and rational curves convert exactly and keep their parameter range. A parameter
// curve is sampled into a polyline, so its result is an approximation. An intersection curve
// yields the form of its innermost leader, not the points that evaluate() searches for.
NurbsCurve<Vector4> Curve::to_nurbs_curve() const {
  const auto with_unit_weights = [](const KnotVec& knots, const std::vector<Point3>& points) {
    std::vector<Vector4> homogeneous;
    homogeneous.reserve(points.size());
    for (const Point3& p : points) homogeneous.push_back(core::to_homogeneous(p));
    // The knots and points must already match, with as many knots as points plus degree plus one.
    // For the line below that is 2 + 1 + 1 = 4 knots.
    return NurbsCurve<Vector4>::new_unchecked(knots, std::move(homogeneous));
  };
  return std::visit(
      Overloaded{
          [&](const Line<Point3>& l) {
            return with_unit_weights(KnotVec::bezier_knots(1), {l.p0, l.p1});
          },
          [&](const BsplineCurve<Point3>& c) {
            return with_unit_weights(c.knot_vec(), c.control_points());
          },
          [&](const NurbsCurve<Vector4>& c) { return c; },
          [&](const ParameterCurve& c) {
            // A plane curve's range is always closed.
            const auto [t0, t1] = c.curve.parameter_range();
            std::vector<Point3> points;
            // The knots become 0, then 0/16 … 16/16, then 1: 19 knots for 17 points, so the degree
            // is 19 − 17 − 1 = 1. The doubled end knots make the curve start at the first sample
            // and end at the last.
            std::vector<double> knots{0.0};
            for (int i = 0; i <= 16; ++i) {
              // Equal steps of a sixteenth of the range: on (2, 6), i = 4 samples t = 4·4·0.0625 +
              // 2 = 3. The matching knot is 4/16 = 0.25, so the new curve runs over (0, 1)
              // whatever t0 and t1 are, and a caller has to map t to (t − t0) / (t1 − t0).
              const Point2 uv = c.curve.evaluate(static_cast<double>(i) * (t1 - t0) * 0.0625 + t0);
              points.push_back(c.surface->evaluate(uv.x, uv.y));
              knots.push_back(static_cast<double>(i) / 16.0);
            }
            knots.push_back(1.0);
            const BsplineCurve<Point3> polyline(KnotVec::from_vec(std::move(knots)),
                                                std::move(points));
            return with_unit_weights(polyline.knot_vec(), polyline.control_points());
          },
          [&](const IntersectionCurve& c) { return innermost_leader(*c.leader).to_nurbs_curve(); },
      },
      kind);
}

}  // namespace vantorel::kernel::geometry
