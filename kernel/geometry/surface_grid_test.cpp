#include "kernel/geometry/surface_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/surface_normal_model.hpp"

namespace vantorel::kernel::geometry {
namespace {

using core::Point3;
using core::Vector3;
using core::Vector4;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const Point3& a, const Point3& b) {
  return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}
bool same_bits(const Vector3& a, const Vector3& b) {
  return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}

double ulps(double x, int n) {
  const double toward = n > 0 ? INFINITY : -INFINITY;
  for (int k = 0; k < std::abs(n); ++k) x = std::nextafter(x, toward);
  return x;
}

// Every distinct knot, values a few ulps either side of each, a few values
// between, all within [lo, hi].
std::vector<double> probe_values(const KnotVec& knots) {
  const std::vector<double>& all = knots.as_slice();
  const double lo = all.front(), hi = all.back();
  std::vector<double> out;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (k > 0 && all[k] == all[k - 1]) continue;
    for (int n : {-3, -1, 0, 1, 3}) {
      const double t = ulps(all[k], n);
      if (t >= lo && t <= hi) out.push_back(t);
    }
  }
  for (double r : {0.137, 0.5, 0.77}) out.push_back(lo + r * (hi - lo));
  return out;
}

// Rows follow u: row i holds the control points of the i-th u index.
NurbsSurface nurbs(std::vector<double> uk, std::vector<double> vk,
                   std::vector<std::vector<Vector4>> rows) {
  return unwrap_or_panic(NurbsSurface::try_new(KnotVec::from_vec(std::move(uk)),
                                               KnotVec::from_vec(std::move(vk)), std::move(rows)));
}

Vector4 weighted(double x, double y, double z, double w) { return {x * w, y * w, z * w, w}; }

// A quarter of a circle of radius r at height z, its three weighted points.
std::vector<Vector4> quarter(double r, double z) {
  const double h = std::sqrt(0.5);
  return {weighted(r, 0, z, 1), weighted(r, r, z, h), weighted(0, r, z, 1)};
}

NurbsSurface cylinder_quarter() {
  const std::vector<Vector4> bottom = quarter(2.0, 0.0), top = quarter(2.0, 5.0);
  std::vector<std::vector<Vector4>> rows;
  for (std::size_t i = 0; i < 3; ++i) rows.push_back({bottom[i], top[i]});
  return nurbs({0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, rows);
}

// The v = 1 row collapses onto the apex.
NurbsSurface cone_with_apex() {
  const std::vector<Vector4> base = quarter(2.0, 0.0);
  std::vector<std::vector<Vector4>> rows;
  for (const Vector4& b : base) rows.push_back({b, weighted(0, 0, 3, b.w)});
  return nurbs({0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, rows);
}

// 7 × 7 bicubic points on a wavy sheet, weights varying.
std::vector<std::vector<Vector4>> wavy_rows(bool collapse_first_row) {
  std::vector<std::vector<Vector4>> rows;
  for (int i = 0; i < 7; ++i) {
    std::vector<Vector4> row;
    for (int j = 0; j < 7; ++j) {
      const double w = 0.7 + 0.1 * ((i * 3 + j * 5) % 7);
      if (collapse_first_row && i == 0)
        row.push_back(weighted(0.0, 3.0, 0.5, w));
      else
        row.push_back(weighted(i * 1.1, j * 0.9 + 0.2 * i, std::sin(i + 0.5 * j), w));
    }
    rows.push_back(row);
  }
  return rows;
}

const std::vector<double> kRepeatedU{0, 0, 0, 0, 0.3, 0.3, 0.6, 1, 1, 1, 1};
const std::vector<double> kRepeatedV{0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1};

BsplineSurface<Point3> polynomial_bicubic() {
  std::vector<std::vector<Point3>> rows;
  for (const std::vector<Vector4>& row : wavy_rows(false)) {
    std::vector<Point3> out;
    for (const Vector4& h : row) out.push_back(core::to_point(h));
    rows.push_back(out);
  }
  return BsplineSurface<Point3>(KnotVec::from_vec(kRepeatedU), KnotVec::from_vec(kRepeatedV),
                                rows);
}

// Degree 1 in u, degree 3 in v on a knot of full inner multiplicity.
NurbsSurface linear_by_cubic() {
  std::vector<std::vector<Vector4>> rows = wavy_rows(false);
  rows.resize(3);
  return nurbs({0, 0, 0.4, 1, 1}, kRepeatedV, rows);
}

struct SurfaceCase {
  std::string name;
  std::function<Surface()> make;
  bool spline;  // taken by the per-line path (splines and stored spheres)
};

std::vector<SurfaceCase> surface_cases() {
  return {
      {"rational cylinder quarter", [] { return Surface(cylinder_quarter()); }, true},
      {"cone with apex pole", [] { return Surface(cone_with_apex()); }, true},
      {"rational bicubic, repeated inner knots",
       [] { return Surface(nurbs(kRepeatedU, kRepeatedV, wavy_rows(false))); }, true},
      {"polynomial bicubic, repeated inner knots", [] { return Surface(polynomial_bicubic()); },
       true},
      // A grid built without checks whose rows are not all as long: the
      // windows that reach past a short row take fewer terms.
      {"polynomial bicubic with short rows",
       [] {
         std::vector<std::vector<Point3>> rows = polynomial_bicubic().control_points();
         rows[3].resize(5);
         rows[6].resize(6);
         return Surface(BsplineSurface<Point3>::new_unchecked(
             KnotVec::from_vec(kRepeatedU), KnotVec::from_vec(kRepeatedV), std::move(rows)));
       },
       true},
      {"degree 1 by degree 3", [] { return Surface(linear_by_cubic()); }, true},
      {"degree 0 by degree 3",
       [] {
         std::vector<std::vector<Vector4>> rows = wavy_rows(false);
         rows.resize(2);
         return Surface(nurbs({0, 0.5, 1}, kRepeatedV, rows));
       },
       true},
      {"bicubic with a collapsed edge",
       [] { return Surface(nurbs(kRepeatedU, kRepeatedV, wavy_rows(true))); }, true},
      {"sphere with two poles", [] { return Surface(*nurbs_surface_from_sphere({{1, 2, 3}, 4.0})); },
       true},
      {"torus", [] { return Surface(*nurbs_surface_from_torus({{0, 0, 1}, 3.0, 1.0})); }, true},
      // A stored sphere, placed with a turn, a scale and a shift, both ways
      // round; probed across its poles and beyond its range.
      {"stored sphere, placed",
       [] {
         SphericalSurface sphere{Sphere{{1, -2, 0.5}, 3.0},
                                 core::Matrix4::from_translation({0.25, 7, -1}) *
                                     core::Matrix4::from_axis_angle(core::normalize(Vector3(1, -1, 2)), 0.7) *
                                     core::Matrix4::from_scale(1.5)};
         return Surface(sphere);
       },
       true},
      {"stored sphere, reversed",
       [] {
         SphericalSurface sphere{Sphere{{0, 0, 0}, 5.0},
                                 core::Matrix4::from_axis_angle(core::normalize(Vector3(1, -1, 0)), 0.3), false};
         return Surface(sphere);
       },
       true},
      // Small and far out, where the placement's sums round hardest.
      {"stored sphere, small and far out",
       [] {
         SphericalSurface sphere{Sphere{{3e5, -1e6, 2e4}, 1e-3},
                                 core::Matrix4::from_translation({-7e5, 2e5, 9e5}) *
                                     core::Matrix4::from_axis_angle(core::normalize(Vector3(0.2, 1, -0.7)), 2.1)};
         return Surface(sphere);
       },
       true},
      // A placement with a last row other than (0, 0, 0, 1): every point is
      // divided by its own fourth coordinate.
      {"stored sphere, projective placement",
       [] {
         core::Matrix4 placement =
             core::Matrix4::from_axis_angle(core::normalize(Vector3(1, 2, 3)), 0.4) * core::Matrix4::from_scale(2.0);
         placement.cols[0].w = 0.01;
         placement.cols[2].w = -0.02;
         placement.cols[3].w = 1.5;
         return Surface(SphericalSurface{Sphere{{0.5, 0, -1}, 2.0}, placement, false});
       },
       true},
      {"plane", [] { return Surface(Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}); }, false},
  };
}

std::pair<std::vector<double>, std::vector<double>> probe_grid(const Surface& s) {
  if (const auto* n = std::get_if<NurbsSurface>(&s.kind))
    return {probe_values(n->u_knot_vec()), probe_values(n->v_knot_vec())};
  if (const auto* b = std::get_if<BsplineSurface<Point3>>(&s.kind))
    return {probe_values(b->u_knot_vec()), probe_values(b->v_knot_vec())};
  if (std::holds_alternative<SphericalSurface>(s.kind))
    return {{-0.1, 0.0, 0.3, 1.5707963267948966, 2.9, 3.141592653589793, 3.3},
            {-1.0, 0.0, 0.25, 2.0, 6.283185307179586, 7.0}};
  return {{-1.0, 0.0, 0.25, 2.0}, {0.0, 0.5, 3.0}};
}

TEST(SurfaceGrid, EveryNodeEqualsTheSingleNodeEvaluationBitForBit) {
  for (const SurfaceCase& c : surface_cases()) {
    SCOPED_TRACE(c.name);
    const Surface s = c.make();
    const auto [us, vs] = probe_grid(s);
    std::vector<Point3> points(us.size() * vs.size());
    std::vector<Vector3> normals(points.size());
    const SurfaceGridCounts counts = evaluate_surface_grid(s, us, vs, points, normals);
    EXPECT_EQ(counts.line_nodes, c.spline ? points.size() : 0u);
    EXPECT_EQ(counts.single_nodes, c.spline ? 0u : points.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < us.size(); ++i)
      for (std::size_t j = 0; j < vs.size(); ++j) {
        const std::size_t k = i * vs.size() + j;
        const Point3 p = s.evaluate(us[i], vs[j]);
        const Vector3 n = normal(s, us[i], vs[j]);
        if (same_bits(points[k], p) && same_bits(normals[k], n)) continue;
        if (++mismatches <= 3)
          ADD_FAILURE() << "node (" << us[i] << ", " << vs[j] << ") differs: point " << points[k].x
                        << " " << points[k].y << " " << points[k].z << " vs " << p.x << " " << p.y
                        << " " << p.z << ", normal " << normals[k].x << " " << normals[k].y << " "
                        << normals[k].z << " vs " << n.x << " " << n.y << " " << n.z;
      }
    EXPECT_EQ(mismatches, 0u);
  }
}

// Nodes asked one at a time, in an order that visits lines out of turn,
// are the surface's own points.
TEST(SurfaceGridPoints, EveryNodeEqualsTheSurfacesPointBitForBit) {
  for (const SurfaceCase& c : surface_cases()) {
    if (!c.spline) continue;
    SCOPED_TRACE(c.name);
    const Surface s = c.make();
    // Point-only grids are the splines'.
    if (std::holds_alternative<SphericalSurface>(s.kind)) continue;
    const auto [us, vs] = probe_grid(s);
    std::optional<SurfaceGridPoints> grid;
    if (const auto* n = std::get_if<NurbsSurface>(&s.kind)) grid.emplace(*n, us, vs);
    if (const auto* b = std::get_if<BsplineSurface<Point3>>(&s.kind)) grid.emplace(*b, us, vs);
    ASSERT_TRUE(grid.has_value());
    std::size_t mismatches = 0;
    for (std::size_t k = 0; k < us.size() * vs.size(); ++k) {
      const std::size_t i = (k * 7) % us.size(), j = (k * 5 + k / us.size()) % vs.size();
      if (!same_bits(grid->point(i, j), s.evaluate(us[i], vs[j]))) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_ANY_THROW(grid->point(us.size(), 0));
  }
}

// Degrees 1 … 3 each way over rectangular control grids take the written-out
// sums of whole windows; windows of full width at the knot range's ends and
// next to every inner knot (spans of uneven length, one inner knot doubled)
// must give the surface's own point and normal, rational or not, on a grid
// of many spans as on one whose spans are single.
TEST(SurfaceGridPoints, WholeWindowsOfEveryLowDegreeGiveTheSurfacesPointBitForBit) {
  const auto knots = [](std::size_t degree, bool single_span) {
    std::vector<double> k(degree + 1, 0.0);
    if (!single_span)
      for (const double t : {0.15, 0.4, 0.4, 0.8}) k.push_back(t);
    k.insert(k.end(), degree + 1, 1.0);
    return KnotVec::from_vec(std::move(k));
  };
  for (std::size_t p = 1; p <= 3; ++p)
    for (std::size_t q = 1; q <= 3; ++q)
      for (const bool single_span : {false, true}) {
        const KnotVec uk = knots(p, single_span), vk = knots(q, single_span);
        const std::size_t nu = uk.len() - p - 1, nv = vk.len() - q - 1;
        std::vector<std::vector<Vector4>> rows(nu);
        std::vector<std::vector<Point3>> points(nu);
        for (std::size_t i = 0; i < nu; ++i)
          for (std::size_t j = 0; j < nv; ++j) {
            const double w = 0.6 + 0.13 * static_cast<double>((i * 5 + j * 3) % 7);
            const Point3 at(1.7 * i - 0.3 * j, 0.9 * j + 0.11 * i * i,
                            std::cos(0.8 * i + 1.3 * j) - 2.5);
            rows[i].push_back(weighted(at.x, at.y, at.z, w));
            points[i].push_back(at);
          }
        const NurbsSurface rational(uk, vk, rows);
        const BsplineSurface<Point3> polynomial(uk, vk, points);
        const std::vector<double> us = probe_values(uk), vs = probe_values(vk);
        SurfaceGridPoints rational_grid(rational, us, vs);
        SurfaceGridPoints polynomial_grid(polynomial, us, vs);
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < us.size(); ++i)
          for (std::size_t j = 0; j < vs.size(); ++j) {
            if (!same_bits(rational_grid.point(i, j), rational.evaluate(us[i], vs[j])))
              ++mismatches;
            if (!same_bits(polynomial_grid.point(i, j), polynomial.evaluate(us[i], vs[j])))
              ++mismatches;
          }
        for (const Surface& surface : {Surface(rational), Surface(polynomial)}) {
          std::vector<Point3> at(us.size() * vs.size());
          std::vector<Vector3> normals(at.size());
          (void)evaluate_surface_grid(surface, us, vs, at, normals);
          for (std::size_t k = 0; k < at.size(); ++k) {
            const double u = us[k / vs.size()], v = vs[k % vs.size()];
            if (!same_bits(at[k], surface.evaluate(u, v)) ||
                !same_bits(normals[k], normal(surface, u, v)))
              ++mismatches;
          }
        }
        EXPECT_EQ(mismatches, 0u) << "degrees " << p << " × " << q
                                  << (single_span ? ", single spans" : ", several spans");
      }
}

// A grid takes the lists an earlier grid on the thread left behind: what
// that grid knew (its windows, of another surface, degree and lists) must not
// show through. Each grid here follows one that knew every node of longer
// lists, of a surface of another degree, and asks its nodes out of turn.
TEST(SurfaceGridPoints, AGridKeepsNothingOfTheGridBeforeIt) {
  const NurbsSurface bicubic = nurbs(kRepeatedU, kRepeatedV, wavy_rows(false));
  const NurbsSurface linear = linear_by_cubic();
  const BsplineSurface<Point3> polynomial = polynomial_bicubic();
  const std::vector<double> long_u = probe_values(bicubic.u_knot_vec());
  const std::vector<double> long_v = probe_values(bicubic.v_knot_vec());
  const std::vector<double> short_u{0.9, 0.1, 0.4}, short_v{0.25, 0.75};
  const auto fill = [](SurfaceGridPoints& grid, std::size_t nu, std::size_t nv) {
    for (std::size_t i = 0; i < nu; ++i)
      for (std::size_t j = 0; j < nv; ++j) (void)grid.point(i, j);
  };
  for (int round = 0; round < 2; ++round) {
    {
      SurfaceGridPoints before(bicubic, long_u, long_v);
      fill(before, long_u.size(), long_v.size());
    }
    SurfaceGridPoints after(linear, short_u, short_v);
    SurfaceGridPoints beside(polynomial, short_v, short_u);
    for (std::size_t k = 0; k < short_u.size() * short_v.size(); ++k) {
      const std::size_t i = (k * 2 + 1) % short_u.size(), j = k % short_v.size();
      EXPECT_TRUE(same_bits(after.point(i, j), linear.evaluate(short_u[i], short_v[j])))
          << "round " << round << ", node (" << i << ", " << j << ")";
      EXPECT_TRUE(same_bits(beside.point(j, i), polynomial.evaluate(short_v[j], short_u[i])))
          << "round " << round << ", node (" << j << ", " << i << ")";
    }
  }
}

// Poles and apexes have S_u × S_v of zero length: their normal comes from
// the neighbours' rule, which only the single-node call applies.
TEST(SurfaceGrid, NodesOnAPoleTakeTheSingleNodeNormal) {
  const struct {
    std::string name;
    Surface surface;
    std::vector<double> us, vs;
  } cases[] = {
      {"cone apex", Surface(cone_with_apex()), {0.0, 0.5, 1.0}, {1.0}},
      {"sphere poles", Surface(*nurbs_surface_from_sphere({{0, 0, 0}, 2.0})), {0.0, 1.0},
       {0.0, 0.3, 0.9}},
      {"collapsed edge", Surface(nurbs(kRepeatedU, kRepeatedV, wavy_rows(true))), {0.0},
       {0.0, 0.5, 1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Point3> points(c.us.size() * c.vs.size());
    std::vector<Vector3> normals(points.size());
    const SurfaceGridCounts counts = evaluate_surface_grid(c.surface, c.us, c.vs, points, normals);
    EXPECT_EQ(counts.line_nodes, points.size());
    EXPECT_EQ(counts.normal_fallbacks, points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
      const double u = c.us[k / c.vs.size()], v = c.vs[k % c.vs.size()];
      EXPECT_TRUE(same_bits(normals[k], normal(c.surface, u, v))) << u << ", " << v;
      EXPECT_NEAR(core::magnitude(normals[k]), 1.0, 1e-12) << u << ", " << v;
    }
  }
}

TEST(SurfaceGrid, RefusesTooSmallOutputs) {
  const Surface s(cylinder_quarter());
  const std::vector<double> us{0.0, 1.0}, vs{0.0, 1.0};
  std::vector<Point3> points(3);
  std::vector<Vector3> normals(4);
  EXPECT_ANY_THROW(evaluate_surface_grid(s, us, vs, points, normals));
}

// The grid sums its points from the order-0 row of the derivative table; the
// single-node point comes from the point basis. The two must be one window.
TEST(SurfaceGrid, DerivativeTableOrderZeroIsThePointBasisBitForBit) {
  const struct {
    std::vector<double> knots;
    std::size_t degree;
  } cases[] = {
      {{0, 0, 1, 1}, 1},
      {{0, 0, 0, 1, 1, 1}, 2},
      {{0, 0, 0, 0.5, 0.5, 1, 1, 1}, 2},
      {kRepeatedU, 3},
      {kRepeatedV, 3},
      {{-2, -2, -2, -2, -2, -1, 0.25, 0.25, 3, 3, 3, 3, 3}, 4},
      {{0, 1, 2, 3, 4, 5, 6, 7}, 3},
      {{0, 0, 0, 0, 0, 0, 0.1, 0.2, 0.2, 0.2, 0.9, 1, 1, 1, 1, 1, 1}, 5},
  };
  for (const auto& c : cases) {
    const KnotVec knots = KnotVec::from_vec(c.knots);
    std::vector<double> ts = probe_values(knots);
    ts.push_back(ulps(knots.as_slice().front(), -2));
    ts.push_back(ulps(knots.as_slice().back(), 2));
    for (const double t : ts) {
      SCOPED_TRACE("degree " + std::to_string(c.degree) + " at " + std::to_string(t));
      BasisDerivatives table;
      PointBasis point;
      ASSERT_TRUE(knots.try_basis_derivatives(c.degree, 1, t, table).has_value());
      ASSERT_TRUE(knots.try_point_basis(c.degree, t, point).has_value());
      ASSERT_EQ(table.start, point.start);
      ASSERT_EQ(table.size(), point.size());
      const std::span<const double> row0 = table.values(0), values = point.values();
      for (std::size_t k = 0; k < values.size(); ++k)
        EXPECT_TRUE(same_bits(row0[k], values[k])) << k << ": " << row0[k] << " vs " << values[k];
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::geometry
