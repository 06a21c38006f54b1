// Notation: p the face's vertices; a the unit axis, c a point on it, r the
// radius. For a vertex, w = p − c, h = w·a its height along the axis,
// q = w − h·a its radial part, ρ = |q| its distance from the axis and
// u = q/ρ; its residual is f = ρ − r. Gauss–Newton moves a and c across the
// axis only (along it they change nothing): with e1, e2 unit vectors across
// a, δa = α·e1 + β·e2 and δc = x·e1 + y·e2 change ρ by −h·u·δa − u·δc, so a
// vertex's Jacobian row over (α, β, x, y, r) is
// (−h·u·e1, −h·u·e2, −u·e1, −u·e2, −1).
#include "core/drawing/projection/mesh_cylinder.hpp"

#include <algorithm>
#include <cmath>

#include "base/checked.hpp"
#include "base/numerics.hpp"
#include "core/drawing/projection/tolerances.hpp"

namespace vantorel::core::drawing::projection {

namespace {

constexpr int kUnknowns = 5;
using Normal = std::array<std::array<double, kUnknowns + 1>, kUnknowns>;

bool usable(double length) { return std::isfinite(length) && length > kDegenerateLength; }

// Two unit vectors across the unit vector a, and a × e1 = e2.
std::pair<Vector3, Vector3> across(const Vector3& a) {
  const Vector3 e = std::abs(a.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
  Vector3 e1 = e - a * dot(e, a);
  e1 = e1 / magnitude(e1);
  return {e1, cross(a, e1)};
}

// The normal equations' solve: the first row among equally large pivots;
// none on a pivot no larger than the largest diagonal entry times
// kFitPivotShare.
std::optional<std::array<double, kUnknowns>> solve(const Normal& m) {
  double largest = 0.0;
  for (int i = 0; i < kUnknowns; ++i) largest = std::max(largest, std::abs(m[i][i]));
  const double tiny = largest * kFitPivotShare;
  std::array<std::array<double, kUnknowns>, kUnknowns> a{};
  std::array<double, kUnknowns> x{};
  for (int i = 0; i < kUnknowns; ++i) {
    for (int j = 0; j < kUnknowns; ++j) a[i][j] = m[i][j];
    x[i] = m[i][kUnknowns];
  }
  const base::PivotRule rule{base::PivotTie::kFirstOfLargest, base::ZeroFactor::kApplied};
  if (!base::solve_with_partial_pivoting(a, x, kUnknowns, rule, [&](double p) { return p > tiny; }))
    return std::nullopt;
  return x;
}

// The seed axis: across the largest facet's normal and the facet normal
// most apart from it; none when the face barely turns.
std::optional<Vector3> seed_axis(const std::vector<Point3>& p, const std::vector<std::array<std::uint32_t, 3>>& tris) {
  std::vector<Vector3> normals;
  normals.reserve(tris.size());
  double largest = 0.0;
  Vector3 n0;
  for (const auto& t : tris) {
    const Point3& c0 = base::checked_at(p, t[0]);
    const Vector3 n = cross(base::checked_at(p, t[1]) - c0, base::checked_at(p, t[2]) - c0);
    const double len = magnitude(n);
    if (!usable(len)) continue;
    normals.push_back(n / len);
    if (len > largest) {
      largest = len;
      n0 = n / len;
    }
  }
  double apart = 0.0;
  Vector3 axis;
  for (const Vector3& n : normals) {
    const Vector3 c = cross(n0, n);
    const double s = magnitude(c);
    if (s > apart) {
      apart = s;
      axis = c / s;
    }
  }
  if (!(apart > kFitMinTurnSine)) return std::nullopt;
  return axis;
}

// The circle through the vertices seen along a (an algebraic fit about their
// centroid g): a point of the axis and the radius.
std::optional<std::pair<Point3, double>> seed_circle(const std::vector<Point3>& p, const Vector3& a, const Point3& g) {
  const auto [e1, e2] = across(a);
  double sxx = 0, syy = 0, sxy = 0, sa = 0, sb = 0;
  for (const Point3& q : p) {
    const double x = dot(q - g, e1), y = dot(q - g, e2);
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
    sa += x * x * x + x * y * y;
    sb += x * x * y + y * y * y;
  }
  const double n = static_cast<double>(p.size());
  // The centroid of the vertices is the origin of the fit only to first
  // order; the Gauss–Newton steps below remove what that leaves.
  const double det = sxx * syy - sxy * sxy;
  if (!(std::abs(det) > (sxx + syy) * (sxx + syy) * kCollinearShare)) return std::nullopt;
  const double xc = (0.5 * sa * syy - 0.5 * sb * sxy) / det;
  const double yc = (0.5 * sb * sxx - 0.5 * sa * sxy) / det;
  const double r = std::sqrt(xc * xc + yc * yc + (sxx + syy) / n);
  if (!usable(r)) return std::nullopt;
  return std::pair{g + e1 * xc + e2 * yc, r};
}

// The vertices off the face's boundary (on no mesh edge that only one
// triangle uses): the tessellation puts them on the surface itself, where
// the boundary's are on its edges' curves, which may be fitted ones. All
// vertices when too few lie inside.
std::vector<Point3> inner_vertices(const std::vector<Point3>& p, const std::vector<std::array<std::uint32_t, 3>>& tris) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sides;
  sides.reserve(tris.size() * 3);
  for (const auto& t : tris)
    for (int k = 0; k < 3; ++k) sides.push_back(std::minmax(t[k], t[(k + 1) % 3]));
  std::sort(sides.begin(), sides.end());
  std::vector<char> on_boundary(p.size(), 0);
  for (std::size_t i = 0; i < sides.size();) {
    std::size_t j = i;
    while (j < sides.size() && sides[j] == sides[i]) ++j;
    if (j - i == 1) {
      base::checked_at(on_boundary, sides[i].first) = 1;
      base::checked_at(on_boundary, sides[i].second) = 1;
    }
    i = j;
  }
  std::vector<Point3> inner;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (on_boundary[i] == 0) inner.push_back(p[i]);
  return inner.size() >= kFitMinVertices ? inner : p;
}

}  // namespace

std::optional<CylinderSurface> fit_mesh_cylinder(const std::vector<Point3>& vertices,
                                                 const std::vector<std::array<std::uint32_t, 3>>& triangles,
                                                 double tolerance) {
  if (vertices.size() < kFitMinVertices || triangles.empty()) return std::nullopt;
  for (const Point3& q : vertices)
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return std::nullopt;
  const std::optional<Vector3> seed = seed_axis(vertices, triangles);
  if (!seed) return std::nullopt;
  const std::vector<Point3> fitted = inner_vertices(vertices, triangles);
  Vector3 sum = Vector3::zero();
  for (const Point3& q : fitted) sum += q.to_vec();
  const Point3 g = Point3::from_vec(sum / static_cast<double>(fitted.size()));
  Vector3 a = *seed;
  const auto circle = seed_circle(fitted, a, g);
  if (!circle) return std::nullopt;
  Point3 c = circle->first;
  double r = circle->second;

  for (int step = 0; step < kFitMaxSteps; ++step) {
    const auto [e1, e2] = across(a);
    Normal m{};
    double mean_h = 0.0;
    for (const Point3& q : fitted) {
      const Vector3 w = q - c;
      const double h = dot(w, a);
      const Vector3 radial = w - a * h;
      const double rho = magnitude(radial);
      if (!usable(rho)) return std::nullopt;
      const Vector3 u = radial / rho;
      const double ue1 = dot(u, e1), ue2 = dot(u, e2);
      const std::array<double, kUnknowns> row{-h * ue1, -h * ue2, -ue1, -ue2, -1.0};
      const double f = rho - r;
      for (int i = 0; i < kUnknowns; ++i) {
        for (int j = 0; j < kUnknowns; ++j) m[i][j] += row[i] * row[j];
        m[i][kUnknowns] -= row[i] * f;
      }
      mean_h += h;
    }
    const auto delta = solve(m);
    if (!delta) return std::nullopt;
    const auto [alpha, beta, x, y, dr] = *delta;
    const Vector3 turned = a + e1 * alpha + e2 * beta;
    a = turned / magnitude(turned);
    // The axis point moves to the vertices' mean height, so that heights
    // stay small and the axis turns about the face's middle.
    c = c + e1 * x + e2 * y + a * (mean_h / static_cast<double>(fitted.size()));
    r += dr;
    if (!usable(r) || !std::isfinite(a.x + a.y + a.z + c.x + c.y + c.z)) return std::nullopt;
    const double moved = std::max({std::abs(x), std::abs(y), std::abs(dr)}) / r;
    if (std::max({std::abs(alpha), std::abs(beta), moved}) <= kFitSettled) break;
  }
  if (!(r > tolerance)) return std::nullopt;
  for (const Point3& q : vertices) {
    const Vector3 w = q - c;
    if (!(std::abs(magnitude(w - a * dot(w, a)) - r) <= tolerance)) return std::nullopt;
  }
  return CylinderSurface{c, a, r};
}

}  // namespace vantorel::core::drawing::projection
