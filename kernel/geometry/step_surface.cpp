// Imported surfaces: points, partial derivatives of every order and
// parameter ranges.
//
// Notation: (a, b) are a placed kind's native parameters ((u, v), or (v, u)
// with orientation false); N(a, b) its native point and N_(p,q) its native
// partial derivative of order p in a and q in b. Rot(θ) is the right-handed
// rotation about the unit axis ω:
//   Rot(θ)·x = cos θ·x + sin θ·(ω × x) + (1 − cos θ)·(ω·x)·ω,
// and for k ≥ 1 Rot⁽ᵏ⁾(θ)·x = cos⁽ᵏ⁾θ·x + sin⁽ᵏ⁾θ·(ω × x) − cos⁽ᵏ⁾θ·(ω·x)·ω.
// cos⁽ᵏ⁾, sin⁽ᵏ⁾ follow the cycle of unit_conic_derivative(Ellipse, k, ·).
// Native derivatives of order (p, q) ≠ (0, 0):
//   sphere     radius·(−1)^q·(cos⁽ᵖ⁾a·sin⁽ᑫ⁾θ, sin⁽ᵖ⁾a·sin⁽ᑫ⁾θ, [p = 0]·cos⁽ᑫ⁾θ),
//              θ = π/2 − b (the colatitude)
//   cylinder   Rot⁽ᑫ⁾(b)·L_p, L_0 = p0 + a·(p1 − p0) − origin, L_1 = p1 − p0,
//   and cone   L_p = 0 beyond
//   torus      ([q = 0]·R + r·cos⁽ᑫ⁾b)·(cos⁽ᵖ⁾a, sin⁽ᵖ⁾a, 0) + [p = 0]·(0, 0, r·sin⁽ᑫ⁾b)
//   revolution Rot⁽ᑫ⁾(b)·C_p, C_0 = C(a) − origin, C_p the curve's derivatives
// Placed derivatives go through the matrix's linear part only; the placed
// order (i in u, j in v) is the native order (j, i) when orientation is false.
#include <array>
#include <numbers>
#include <span>

#include "kernel/geometry/rational_derivatives.hpp"
#include "kernel/geometry/step_geometry_impl.hpp"

namespace vantorel::kernel::geometry::step_geometry {

using detail::Overloaded;

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kQuarterTurn = std::numbers::pi / 2.0;

// How a revolution or extrusion takes its curve's derivatives: the first and
// second partials from the curve's own first and second derivative, every
// other order from derivative_n (both give the same values).
enum class CurveOrders : std::uint8_t { FirstAndSecond, Any };

// Expects p ≥ 1. The callers handle order 0 themselves, because there they need the curve's point
// and not a derivative.
Vector3 curve_derivative(const Curve& curve, std::size_t p, double a, CurveOrders orders) {
  if (orders == CurveOrders::FirstAndSecond) {
    if (p == 1) return curve.derivative(a);
    if (p == 2) return curve.second_derivative(a);
  }
  return curve.derivative_n(p, a);
}

// The axis must have unit length, and x is a vector from a point on the axis. With the axis along
// z, angle 0, k = 1 and x = (1, 0, 0), cs is (0, 1), so the result is the cross product (0, 1, 0),
// the direction in which x starts to turn.
Vector3 rotation_derivative(const Vector3& axis, double angle, std::size_t k, const Vector3& x) {
  const Vector2 cs = unit_conic_derivative(UnitConic::Ellipse, k, angle);
  // The constant 1 belongs to order 0 only, as it vanishes on differentiation. It makes the part
  // of x along the axis stay put at k = 0, while for k ≥ 1 the two cosine terms cancel along the
  // axis and that part gives zero.
  const double along = (k == 0 ? 1.0 - cs.x : -cs.x) * dot(axis, x);
  return x * cs.x + cross(axis, x) * cs.y + axis * along;
}

// ---- native points

Point3 native_point(const Sphere& s, double a, double b) {
  // b is a latitude, so b = 0 gives θ = π/2 and a point on the equator, and b = π/2 gives θ = 0
  // and the pole at center + (0, 0, radius).
  const double theta = kQuarterTurn - b;
  const double sin_theta = std::sin(theta);
  return s.center +
         Vector3(std::cos(a) * sin_theta, std::sin(a) * sin_theta, std::cos(theta)) * s.radius;
}

// The rotation leaves the zero vector fixed, so the point is first measured from the origin on the
// axis, then turned, and the origin is added back at the end.
Point3 native_point(const RevolvedLine& r, double a, double b) {
  const Vector3 l0 = (r.line.p0 + (r.line.p1 - r.line.p0) * a) - r.origin;
  return r.origin + rotation_derivative(r.axis, b, 0, l0);
}

// a runs round the z direction through the center and b round the tube: b = 0 gives the outer ring
// at R + r, b = π the inner one at R − r.
Point3 native_point(const Torus& t, double a, double b) {
  const double ring = t.large_radius + t.small_radius * std::cos(b);
  return t.center + Vector3(ring * std::cos(a), ring * std::sin(a), t.small_radius * std::sin(b));
}

Point3 native_point(const RevolvedCurve& r, double a, double b) {
  return r.origin + rotation_derivative(r.axis, b, 0, r.curve.evaluate(a) - r.origin);
}

// ---- native derivatives, (p, q) ≠ (0, 0)

Vector3 native_derivative(const Sphere& s, std::size_t p, std::size_t q, double a, double b,
                          CurveOrders) {
  const Vector2 lon = unit_conic_derivative(UnitConic::Ellipse, p, a);
  const Vector2 col = unit_conic_derivative(UnitConic::Ellipse, q, kQuarterTurn - b);
  // θ falls as b grows, so each differentiation in b brings a factor −1. For p = 0, q = 1 at a = b
  // = 0, col is (−1, 0) and the sign −1, which gives (0, 0, radius): a step in latitude from the
  // equator points up.
  const double sign = q % 2 == 0 ? 1.0 : -1.0;
  // Height does not depend on the longitude, so the z component exists only while p is 0.
  return Vector3(lon.x * col.y, lon.y * col.y, p == 0 ? col.x : 0.0) * (s.radius * sign);
}

Vector3 native_derivative(const RevolvedLine& r, std::size_t p, std::size_t q, double a,
                          double b, CurveOrders) {
  // The segment is linear in a, so l stays zero from p = 2 on and the rotation of it is zero as
  // well. At p = q = 0 the result would be an offset without the origin added, which is why the
  // caller must keep that order away.
  Vector3 l = Vector3::zero();
  if (p == 0) {
    l = (r.line.p0 + (r.line.p1 - r.line.p0) * a) - r.origin;
  } else if (p == 1) {
    l = r.line.p1 - r.line.p0;
  }
  return rotation_derivative(r.axis, b, q, l);
}

Vector3 native_derivative(const Torus& t, std::size_t p, std::size_t q, double a, double b,
                          CurveOrders) {
  const Vector2 around = unit_conic_derivative(UnitConic::Ellipse, p, a);
  const Vector2 tube = unit_conic_derivative(UnitConic::Ellipse, q, b);
  // The large radius is constant in b and drops out once q ≥ 1. At a = b = 0 with p = 0, q = 1,
  // tube is (0, 1), so ring is 0 and the derivative is (0, 0, r), along the tube.
  const double ring = (q == 0 ? t.large_radius : 0.0) + t.small_radius * tube.x;
  Vector3 d(ring * around.x, ring * around.y, 0.0);
  // The height r·sin b is free of a, so any derivative in a removes it.
  if (p == 0) d += Vector3(0.0, 0.0, t.small_radius * tube.y);
  return d;
}

Vector3 native_derivative(const RevolvedCurve& r, std::size_t p, std::size_t q, double a,
                          double b, CurveOrders orders) {
  // The origin is subtracted at order 0 only; being constant, it leaves the curve's higher
  // derivatives untouched.
  const Vector3 c = p == 0 ? r.curve.evaluate(a) - r.origin : curve_derivative(r.curve, p, a, orders);
  return rotation_derivative(r.axis, b, q, c);
}

// ---- placed kinds

template <class Entity>
Point3 placed_point(const Processor<Entity>& s, double u, double v) {
  // entity_parameters turns (u, v) into the entity's own order, so the native functions need not
  // know about the orientation.
  const auto [a, b] = s.entity_parameters(u, v);
  return place_point(s.transform, native_point(s.entity, a, b));
}

template <class Entity>
Vector3 placed_derivative(const Processor<Entity>& s, std::size_t m, std::size_t n, double u,
                          double v, CurveOrders orders) {
  // A point needs the translation of the transform as well, so order (0, 0) goes through
  // placed_point, and the native derivatives never see it.
  if (m == 0 && n == 0) return placed_point(s, u, v).to_vec();
  const auto [a, b] = s.entity_parameters(u, v);
  // The orders must be exchanged together with the parameters. With orientation false, the u
  // derivative (1, 0) becomes native order (0, 1), taken at a = v, b = u; exchanging one pair
  // alone would differentiate in the wrong direction.
  const auto [p, q] = s.entity_orders(m, n);
  return place_vector(s.transform, native_derivative(s.entity, p, q, a, b, orders));
}

// ---- unplaced kinds

Vector3 plane_derivative(const Plane& s, std::size_t m, std::size_t n, double u, double v) {
  // The map is affine in u and v, so the two first partials are constant and the mixed and higher
  // ones are zero.
  if (m == 0 && n == 0) return (s.o + (s.p - s.o) * u + (s.q - s.o) * v).to_vec();
  if (m == 1 && n == 0) return s.p - s.o;
  if (m == 0 && n == 1) return s.q - s.o;
  return Vector3::zero();
}

Vector3 extrusion_derivative(const ExtrusionSurface& s, std::size_t m, std::size_t n, double u,
                             double v, CurveOrders orders) {
  if (m == 0 && n == 0) return (s.curve.evaluate(u) + s.direction * v).to_vec();
  // The order of the tests matters: (0, 0) has already returned, so m is at least 1 here, as
  // curve_derivative expects.
  if (n == 0) return curve_derivative(s.curve, m, u, orders);
  // v enters only through direction·v, so the first partial in v is the direction itself, and
  // whatever mixes u with v or goes beyond order 1 in v is zero.
  if (m == 0 && n == 1) return s.direction;
  return Vector3::zero();
}

Vector3 elementary_derivative(const ElementarySurface& s, std::size_t m, std::size_t n, double u,
                              double v) {
  constexpr CurveOrders kNone = CurveOrders::Any;  // no curve involved
  return std::visit(
      Overloaded{
          [&](const Plane& k) { return plane_derivative(k, m, n, u, v); },
          [&](const SphereSurface& k) { return placed_derivative(k, m, n, u, v, kNone); },
          [&](const CylinderSurface& k) {
            // Cylinder and cone both run as a revolved segment; they differ in the segment's
            // position relative to the axis, not in the formula.
            return placed_derivative<RevolvedLine>(k, m, n, u, v, kNone);
          },
          [&](const TorusSurface& k) { return placed_derivative(k, m, n, u, v, kNone); },
          [&](const ConeSurface& k) {
            return placed_derivative<RevolvedLine>(k, m, n, u, v, kNone);
          },
      },
      s.kind);
}

// `orders` matters only for the kinds that sweep a curve; both of them pass it down to
// curve_derivative.
Vector3 swept_derivative(const SweptSurface& s, std::size_t m, std::size_t n, double u, double v,
                         CurveOrders orders) {
  return std::visit(
      Overloaded{
          [&](const ExtrusionSurface& k) { return extrusion_derivative(k, m, n, u, v, orders); },
          [&](const RevolutionSurface& k) { return placed_derivative(k, m, n, u, v, orders); },
      },
      s.kind);
}

// ---- rational kind: closed forms of orders 1 and 2

Vector3 nurbs_low_order(const NurbsSurface& s, std::size_t m, std::size_t n, double u, double v) {
  // Expects m + n to be 1 or 2, as the five named derivatives below send it. Every branch divides
  // by the weight, so it must not be zero at (u, v).
  const Vector4 a00 = s.homogeneous_derivative(0, 0, u, v);
  if (m + n == 1) {
    const Vector4 a = s.homogeneous_derivative(m, n, u, v);
    // The quotient rule on S = A/w: (A′·w − A·w′)/w². With A = 2, w = 2, A′ = 3 and w′ = 1 in one
    // component this is (6 − 2)/4 = 1.
    return (a.truncate() * a00.w - a00.truncate() * a.w) / (a00.w * a00.w);
  }
  if (m == 1 && n == 1) {
    const std::array<Vector4, 2> row0 = {a00, s.homogeneous_derivative(0, 1, u, v)};
    const std::array<Vector4, 2> row1 = {s.homogeneous_derivative(1, 0, u, v),
                                         s.homogeneous_derivative(1, 1, u, v)};
    // Row i holds the orders i in u, and entry j within it the orders j in v. The spans only view
    // row0 and row1, which therefore have to stay alive until the call returns.
    const std::array<std::span<const Vector4>, 2> rows = {std::span<const Vector4>(row0),
                                                          std::span<const Vector4>(row1)};
    return rational_surface_derivative(rows);
  }
  // (2, 0) or (0, 2): the curve rule along one direction.
  const std::size_t du = m == 2 ? 1 : 0, dv = n == 2 ? 1 : 0;
  const std::array<Vector4, 3> ders = {a00, s.homogeneous_derivative(du, dv, u, v),
                                       s.homogeneous_derivative(2 * du, 2 * dv, u, v)};
  return rational_derivative<Vector4>(ders);
}

// Every kind at orders (m, n) with m + n ≤ 2, through the dedicated forms.
Vector3 low_order(const Surface& s, std::size_t m, std::size_t n, double u, double v) {
  return std::visit(
      Overloaded{
          [&](const ElementarySurface& k) { return elementary_derivative(k, m, n, u, v); },
          [&](const SweptSurface& k) {
            // This is the only place that asks for the curve's dedicated derivatives; an
            // extrusion's uu derivative, for instance, comes from second_derivative, while
            // derivative_mn(2, 0) asks derivative_n.
            return swept_derivative(k, m, n, u, v, CurveOrders::FirstAndSecond);
          },
          [&](const BsplineSurface<Point3>& k) { return k.evaluate_derivative(m, n, u, v); },
          [&](const NurbsSurface& k) { return nurbs_low_order(k, m, n, u, v); },
      },
      s.kind);
}

// ---- parameter ranges

ParameterBounds closed(double a, double b) {
  return {ParameterBound::included(a), ParameterBound::included(b)};
}
// The end is excluded because an angle of 2π names the same position as 0.
ParameterBounds whole_turn() { return {ParameterBound::included(0.0), ParameterBound::excluded(kTurn)}; }

// Callers pass the ranges in native order (a, b); with orientation false they change places, in
// step with the parameters in placed_point.
SurfaceParameterBounds oriented(bool orientation, ParameterBounds a, ParameterBounds b) {
  return orientation ? SurfaceParameterBounds{a, b} : SurfaceParameterBounds{b, a};
}

// [knot[p], knot[n]] of one direction with n control points.
ParameterBounds knot_bounds(const KnotVec& knots, std::size_t n) {
  // Outside this interval fewer than p + 1 basis functions are available. A cubic with 4 control
  // points and knots 0, 0, 0, 0, 1, 1, 1, 1 has degree 3, so the range runs from knot[3] = 0 to
  // knot[4] = 1.
  return closed(knots[detail::spline_degree(knots, n)], knots[n]);
}

template <class Grid>
SurfaceParameterBounds spline_bounds(const Grid& s) {
  const std::size_t n_u = s.control_points().size();
  // The outer index of the grid belongs to u and the inner one to v. The first row speaks for all
  // the others, so rows must be equally long and there has to be at least one.
  const std::size_t n_v = base::checked_at(s.control_points(), 0).size();
  return {knot_bounds(s.u_knot_vec(), n_u), knot_bounds(s.v_knot_vec(), n_v)};
}

}  // namespace

// ============================================================ evaluation

Point3 ElementarySurface::evaluate(double u, double v) const {
  return std::visit(
      Overloaded{
          [&](const Plane& k) { return k.o + (k.p - k.o) * u + (k.q - k.o) * v; },
          [&](const SphereSurface& k) { return placed_point(k, u, v); },
          [&](const CylinderSurface& k) { return placed_point<RevolvedLine>(k, u, v); },
          [&](const TorusSurface& k) { return placed_point(k, u, v); },
          [&](const ConeSurface& k) { return placed_point<RevolvedLine>(k, u, v); },
      },
      kind);
}

Point3 SweptSurface::evaluate(double u, double v) const {
  return std::visit(
      Overloaded{
          [&](const ExtrusionSurface& k) { return k.curve.evaluate(u) + k.direction * v; },
          [&](const RevolutionSurface& k) { return placed_point(k, u, v); },
      },
      kind);
}

// The two spline kinds use their order (0, 0) derivative as the point. For the rational kind that
// value is homogeneous, so to_point has to divide by the weight.
Point3 Surface::evaluate(double u, double v) const {
  return std::visit(
      Overloaded{
          [&](const ElementarySurface& k) { return k.evaluate(u, v); },
          [&](const SweptSurface& k) { return k.evaluate(u, v); },
          [&](const BsplineSurface<Point3>& k) {
            return Point3::from_vec(k.evaluate_derivative(0, 0, u, v));
          },
          [&](const NurbsSurface& k) { return core::to_point(k.homogeneous_derivative(0, 0, u, v)); },
      },
      kind);
}

// These five go through low_order, with its closed forms, and not through derivative_mn, which
// uses the general routines even at orders 1 and 2.
Vector3 Surface::u_derivative(double u, double v) const { return low_order(*this, 1, 0, u, v); }
Vector3 Surface::v_derivative(double u, double v) const { return low_order(*this, 0, 1, u, v); }
Vector3 Surface::uu_derivative(double u, double v) const { return low_order(*this, 2, 0, u, v); }
Vector3 Surface::uv_derivative(double u, double v) const { return low_order(*this, 1, 1, u, v); }
Vector3 Surface::vv_derivative(double u, double v) const { return low_order(*this, 0, 2, u, v); }

Vector3 Surface::derivative_mn(std::size_t m, std::size_t n, double u, double v) const {
  // Order (0, 0) is the position written as a vector. Returning early makes it agree exactly with
  // evaluate and spares the general rational routine that case.
  if (m == 0 && n == 0) return evaluate(u, v).to_vec();
  return std::visit(
      Overloaded{
          [&](const ElementarySurface& k) { return elementary_derivative(k, m, n, u, v); },
          [&](const SweptSurface& k) { return swept_derivative(k, m, n, u, v, CurveOrders::Any); },
          [&](const BsplineSurface<Point3>& k) { return k.evaluate_derivative(m, n, u, v); },
          [&](const NurbsSurface& k) { return nurbs_surface_derivative_mn(k, m, n, u, v); },
      },
      kind);
}

// Fills the triangle i + j ≤ n: for n = 2 the six entries (0, 0), (0, 1), (0, 2), (1, 0), (1, 1)
// and (2, 0). Each is computed on its own, so nothing is shared between orders and the cost grows
// faster than the number of entries for kinds whose derivatives get dearer with the order.
core::SurfaceDerivatives<Vector3> Surface::derivatives(std::size_t n, double u, double v) const {
  core::SurfaceDerivatives<Vector3> out(n);
  for (std::size_t i = 0; i <= n; ++i)
    for (std::size_t j = 0; j + i <= n; ++j) out(i, j) = derivative_mn(i, j, u, v);
  return out;
}

// ======================================================== parameter range

SurfaceParameterBounds Surface::parameter_range() const {
  // Ranges are written in native order and turned by oriented() where a kind has an orientation;
  // Plane and extrusion have none and give (u, v) directly.
  const auto elementary = [](const ElementarySurface& e) {
    return std::visit(
        Overloaded{
            [](const Plane&) { return SurfaceParameterBounds{closed(0.0, 1.0), closed(0.0, 1.0)}; },
            [](const SphereSurface& k) {
              // The latitude includes the south pole and excludes the north pole. With orientation
              // false it becomes the range of u, and the longitude that of v.
              const ParameterBounds latitude{ParameterBound::included(-kQuarterTurn),
                                             ParameterBound::excluded(kQuarterTurn)};
              return oriented(k.orientation, whole_turn(), latitude);
            },
            [](const CylinderSurface& k) {
              return oriented(k.orientation, closed(0.0, 1.0), whole_turn());
            },
            [](const TorusSurface& k) { return oriented(k.orientation, whole_turn(), whole_turn()); },
            [](const ConeSurface& k) {
              return oriented(k.orientation, closed(0.0, 1.0), whole_turn());
            },
        },
        e.kind);
  };
  const auto swept = [](const SweptSurface& s) {
    return std::visit(
        Overloaded{
            [](const ExtrusionSurface& k) {
              // The curve's bounds are passed on with their kind, so an excluded or unbounded end
              // stays so in u; code that needs two finite numbers must look at the kind first.
              return SurfaceParameterBounds{k.curve.parameter_bounds(), closed(0.0, 1.0)};
            },
            [](const RevolutionSurface& k) {
              return oriented(k.orientation, k.entity.curve.parameter_bounds(), whole_turn());
            },
        },
        s.kind);
  };
  return std::visit(Overloaded{
                        [&](const ElementarySurface& k) { return elementary(k); },
                        [&](const SweptSurface& k) { return swept(k); },
                        [](const BsplineSurface<Point3>& k) { return spline_bounds(k); },
                        [](const NurbsSurface& k) { return spline_bounds(k); },
                    },
                    kind);
}

}  // namespace vantorel::kernel::geometry::step_geometry
