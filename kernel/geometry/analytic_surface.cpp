// Recognition of analytic surfaces. Notation: S(u, v) the rational surface,
// S_u × S_v its unnormalised normal, w a homogeneous weight, T a sweep
// vector. For revolutions: A the axis origin, a the unit axis, P0 … P4 the
// profile samples, C the centre on the axis, r the radius, K the tolerance
// max(r, 1)·1e-7, L the linear part of a placement.
#include "kernel/geometry/analytic_surface.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/geometry/curve_inversion.hpp"
#include "kernel/geometry/rational_jet_impl.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kSameWeight = 1e-8;
constexpr double kSameVector2 = 1e-8;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// ---- plane

std::optional<Plane> oriented_plane(const NurbsSurface& surface) {
  std::vector<Point3> points;
  std::size_t count = 0;
  for (const auto& row : surface.control_points()) count += row.size();
  points.reserve(count);
  for (const auto& row : surface.control_points())
    for (const Vector4& h : row) {
      if (std::abs(h.w) <= kWeightTolerance) return std::nullopt;
      points.push_back(core::to_point(h));
    }
  const auto plane = Plane::from_points(points);
  if (!plane) return std::nullopt;

  const auto [ur, vr] = surface.parameter_range();
  Vector3 sum;
  for (int k = 0; k < 5; ++k)
    for (int l = 0; l < 5; ++l) {
      const double u = ur.first + (k + 0.5) * (ur.second - ur.first) / 5.0;
      const double v = vr.first + (l + 0.5) * (vr.second - vr.first) / 5.0;
      const auto jet = rational_jet::first_jet(surface, u, v);
      sum += cross(jet.su, jet.sv);
    }
  const Vector3 unit = normalize(cross(plane->p - plane->o, plane->q - plane->o));
  const double x = dot(unit, sum);
  if (x > 0.0) return plane;
  if (x < 0.0) return Plane{plane->o, plane->q, plane->p};
  return std::nullopt;  // normals cancel, or NaN
}

// ---- extrusions

// The sweep vector from h0 to h1, when both weights agree and are usable.
std::optional<Vector3> sweep_vector(const Vector4& h0, const Vector4& h1) {
  if (!(std::abs(h0.w) > kWeightTolerance) || !(std::abs(h1.w - h0.w) <= kSameWeight))
    return std::nullopt;
  return (h1.truncate() - h0.truncate()) / h0.w;
}

// Pairs (first(i), second(i)) for i < n all sweep along one vector T (from
// pair 0): T, or nothing.
template <class First, class Second>
std::optional<Vector3> common_sweep(std::size_t n, First first, Second second) {
  const auto t = sweep_vector(first(0), second(0));
  if (!t) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) {
    const auto ti = sweep_vector(first(i), second(i));
    if (!ti || !(magnitude2(*ti - *t) <= kSameVector2)) return std::nullopt;
  }
  return t;
}

std::pair<double, double> knot_ends(const KnotVec& k) { return {k.front(), k.back()}; }

std::optional<Extrusion> extrusion_along_v(const NurbsSurface& s) {
  const auto& rows = s.control_points();
  if (s.v_knot_vec().len() != 4) return std::nullopt;
  for (const auto& row : rows)
    if (row.size() != 2) return std::nullopt;
  const auto t = common_sweep(
      rows.size(), [&](std::size_t i) { return rows[i][0]; },
      [&](std::size_t i) { return rows[i][1]; });
  if (!t) return std::nullopt;
  std::vector<Vector4> points;
  points.reserve(rows.size());
  for (const auto& row : rows) points.push_back(row[0]);
  return Extrusion{NurbsCurve<Vector4>::new_unchecked(s.u_knot_vec(), std::move(points)),
                   *t,
                   knot_ends(s.u_knot_vec()),
                   knot_ends(s.v_knot_vec()),
                   false,
                   true};
}

std::optional<Extrusion> extrusion_along_u(const NurbsSurface& s) {
  const auto& rows = s.control_points();
  if (rows.size() != 2 || s.u_knot_vec().len() != 4 || rows[1].size() != rows[0].size())
    return std::nullopt;
  const auto t = common_sweep(
      rows[0].size(), [&](std::size_t j) { return rows[0][j]; },
      [&](std::size_t j) { return rows[1][j]; });
  if (!t) return std::nullopt;
  return Extrusion{NurbsCurve<Vector4>::new_unchecked(s.v_knot_vec(), rows[0]),
                   *t,
                   knot_ends(s.v_knot_vec()),
                   knot_ends(s.u_knot_vec()),
                   true,
                   false};
}

// ---- revolved spheres

// The profile at k[p] + f·(k[m] − k[p]) for f = 0, ¼, ½, ¾, 1, as homogeneous
// sums of the basis window; a constant knot range gives the first control
// point (zero without any).
std::optional<std::array<Vector4, 5>> profile_samples(const NurbsCurve<Vector4>& profile) {
  const KnotVec& k = profile.knot_vec();
  const auto& cps = profile.control_points();
  const std::size_t n = k.len(), m = cps.size();
  if (n <= m) return std::nullopt;  // no degree: not a curve
  const std::size_t p = n - m - 1;
  constexpr std::array<double, 5> kFractions = {0.0, 0.25, 0.5, 0.75, 1.0};
  std::array<Vector4, 5> out{};
  for (std::size_t i = 0; i < 5; ++i) {
    if (k[0] == k[n - 1]) {
      out[i] = cps.empty() ? Vector4() : cps[0];
      continue;
    }
    const double t = k[p] + kFractions[i] * (k[m] - k[p]);
    const BasisFunctions b = k.basis_functions(p, 0, t);
    out[i] = weighted_control_point_sum(Vector4(), cps, b.start, b.values());
  }
  return out;
}

}  // namespace

SphericalPatch SphericalPatch::make(std::pair<double, double> u_range,
                                    std::pair<double, double> v_range, const Point3& center,
                                    double radius, const Vector3& axis, const Vector3& reference) {
  return SphericalPatch{u_range, v_range, center, radius, axis, normalize(reference)};
}

std::optional<Plane> nurbs_surface_plane(const NurbsSurface& surface) {
  return oriented_plane(surface);
}

std::optional<AnalyticSurface> analytic_surface_from_nurbs(const NurbsSurface& surface) {
  if (auto plane = oriented_plane(surface)) return AnalyticSurface(*plane);
  if (auto e = extrusion_along_v(surface)) return AnalyticSurface(std::move(*e));
  if (auto e = extrusion_along_u(surface)) return AnalyticSurface(std::move(*e));
  return std::nullopt;
}

std::optional<SphericalPatch> revolved_sphere_patch(const NurbsCurve<Vector4>& profile,
                                                    const Point3& origin, const Vector3& axis) {
  const auto homogeneous = profile_samples(profile);
  if (!homogeneous) return std::nullopt;
  std::array<Point3, 5> s;
  for (std::size_t i = 0; i < 5; ++i) {
    const Vector4& h = (*homogeneous)[i];
    if (!(std::abs(h.w) > kWeightTolerance)) return std::nullopt;
    s[i] = core::to_point(h);
  }

  // The centre: the point of the axis equidistant from P0 and the first
  // sample that is not at P0's height along the axis.
  const Vector3 a = axis / magnitude(axis);
  std::optional<double> height;
  for (std::size_t k = 1; k < 5 && !height; ++k) {
    const double denom = 2.0 * dot(a, s[k] - s[0]);
    if (std::abs(denom) > kSphereTolerance)
      height = (distance2(s[k], origin) - distance2(s[0], origin)) / denom;
  }
  if (!height) return std::nullopt;
  const Point3 c = origin + a * *height;

  double r = 0.0;
  for (const Point3& p : s) r += distance(p, c);
  r /= 5.0;

  Vector3 reference;
  double reference_length = -1.0;
  for (const Point3& p : s) {
    const Vector3 d = p - c;
    const Vector3 radial = d - a * dot(a, d);
    const double len = magnitude(radial);
    if (len >= reference_length) {
      reference_length = len;
      reference = radial;
    }
  }

  const double tol = std::max(r, 1.0) * kSphereTolerance;
  if (!(r > tol) || !(reference_length > tol)) return std::nullopt;
  for (const Point3& p : s)
    if (!(std::abs(distance(p, c) - r) <= tol)) return std::nullopt;

  const KnotVec& k = profile.knot_vec();
  const std::size_t m = profile.control_points().size();
  return SphericalPatch::make({k[k.len() - m - 1], k[m]}, {0.0, kTwoPi}, c, r, a, reference);
}

std::optional<SphericalPatch> transformed_sphere_patch(const SphericalPatch& patch,
                                                       const Matrix4& transform) {
  const Matrix3 l = transform.linear_part();
  const Vector3 axis = normalize(patch.axis);
  const Vector3 a2 = l * axis;
  const Vector3 e2 = l * patch.reference;
  const double a_len = magnitude(a2), e_len = magnitude(e2);
  if (!(a_len > kSphereTolerance) || !(e_len > kSphereTolerance)) return std::nullopt;
  const double tol = std::max(e_len, 1.0) * kSphereTolerance;
  const Vector3 c2 = l * normalize(cross(axis, patch.reference));
  const auto near_zero = [tol](double x) { return std::abs(x) <= tol; };
  if (!(std::abs(magnitude(c2) - e_len) <= tol)) return std::nullopt;
  // The axis must keep the same length too: a stretch along it alone would
  // make the sphere a spheroid.
  if (!(std::abs(a_len - e_len) <= tol)) return std::nullopt;
  if (!near_zero(dot(a2, e2)) || !near_zero(dot(a2, c2)) || !near_zero(dot(e2, c2)))
    return std::nullopt;
  return SphericalPatch{
      patch.u_range,        patch.v_range, core::transform_point(transform, patch.center),
      patch.radius * e_len, a2 / a_len,    e2 / e_len};
}

}  // namespace vantorel::kernel::geometry
