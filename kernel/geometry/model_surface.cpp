// Model surfaces: points, partial derivatives, derivative tables, ranges.
//
// Notation: (m, n) are derivative orders in (u, v); (a, b) the same orders as
// a placed entity sees them (exchanged when the Processor's orientation is
// false), over the entity's own parameters: (t, θ) for a revolution, (θ, φ)
// for a sphere, (φ, ψ) for a torus. sin⁽ᵏ⁾ and cos⁽ᵏ⁾ are the k-th
// derivatives of sine and cosine, cycling with period 4. For a rational
// surface A is the homogeneous value (x·w, y·w, z·w, w), A_u … its partial
// derivatives and w, w_u … their weight components.
//
// An entity derivative of order (a, b) ≠ (0, 0) is a vector and maps by the
// linear part of the placement; only the point (0, 0) maps homogeneously.
#include "kernel/geometry/model_surface.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/rational_derivatives.hpp"

namespace vantorel::kernel::geometry {

using core::Matrix3;

namespace {

using core::Overloaded;

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

double sin_derivative(std::size_t k, double x) {
  switch (k % 4) {
    case 0: return std::sin(x);
    case 1: return std::cos(x);
    case 2: return -std::sin(x);
    default: return -std::cos(x);
  }
}

double cos_derivative(std::size_t k, double x) {
  switch (k % 4) {
    case 0: return std::cos(x);
    case 1: return -std::sin(x);
    case 2: return -std::cos(x);
    default: return std::sin(x);
  }
}

// [k]×: the matrix of x ↦ k × x.
Matrix3 cross_matrix(const Vector3& k) {
  return Matrix3::from_cols({0.0, k.z, -k.y}, {-k.z, 0.0, k.x}, {k.y, -k.x, 0.0});
}

// k kᵀ.
Matrix3 outer(const Vector3& k) { return Matrix3::from_cols(k * k.x, k * k.y, k * k.z); }

// ---- placed entities: the derivative of order (a, b) ≠ (0, 0), and the point

// Which curve derivative the revolution takes for orders 1 and 2 in t: the
// five first and second partial derivatives use the curve's own first and
// second derivative, the general partial derivative and the table its n-th.
enum class CurveOrders { FirstAndSecond, Nth };

Vector3 curve_derivative(const Curve& curve, std::size_t a, double t, CurveOrders orders) {
  if (orders == CurveOrders::FirstAndSecond) {
    if (a == 1) return curve.derivative(t);
    if (a == 2) return curve.second_derivative(t);
  }
  return curve.nth_derivative(a, t);
}

Vector3 entity_derivative(const RevolutionSurface& e, std::size_t a, std::size_t b, double t,
                          double theta, CurveOrders orders) {
  const Vector3 d = a == 0 ? e.curve.evaluate(t) - e.revolution.origin
                           : curve_derivative(e.curve, a, t, orders);
  return rotation_matrix_derivative(e.revolution.axis, theta, b) * d;
}

Point3 entity_point(const RevolutionSurface& e, double t, double theta) {
  const Vector3 d = e.curve.evaluate(t) - e.revolution.origin;
  return e.revolution.origin + rotation_matrix(e.revolution.axis, theta) * d;
}

Vector3 entity_derivative(const Sphere& e, std::size_t a, std::size_t b, double theta,
                          double phi) {
  const double s = sin_derivative(a, theta);
  const double z = b == 0 ? cos_derivative(a, theta) : 0.0;
  return Vector3(s * cos_derivative(b, phi), s * sin_derivative(b, phi), z) * e.radius;
}

Point3 entity_point(const Sphere& e, double theta, double phi) {
  const double s = std::sin(theta);
  return e.center + Vector3(s * std::cos(phi), s * std::sin(phi), std::cos(theta)) * e.radius;
}

Vector3 entity_derivative(const Torus& e, std::size_t a, std::size_t b, double phi,
                          double psi) {
  const double rho = (b == 0 ? e.large_radius : 0.0) + e.small_radius * cos_derivative(b, psi);
  const double z = a == 0 ? e.small_radius * sin_derivative(b, psi) : 0.0;
  return {rho * cos_derivative(a, phi), rho * sin_derivative(a, phi), z};
}

Point3 entity_point(const Torus& e, double phi, double psi) {
  const double rho = e.large_radius + e.small_radius * std::cos(psi);
  return e.center +
         Vector3(rho * std::cos(phi), rho * std::sin(phi), e.small_radius * std::sin(psi));
}

template <class Entity>
Point3 placed_point(const Processor<Entity>& s, double u, double v) {
  const auto [p0, p1] = s.entity_parameters(u, v);
  return place_point(s.transform, entity_point(s.entity, p0, p1));
}

// (m, n) ≠ (0, 0).
template <class Entity, class... Extra>
Vector3 placed_derivative(const Processor<Entity>& s, std::size_t m, std::size_t n, double u,
                          double v, Extra... extra) {
  const auto [p0, p1] = s.entity_parameters(u, v);
  const auto [a, b] = s.entity_orders(m, n);
  return place_vector(s.transform, entity_derivative(s.entity, a, b, p0, p1, extra...));
}

// ---- rational surfaces

struct Homogeneous {
  Vector3 a;  // the leading components
  double w;
};

// The homogeneous entries (m, n), m + n ≤ order, of a rational surface from
// one basis table per direction: h[m·(order + 1) + n].
template <std::size_t N>
void homogeneous_table(const NurbsSurface& s, std::size_t order, double u, double v,
                       std::array<Homogeneous, N>& h) {
  std::array<Vector4, N> a{};
  unwrap_or_panic(s.non_rationalized().try_evaluate_derivatives(order, u, v, a));
  for (std::size_t i = 0; i < N; ++i) h[i] = {a[i].truncate(), a[i].w};
}

// S_u (along = 0) or S_v (along = 1): (w·A_u − w_u·A) / w². The point and
// the one derivative are the order-1 table's entries without the other.
Vector3 nurbs_first(const NurbsSurface& s, int along, double u, double v) {
  Vector4 a, d;
  unwrap_or_panic(s.non_rationalized().try_evaluate_point_and_first(
      static_cast<std::size_t>(along), u, v, a, d));
  const Homogeneous h{a.truncate(), a.w};
  const Homogeneous hd{d.truncate(), d.w};
  return (hd.a * h.w - h.a * hd.w) / (h.w * h.w);
}

// S_uu (along = 0) or S_vv (along = 1).
Vector3 nurbs_pure_second(const NurbsSurface& s, int along, double u, double v) {
  std::array<Homogeneous, 9> t;
  homogeneous_table(s, 2, u, v, t);
  const Homogeneous& h = t[0];
  const Homogeneous& d1 = along == 0 ? t[3] : t[1];
  const Homogeneous& d2 = along == 0 ? t[6] : t[2];
  const double w = h.w;
  return d2.a / w - d1.a * (2.0 * d1.w / (w * w)) +
         h.a * (2.0 * d1.w * d1.w / (w * w * w) - d2.w / (w * w));
}

Vector3 nurbs_mixed_second(const NurbsSurface& s, double u, double v) {
  std::array<Homogeneous, 9> t;
  homogeneous_table(s, 2, u, v, t);
  const Homogeneous& h = t[0];
  const Homogeneous& hv = t[1];
  const Homogeneous& hu = t[3];
  const Homogeneous& huv = t[4];
  const double w = h.w;
  return huv.a / w - hu.a * (hv.w / (w * w)) - hv.a * (hu.w / (w * w)) +
         h.a * (2.0 * hu.w * hv.w / (w * w * w) - huv.w / (w * w));
}

// Row k of Pascal's triangle, exact for k ≤ 31.
std::array<std::uint64_t, core::kMaxDerivativeOrders> binomial_row(std::size_t k) {
  std::array<std::uint64_t, core::kMaxDerivativeOrders> row{};
  row[0] = 1;
  for (std::size_t i = 1; i <= k; ++i) row[i] = row[i - 1] * (k - i + 1) / i;
  return row;
}

// Entries (m, n), m + n ≤ order, of a rational surface: the Leibniz rule
// A = w·S solved for S(k, l), row by row so that every lower entry exists.
core::SurfaceDerivatives<Vector3> nurbs_table(const NurbsSurface& s, std::size_t order, double u,
                                              double v) {
  core::SurfaceDerivatives<Vector3> out(order);
  const std::size_t size = order + 1;
  // Orders up to 3 (the searches' usual requests) stay on the stack.
  constexpr std::size_t kSmall = 16;
  std::array<Vector4, kSmall> small_table{};
  std::array<Homogeneous, kSmall> small_a{};
  std::vector<Vector4> large_table;
  std::vector<Homogeneous> large_a;
  std::span<Vector4> table(small_table);
  std::span<Homogeneous> a(small_a);
  if (size * size > kSmall) {
    large_table.resize(size * size);
    large_a.resize(size * size);
    table = large_table;
    a = large_a;
  }
  unwrap_or_panic(s.non_rationalized().try_evaluate_derivatives(order, u, v, table));
  for (std::size_t i = 0; i < size * size; ++i) a[i] = {table[i].truncate(), table[i].w};
  const auto at = [&](std::size_t m, std::size_t n) -> const Homogeneous& {
    return a[m * size + n];
  };
  for (std::size_t k = 0; k <= order; ++k) {
    const auto bk = binomial_row(k);
    for (std::size_t l = 0; k + l <= order; ++l) {
      const auto bl = binomial_row(l);
      Vector3 x = at(k, l).a;
      for (std::size_t i = 1; i <= k; ++i)
        x -= out(k - i, l) * (static_cast<double>(bk[i]) * at(i, 0).w);
      for (std::size_t j = 1; j <= l; ++j)
        x -= out(k, l - j) * (static_cast<double>(bl[j]) * at(0, j).w);
      for (std::size_t i = 1; i <= k; ++i)
        for (std::size_t j = 1; j <= l; ++j)
          x -= out(k - i, l - j) *
               (static_cast<double>(bk[i]) * static_cast<double>(bl[j]) * at(i, j).w);
      out(k, l) = x / at(0, 0).w;
    }
  }
  return out;
}

// ---- ranges

// (knot[p], knot[count]) with p = knots − count − 1: the interval on which
// the basis functions of a direction with `count` control points sum to one.
ParameterBounds knot_range(const KnotVec& knots, std::size_t count) {
  if (count == 0 || knots.len() < count + 1)
    base::panic("a B-spline surface needs control points and more knots than points in each "
                "direction");
  const std::size_t degree = knots.len() - count - 1;
  return {ParameterBound::included(knots[degree]), ParameterBound::included(knots[count])};
}

template <class Spline>
SurfaceParameterBounds spline_range(const Spline& s) {
  return {knot_range(s.u_knot_vec(), s.n_u()), knot_range(s.v_knot_vec(), s.n_v())};
}

SurfaceParameterBounds oriented(bool orientation, ParameterBounds first, ParameterBounds second) {
  return orientation ? SurfaceParameterBounds{first, second}
                     : SurfaceParameterBounds{second, first};
}

const ParameterBounds kUnitInterval{ParameterBound::included(0.0), ParameterBound::included(1.0)};
const ParameterBounds kFullTurn{ParameterBound::included(0.0), ParameterBound::excluded(kTwoPi)};

// The five first and second partial derivatives share one dispatch.
Vector3 low_order(const Surface& surface, std::size_t m, std::size_t n, double u, double v) {
  return std::visit(
      Overloaded{
          [&](const Plane& p) {
            if (m == 1 && n == 0) return p.p - p.o;
            if (m == 0 && n == 1) return p.q - p.o;
            return Vector3{};
          },
          [&](const BsplineSurface<Point3>& s) { return s.evaluate_derivative(m, n, u, v); },
          [&](const NurbsSurface& s) {
            if (m + n == 1) return nurbs_first(s, m == 1 ? 0 : 1, u, v);
            if (m == 1 && n == 1) return nurbs_mixed_second(s, u, v);
            return nurbs_pure_second(s, m == 2 ? 0 : 1, u, v);
          },
          [&](const RevolutedCurve& s) {
            return placed_derivative(s, m, n, u, v, CurveOrders::FirstAndSecond);
          },
          [&](const TsplineSurface& s) { return s.evaluate_derivative(m, n, u, v); },
          [&](const SphericalSurface& s) { return placed_derivative(s, m, n, u, v); },
          [&](const ToroidalSurface& s) { return placed_derivative(s, m, n, u, v); },
      },
      surface.kind);
}

}  // namespace

// ===================================================================== rotations

Matrix3 rotation_matrix(const Vector3& axis, double angle) {
  return rotation_matrix_derivative(axis, angle, 0);
}

Matrix3 rotation_matrix_angle_derivative(const Vector3& axis, double angle) {
  const double s = std::sin(angle), c = std::cos(angle);
  const double x = axis.x, y = axis.y, z = axis.z;
  const Vector3 r0(s * x * x - s, s * x * y - c * z, s * x * z + c * y);
  const Vector3 r1(s * x * y + c * z, s * y * y - s, s * y * z - c * x);
  const Vector3 r2(s * x * z - c * y, s * y * z + c * x, s * z * z - s);
  return Matrix3::from_cols(r0, r1, r2).transpose();
}

Matrix3 rotation_matrix_derivative(const Vector3& axis, double angle, std::size_t order) {
  if (order == 1) return rotation_matrix_angle_derivative(axis, angle);
  const double c = cos_derivative(order, angle);
  const double s = sin_derivative(order, angle);
  const double delta = order == 0 ? 1.0 : 0.0;
  return Matrix3::identity() * c + cross_matrix(axis) * s + outer(axis) * (delta - c);
}

// ======================================================================= Surface

Point3 Surface::evaluate(double u, double v) const {
  return std::visit(
      Overloaded{
          [&](const Plane& p) { return p.o + (p.p - p.o) * u + (p.q - p.o) * v; },
          [&](const BsplineSurface<Point3>& s) { return s.evaluate(u, v); },
          [&](const NurbsSurface& s) { return s.evaluate(u, v); },
          [&](const RevolutedCurve& s) { return placed_point(s, u, v); },
          [&](const TsplineSurface& s) { return s.evaluate(u, v); },
          [&](const SphericalSurface& s) { return placed_point(s, u, v); },
          [&](const ToroidalSurface& s) { return placed_point(s, u, v); },
      },
      kind);
}

Vector3 Surface::u_derivative(double u, double v) const { return low_order(*this, 1, 0, u, v); }
Vector3 Surface::v_derivative(double u, double v) const { return low_order(*this, 0, 1, u, v); }
Vector3 Surface::uu_derivative(double u, double v) const { return low_order(*this, 2, 0, u, v); }
Vector3 Surface::uv_derivative(double u, double v) const { return low_order(*this, 1, 1, u, v); }
Vector3 Surface::vv_derivative(double u, double v) const { return low_order(*this, 0, 2, u, v); }

Vector3 Surface::partial_derivative(std::size_t m, std::size_t n, double u, double v) const {
  if (m == 0 && n == 0) return evaluate(u, v).to_vec();
  return std::visit(
      Overloaded{
          [&](const Plane& p) {
            if (m == 1 && n == 0) return p.p - p.o;
            if (m == 0 && n == 1) return p.q - p.o;
            return Vector3{};
          },
          [&](const BsplineSurface<Point3>& s) { return s.evaluate_derivative(m, n, u, v); },
          [&](const NurbsSurface& s) { return nurbs_surface_derivative_mn(s, m, n, u, v); },
          [&](const RevolutedCurve& s) {
            return placed_derivative(s, m, n, u, v, CurveOrders::Nth);
          },
          [&](const TsplineSurface& s) { return s.partial_derivative(m, n, u, v); },
          [&](const SphericalSurface& s) { return placed_derivative(s, m, n, u, v); },
          [&](const ToroidalSurface& s) { return placed_derivative(s, m, n, u, v); },
      },
      kind);
}

core::SurfaceDerivatives<Vector3> Surface::derivatives(std::size_t order, double u,
                                                       double v) const {
  if (const auto* s = std::get_if<NurbsSurface>(&kind)) return nurbs_table(*s, order, u, v);
  core::SurfaceDerivatives<Vector3> out(order);
  if (const auto* p = std::get_if<Plane>(&kind)) {
    out(0, 0) = evaluate(u, v).to_vec();
    if (order >= 1) {
      out(1, 0) = p->p - p->o;
      out(0, 1) = p->q - p->o;
    }
    return out;
  }
  if (const auto* b = std::get_if<BsplineSurface<Point3>>(&kind)) {
    // One basis table per direction serves every entry.
    const std::size_t size = order + 1;
    std::array<Vector3, 16> small{};
    std::vector<Vector3> large;
    std::span<Vector3> table(small);
    if (size * size > small.size()) {
      large.resize(size * size);
      table = large;
    }
    unwrap_or_panic(b->try_evaluate_derivatives(order, u, v, table));
    for (std::size_t m = 0; m <= order; ++m)
      for (std::size_t n = 0; m + n <= order; ++n) out(m, n) = table[m * size + n];
    return out;
  }
  for (std::size_t m = 0; m <= order; ++m)
    for (std::size_t n = 0; m + n <= order; ++n) out(m, n) = partial_derivative(m, n, u, v);
  return out;
}

SurfaceParameterBounds Surface::parameter_range() const {
  return std::visit(
      Overloaded{
          [](const Plane&) { return SurfaceParameterBounds{kUnitInterval, kUnitInterval}; },
          [](const BsplineSurface<Point3>& s) { return spline_range(s); },
          [](const NurbsSurface& s) { return spline_range(s); },
          [](const RevolutedCurve& s) {
            return oriented(s.orientation, s.entity.curve.parameter_bounds(), kFullTurn);
          },
          [](const TsplineSurface&) { return SurfaceParameterBounds{kUnitInterval, kUnitInterval}; },
          [](const SphericalSurface& s) {
            const ParameterBounds polar{ParameterBound::included(0.0), ParameterBound::included(kPi)};
            return oriented(s.orientation, polar, kFullTurn);
          },
          [](const ToroidalSurface&) { return SurfaceParameterBounds{kFullTurn, kFullTurn}; },
      },
      kind);
}

bool is_spline_surface(const Surface& s) {
  return std::holds_alternative<BsplineSurface<Point3>>(s.kind) || std::holds_alternative<NurbsSurface>(s.kind) ||
         std::holds_alternative<TsplineSurface>(s.kind);
}

}  // namespace vantorel::kernel::geometry
