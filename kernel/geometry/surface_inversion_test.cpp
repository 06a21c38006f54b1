#include "kernel/geometry/surface_inversion.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "kernel/geometry/analytic_nurbs.hpp"
#include "kernel/geometry/surface_normal.hpp"
#include "kernel/geometry/testing/presearch_test_support.hpp"
#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A rational surface in both directions: a half circle (u, weights 1/√2 at
// the corners) widening and rising along a quadratic in v, with weights
// growing along v and an interior knot in each direction (u 0.5, v 0.4).
NurbsSurface flaring_patch() {
  const auto arc = unit_circle_arc(0.0, std::numbers::pi);
  const double z[4] = {0.0, 0.5, 1.2, 2.0};
  std::vector<std::vector<Vector4>> rows;
  for (const Vector4& h : arc.control_points()) {
    std::vector<Vector4> row;
    for (int j = 0; j < 4; ++j) {
      const double scale = 1.0 + 0.2 * j;
      const Point3 p(h.x / h.w * scale, h.y / h.w * scale, z[j]);
      row.push_back(core::to_homogeneous(p, h.w * (1.0 + 0.1 * j)));
    }
    rows.push_back(row);
  }
  return NurbsSurface(arc.knot_vec(), KnotVec::from_vec({0, 0, 0, 0.4, 1, 1, 1}), rows);
}

// Weight-1 surface from Cartesian rows on Bézier knots.
NurbsSurface polynomial_patch(const std::vector<std::vector<Point3>>& rows) {
  std::vector<std::vector<Vector4>> h;
  for (const auto& row : rows) {
    h.emplace_back();
    for (const Point3& p : row) h.back().push_back(core::to_homogeneous(p));
  }
  return NurbsSurface(KnotVec::bezier_knots(rows.size() - 1),
                      KnotVec::bezier_knots(rows[0].size() - 1), h);
}

NurbsSurface unit_square() {
  return polynomial_patch({{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}});
}

TEST(SurfaceInversion, RoundTripsInsideAtKnotsAndOnTheBoundary) {
  const NurbsSurface s = flaring_patch();
  const double us[] = {0.0, 1e-9, 0.2, 0.5 - 1e-9, 0.5, 0.5 + 1e-9, 0.8, 1.0};
  const double vs[] = {0.0, 0.15, 0.4, 0.4 + 1e-9, 0.7, 1.0 - 1e-9, 1.0};
  for (double u : us)
    for (double v : vs) {
      const Point3 p = s.evaluate(u, v);
      const auto found = search_parameter(s, p, std::nullopt, 10);
      ASSERT_TRUE(found) << u << ", " << v;
      EXPECT_NEAR(found->x, u, 1e-8) << u << ", " << v;
      EXPECT_NEAR(found->y, v, 1e-8) << u << ", " << v;
      // The start given by the caller serves as well.
      const auto from_start = search_parameter(s, p, Point2(0.5, 0.5), 100);
      ASSERT_TRUE(from_start) << u << ", " << v;
      EXPECT_NEAR(from_start->x, u, 1e-8);
      EXPECT_NEAR(from_start->y, v, 1e-8);
    }
}

TEST(SurfaceInversion, PointOffTheSurfaceIsRefused) {
  const NurbsSurface s = flaring_patch();
  const Point3 off = s.evaluate(0.3, 0.6) + normal(s, 0.3, 0.6) * 0.01;
  EXPECT_FALSE(search_parameter(s, off, std::nullopt, 10));
  EXPECT_FALSE(search_parameter(s, off, Point2(0.3, 0.6), 100));
}

TEST(SurfaceInversion, SingularStartAtAPoleFallsBackToTheBoundedSearch) {
  // At the pole u = 0 every v gives the same point: S_v vanishes exactly.
  const NurbsSurface sphere = *nurbs_surface_from_sphere({{0, 0, 0}, 1.0});
  const Point3 target = sphere.evaluate(0.1, 0.3);
  EXPECT_FALSE(search_parameter_newton(sphere, target, {0.0, 0.0}, 10));
  const auto found = search_parameter(sphere, target, Point2(0.0, 0.0), 10);
  ASSERT_TRUE(found);
  EXPECT_NEAR(found->x, 0.1, 1e-8);
  EXPECT_NEAR(found->y, 0.3, 1e-8);
}

TEST(SurfaceInversion, BoundedSearchReachesBoundaryPointsWithoutLeavingTheBox) {
  const NurbsSurface s = flaring_patch();
  const Point2 targets[] = {{1.0, 0.4}, {0.0, 1.0}, {0.5, 0.0}};
  for (const Point2& t : targets) {
    const auto found =
        search_parameter_bounded(s, s.evaluate(t.x, t.y), {0.6, 0.6}, 0, 1, 0, 1, 10);
    ASSERT_TRUE(found) << t.x << ", " << t.y;
    EXPECT_GE(found->x, 0.0);
    EXPECT_LE(found->x, 1.0);
    EXPECT_GE(found->y, 0.0);
    EXPECT_LE(found->y, 1.0);
    EXPECT_NEAR(found->x, t.x, 1e-8);
    EXPECT_NEAR(found->y, t.y, 1e-8);
  }
  // A start outside the box is clamped into it first.
  const auto clamped =
      search_parameter_bounded(s, s.evaluate(0.9, 0.9), {5.0, -3.0}, 0, 1, 0, 1, 10);
  ASSERT_TRUE(clamped);
  EXPECT_NEAR(clamped->x, 0.9, 1e-8);
  EXPECT_NEAR(clamped->y, 0.9, 1e-8);
}

TEST(SurfaceInversion, BoundedSearchLeavesASaddleAlongNegativeCurvature) {
  // S = (u, v, 4(u − ½)(v − ½)) seen from (½, ½, 1): the centre is a saddle of
  // the squared distance whose falling direction is the diagonal u = v.
  const NurbsSurface saddle = polynomial_patch({{{0, 0, 1}, {0, 1, -1}}, {{1, 0, -1}, {1, 1, 1}}});
  const Point3 eye(0.5, 0.5, 1.0);
  const auto found = search_parameter_bounded(saddle, eye, {0.5, 0.5}, 0, 1, 0, 1, 10);
  ASSERT_TRUE(found);
  EXPECT_NEAR(found->x, found->y, 1e-9);
  EXPECT_NEAR(found->x, 0.5 - std::sqrt(3.0) / 4.0, 1e-6);  // the minimum along the diagonal

  // Without a mixed term the escape runs along the parameter of stronger
  // negative curvature; the other parameter stays exactly where it was.
  struct Case {
    const char* name;
    bool curved_in_u;
  };
  for (const Case c : {Case{"curved in u", true}, Case{"curved in v", false}}) {
    // A parabolic trough z = 2(x − ½)² bending towards the eye above it.
    std::vector<std::vector<Point3>> rows;
    const double x[3] = {0.0, 0.5, 1.0};
    const double z[3] = {0.5, -0.5, 0.5};
    for (int i = 0; i < 3; ++i) {
      if (c.curved_in_u) {
        rows.push_back({{x[i], 0, z[i]}, {x[i], 1, z[i]}});
      } else {
        rows.push_back({{0, x[i], z[i]}, {1, x[i], z[i]}});
      }
    }
    if (!c.curved_in_u) {  // rows along v need a row per u position
      std::vector<std::vector<Point3>> t(2, std::vector<Point3>(3));
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) t[j][i] = rows[i][j];
      rows = t;
    }
    const NurbsSurface trough = polynomial_patch(rows);
    const auto r = search_parameter_bounded(trough, eye, {0.5, 0.5}, 0, 1, 0, 1, 10);
    ASSERT_TRUE(r) << c.name;
    if (c.curved_in_u) {
      EXPECT_EQ(r->y, 0.5) << c.name;
      EXPECT_GT(std::abs(r->x - 0.5), 0.1) << c.name;
    } else {
      EXPECT_EQ(r->x, 0.5) << c.name;
      EXPECT_GT(std::abs(r->y - 0.5), 0.1) << c.name;
    }
  }
}

TEST(SurfaceInversion, BoundedSearchRefusesUnusableInput) {
  const NurbsSurface s = flaring_patch();
  const Point3 p = s.evaluate(0.5, 0.5);
  struct Case {
    const char* name;
    Point2 start;
    double u_min, u_max, v_min, v_max;
  };
  const Case unusable[] = {
      {"NaN start", {kNaN, 0.5}, 0, 1, 0, 1},
      {"infinite bound", {0.5, 0.5}, 0, kInf, 0, 1},
  };
  for (const auto& c : unusable)
    EXPECT_FALSE(search_parameter_bounded(s, p, c.start, c.u_min, c.u_max, c.v_min, c.v_max, 10))
        << c.name;

  // An unordered box is a broken surface, not an answer: the clamp's stop.
  struct Stop {
    double u_min, u_max, v_min, v_max;
    const char* text;
  };
  const Stop stops[] = {
      {1, 0, 0, 1, "min > max, or either was NaN. min = 1.0, max = 0.0"},
      {0, 1, 1, 0.5, "min > max, or either was NaN. min = 1.0, max = 0.5"},
      {0, 1, kNaN, 1, "min > max, or either was NaN. min = NaN, max = 1.0"},
      {2, 1, kNaN, 1, "min > max, or either was NaN. min = 2.0, max = 1.0"},
  };
  for (const auto& c : stops)
    EXPECT_EQ(testing::stop_text([&] {
                search_parameter_bounded(s, p, {0.5, 0.5}, c.u_min, c.u_max, c.v_min, c.v_max, 10);
              }),
              c.text);
}

TEST(SurfaceInversion, NoTrialsStillLeaveTheBoundedPhaseFourSteps) {
  // One Gauss–Newton step from 2e-6 away does not settle (it moves by 2e-6);
  // the bounded phase then needs four steps to see the minimum.
  const NurbsSurface square = unit_square();
  const Point3 p(0.3, 0.6, 0.0);
  EXPECT_FALSE(search_parameter_newton(square, p, {0.3 + 2e-6, 0.6}, 0));
  const auto bounded = search_parameter_bounded(square, p, {0.3 + 2e-6, 0.6}, 0, 1, 0, 1, 0);
  ASSERT_TRUE(bounded);
  EXPECT_NEAR(bounded->x, 0.3, 1e-12);
  const auto found = search_parameter(square, p, Point2(0.3 + 2e-6, 0.6), 0);
  ASSERT_TRUE(found);
  EXPECT_NEAR(found->x, 0.3, 1e-12);
  EXPECT_NEAR(found->y, 0.6, 1e-12);
  // Farther away four steps are not enough.
  EXPECT_FALSE(search_parameter_bounded(square, p, {0.9, 0.1}, 0, 1, 0, 1, 0));
}

TEST(SurfaceInversion, StepTowardMovesAlongTheSurface) {
  const NurbsSurface square = unit_square();
  const auto step = step_toward(square, {0.2, 0.3}, {0.2, 0.3, 0}, {0.5, 0.6, 7});
  ASSERT_TRUE(step);
  EXPECT_NEAR(step->first.x, 0.5, 1e-15);
  EXPECT_NEAR(step->first.y, 0.6, 1e-15);
  EXPECT_EQ(step->first.z, 0.0);
  EXPECT_NEAR(step->second.x, 0.5, 1e-15);
  EXPECT_NEAR(step->second.y, 0.6, 1e-15);

  // Unclamped: the step may leave the parameter range.
  const auto outside = step_toward(square, {0.9, 0.5}, {0.9, 0.5, 0}, {1.5, 0.5, 0});
  ASSERT_TRUE(outside);
  EXPECT_NEAR(outside->second.x, 1.5, 1e-15);

  const NurbsSurface sphere = *nurbs_surface_from_sphere({{0, 0, 0}, 1.0});
  EXPECT_FALSE(step_toward(sphere, {0.0, 0.3}, {0, 0, 1}, {0.1, 0, 1}));
}


// A rational patch of random degrees, knots, control points and weights.
NurbsSurface random_rational_patch(testing::Lcg& rng) {
  const auto knots = [&](std::size_t degree, std::size_t count) {
    std::vector<double> k(degree + 1, 0.0);
    for (std::size_t i = degree + 1; i < count; ++i) k.push_back(static_cast<double>(i - degree) / (count - degree));
    k.insert(k.end(), degree + 1, 1.0);
    return KnotVec::from_vec(k);
  };
  const std::size_t p = 1 + static_cast<std::size_t>(rng.uniform(0, 3));
  const std::size_t q = 1 + static_cast<std::size_t>(rng.uniform(0, 3));
  const std::size_t nu = p + 1 + static_cast<std::size_t>(rng.uniform(0, 4));
  const std::size_t nv = q + 1 + static_cast<std::size_t>(rng.uniform(0, 4));
  std::vector<std::vector<Vector4>> rows(nu);
  for (std::size_t i = 0; i < nu; ++i)
    for (std::size_t j = 0; j < nv; ++j)
      rows[i].push_back(core::to_homogeneous(
          Point3(static_cast<double>(i) + rng.uniform(-0.4, 0.4), static_cast<double>(j) + rng.uniform(-0.4, 0.4),
                 rng.uniform(-2, 2)),
          rng.uniform(0.3, 3.0)));
  return NurbsSurface(knots(p, nu), knots(q, nv), rows);
}

// The pruned search over nested boxes answers as the plain scan does:
// random rational patches and points on, near and far from them (the last
// answer on the same surface seeds the next search), on grid nodes, on a
// collapsed row where whole rows of nodes tie, on a patch whose every node
// ties, and on a patch whose zero weight leaves a corner not finite.
TEST(SurfaceInversion, PresearchAnswersAsThePlainScanDoes) {
  testing::Lcg rng(20261229);
  std::vector<NurbsSurface> surfaces;
  for (int k = 0; k < 12; ++k) surfaces.push_back(random_rational_patch(rng));
  surfaces.push_back(polynomial_patch({{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{1, -1, 0}, {1, 0, 1}, {1, 1, 0}}}));
  surfaces.push_back(polynomial_patch({{{2, 2, 2}, {2, 2, 2}}, {{2, 2, 2}, {2, 2, 2}}}));
  NurbsSurface zero_corner = flaring_patch();
  zero_corner.non_rationalized_mut().control_point_mut(0, 0) = Vector4(1, 0, 0, 0);
  surfaces.push_back(zero_corner);
  const std::array<std::array<double, 4>, 3> boxes = {{{0, 1, 0, 1}, {0.2, 0.7, 0.1, 0.35}, {0.6, 0.6, 0, 1}}};
  for (std::size_t k = 0; k < surfaces.size(); ++k) {
    const NurbsSurface& s = surfaces[k];
    std::vector<Point3> points = {Point3(0, 0, 0), Point3(40, -30, 7), Point3(kNaN, 0, 0)};
    for (int m = 0; m < 30; ++m) {
      const Point3 on = s.evaluate(rng.uniform(0, 1), rng.uniform(0, 1));
      points.push_back(on);
      points.push_back(on + Vector3(rng.uniform(-0.3, 0.3), rng.uniform(-0.3, 0.3), rng.uniform(-0.3, 0.3)));
      points.push_back(Point3::from_vec(on.to_vec() * 3.0));
    }
    for (int i = 0; i <= 50; i += 7) points.push_back(s.evaluate(i / 50.0, (50 - i) / 50.0));
    for (const auto& b : boxes)
      for (const Point3& p : points)
        ASSERT_EQ(s.nearest_parameter_presearch(p, b[0], b[1], b[2], b[3]),
                  testing::plainly_scanned_node(s, p, b[0], b[1], b[2], b[3]))
            << "surface " << k << " at " << p.x << " " << p.y << " " << p.z << " box " << b[0] << " " << b[2];
  }
}

// Halfway between two neighbouring nodes the last bits of the two node
// points decide which one is nearer, so a grid sampled with other roundings
// than the surface's own evaluation answers otherwise at many of these.
// Windows of every degree up to 3 and past it (degree 4 sums another way).
TEST(SurfaceInversion, PresearchGridHoldsTheSurfacePointsBitForBit) {
  testing::Lcg rng(20261230);
  std::vector<NurbsSurface> surfaces;
  for (int k = 0; k < 16; ++k) surfaces.push_back(random_rational_patch(rng));
  std::vector<std::vector<Vector4>> quartic(5);
  for (std::size_t i = 0; i < 5; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      quartic[i].push_back(core::to_homogeneous(
          Point3(static_cast<double>(i), static_cast<double>(j), rng.uniform(-1, 1)), rng.uniform(0.5, 2.0)));
  surfaces.emplace_back(KnotVec::from_vec({0, 0, 0, 0, 0, 1, 1, 1, 1, 1}), KnotVec::from_vec({0, 0, 0.5, 1, 1}),
                        quartic);
  const std::array<std::array<double, 4>, 2> boxes = {{{0, 1, 0, 1}, {0.15, 0.8, 0.05, 0.9}}};
  int ties = 0, pairs = 0;
  for (std::size_t k = 0; k < surfaces.size(); ++k) {
    const NurbsSurface& s = surfaces[k];
    for (const auto& b : boxes) {
      const auto node = [&](int i, int j) {
        const double u = (i / 50.0) * b[1] + (1.0 - i / 50.0) * b[0];
        const double v = (j / 50.0) * b[3] + (1.0 - j / 50.0) * b[2];
        return core::to_point(s.homogeneous_derivative(0, 0, u, v));
      };
      for (int m = 0; m < 40; ++m) {
        const int i = static_cast<int>(rng.uniform(0, 49.99));
        const int j = static_cast<int>(rng.uniform(0, 49.99));
        for (const Point3& other : {node(i + 1, j), node(i, j + 1)}) {
          const Point3 p = core::midpoint(node(i, j), other);
          ++pairs;
          if (core::distance2(node(i, j), p) == core::distance2(other, p)) ++ties;
          ASSERT_EQ(s.nearest_parameter_presearch(p, b[0], b[1], b[2], b[3]),
                    testing::plainly_scanned_node(s, p, b[0], b[1], b[2], b[3]))
              << "surface " << k << " between node " << i << " " << j << " and a neighbour";
        }
      }
    }
  }
  // Most midpoints are not exact ties: the last bits do decide them.
  EXPECT_LT(2 * ties, pairs);
}

// One surface object changed in place between searches, keeping its first
// control point or not: every search answers on the geometry it has now,
// never on a grid kept for what the same object held before.
TEST(SurfaceInversion, PresearchFollowsASurfaceChangedInPlace) {
  testing::Lcg rng(20261231);
  NurbsSurface s = random_rational_patch(rng);
  const std::array<double, 4> b = {0, 1, 0, 1};
  const auto check = [&](const char* what) {
    for (int m = 0; m < 20; ++m) {
      const Point3 p = s.evaluate(rng.uniform(0, 1), rng.uniform(0, 1)) + Vector3(0, 0, rng.uniform(-0.1, 0.1));
      ASSERT_EQ(s.nearest_parameter_presearch(p, b[0], b[1], b[2], b[3]),
                testing::plainly_scanned_node(s, p, b[0], b[1], b[2], b[3]))
          << what;
    }
  };
  check("as made");
  // Every control point but the first moves: the old grid would answer
  // nearly everywhere on the patch.
  for (std::size_t i = 0; i < s.n_u(); ++i)
    for (std::size_t j = 0; j < s.n_v(); ++j)
      if (i + j > 0) s.non_rationalized_mut().control_point_mut(i, j).z += 3.0 * s.control_point(i, j).w;
  check("moved but the first control point");
  s.non_rationalized_mut().control_point_mut(0, 0).x += 0.25;
  check("first control point moved too");
}

}  // namespace
}  // namespace vantorel::kernel::geometry
