/*
 * Checks the folding, shifting, straightening and single-polyline closing on a torus, whose two
 * parameters both have a period, and on a cone, whose apex is a pole. Inputs are given as
 * parameter pairs and lifted onto the surface, and the results are judged mostly by their
 * parameters.
 */
#include "kernel/meshing/seam_closing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/meshing/boundary_loops.hpp"
#include "kernel/meshing/testing/meshing_test_support.hpp"

namespace vantorel::kernel::meshing {
namespace {

using testing::kPi;

Polyline uv_run(const ModelSurface& s, const std::vector<Point2>& uvs) {
  Polyline p;
  for (const Point2& uv : uvs) {
    const Point3 x = s.evaluate(uv.x, uv.y);
    p.push_back({uv.x, uv.y, x.x, x.y, x.z});
  }
  return p;
}

std::vector<double> us_of(const Polyline& p) {
  std::vector<double> out;
  for (const auto& x : p) out.push_back(x.u);
  return out;
}

TEST(SeamClosing, FoldIntoRange) {
  const ModelSurface s = testing::torus();
  // The front lies below lo by less than the tolerance, so the shift is zero and the values must
  // come back exactly equal.
  Polyline inside = uv_run(s, {{-5e-7, 1}, {3, 1}, {6, 1}});
  fold_into_range(inside, 0, 0, 2 * kPi);
  EXPECT_EQ(us_of(inside), (std::vector<double>{-5e-7, 3, 6}));
  // Here the front is just short of hi and counts as the next turn: both vertices drop by 2π.
  Polyline near_hi = uv_run(s, {{2 * kPi - 5e-7, 1}, {2 * kPi + 1, 1}});
  fold_into_range(near_hi, 0, 0, 2 * kPi);
  EXPECT_NEAR(near_hi[0].u, -5e-7, 1e-12);
  EXPECT_NEAR(near_hi[1].u, 1.0, 1e-12);
}

TEST(SeamClosing, AlignNeverShiftsByMoreThanFourTurns) {
  const ModelSurface s = testing::torus();
  const Polyline a = uv_run(s, {{0, 1}, {0.5, 1}});
  // 60 is more than nine turns away from A, so the joint extent shrinks with each turn taken off,
  // and the search stops at its limit, k = −4.
  Polyline b = uv_run(s, {{60, 2}, {60.5, 2}});
  align_polyline_period(a, b, 0);
  EXPECT_DOUBLE_EQ(b[0].u, 60 - 8 * kPi);
}

TEST(SeamClosing, StraighteningKeepsOneVertexAtEachSeam) {
  const ModelSurface s = testing::torus();
  // The vertices 5e-7 from either seam must vanish, leaving the exact ends and the two inner
  // vertices.
  Polyline a = uv_run(s, {{0, 1}, {5e-7, 1}, {2, 1}, {4, 1}, {2 * kPi - 5e-7, 1}, {2 * kPi, 1}});
  ASSERT_TRUE(straighten_full_turn_polyline(a, 0, kPeriod, 0.0, 1.0, s));
  EXPECT_EQ(us_of(a), (std::vector<double>{0, 2, 4, kPeriod}));
  Polyline b = a;
  // The requested sign is opposite to the run's own, so this also covers the reversal and the
  // downward wrapping.
  ASSERT_TRUE(straighten_full_turn_polyline(b, 0, kPeriod, kPeriod, -1.0, s));
  EXPECT_EQ(us_of(b), (std::vector<double>{kPeriod, 4, 2, 0}));
}

// A single open polyline that runs in +u over a bounded domain without a
// pole closes over the domain edge above it, counter-clockwise.
TEST(SeamClosing, SingleOpenPolylineClosesAlongTheDomain) {
  const ModelSurface s = testing::torus();
  mesh::SurfacePointCache cache;
  // The run rises in v too, but u decides: the corners are (2π, 2π) and (0, 2π), which puts the
  // largest v on the upper edge.
  const std::optional<Polyline> loop =
      close_single_polyline(uv_run(s, {{1, 1}, {2, 1.5}}), s, cache, 0.01);
  ASSERT_TRUE(loop.has_value());
  EXPECT_GT(doubled_signed_area(*loop), 0.0);
  const auto v_max = std::max_element(loop->begin(), loop->end(),
                                      [](const auto& p, const auto& q) { return p.v < q.v; });
  EXPECT_DOUBLE_EQ(v_max->v, 2 * kPi);
  // Ends that agree cannot be closed along the domain.
  EXPECT_FALSE(close_single_polyline(uv_run(s, {{1, 1}, {1, 1}}), s, cache, 0.01));
}

// A full circle around a cone closes through the apex: the derivative along
// the angle is linear in the profile parameter, so one secant step finds it.
TEST(SeamClosing, FullTurnAroundAConeClosesThroughItsApex) {
  geometry::Curve line = geometry::Line<Point3>{Point3(0, 0, 1), Point3(1, 0, 0)};
  const ModelSurface cone = geometry::RevolutedCurve{geometry::RevolutionSurface{
      std::move(line), geometry::Revolution{Point3(0, 0, 0), Vector3(0, 0, 1)}}};
  std::vector<Point2> circle;
  // Seventeen vertices, the last a whole period after the first, make this a full turn in v rather
  // than a run with equal ends.
  for (int k = 0; k <= 16; ++k) circle.emplace_back(0.5, 2 * kPi * k / 16);
  mesh::SurfacePointCache cache;
  const std::optional<Polyline> loop = close_single_polyline(uv_run(cone, circle), cone, cache, 0.01);
  ASSERT_TRUE(loop.has_value());
  const auto u_min = std::min_element(loop->begin(), loop->end(),
                                      [](const auto& p, const auto& q) { return p.u < q.u; });
  // The circle itself stays at u = 0.5, where the angular derivative has length 0.5; with slope 1
  // the secant gives 0.5 − 0.5/1 = 0. Only the inserted segments can reach that value.
  EXPECT_NEAR(u_min->u, 0.0, 1e-9);
  EXPECT_NEAR(u_min->z, 1.0, 1e-9);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
