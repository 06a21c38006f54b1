#include "kernel/fillet/surfaces/section_arc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "kernel/geometry/curve_join.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::fillet {
namespace {

using core::to_homogeneous;
using geometry::KnotVec;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The smallest distance from `point` to 2001 samples of the arc.
double sampled_distance(const RationalCurve& arc, const Point3& point) {
  double best = kInf;
  for (int i = 0; i <= 2000; ++i)
    best = std::min(best, core::distance(arc.evaluate(i / 2000.0), point));
  return best;
}

struct ArcCase {
  const char* name;
  Point3 p0, c, p1;
  double w0, w1;
  Point3 centre;
  double radius;
  Point3 off_arc;  // a point of the circle on the arc that does not contain c
};

TEST(ThreePointArc, ArcOfTheCircleThroughThePointsThatContainsTheMiddle) {
  const double h = std::sqrt(0.5);
  const ArcCase cases[] = {
      {"half circle", {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, 1, 1, {0, 0, 0}, 1, {0, -1, 0}},
      {"270 degrees", {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, 1, 1, {0, 0, 0}, 1, {h, -h, 0}},
      {"unequal weights", {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, 4, 1, {0, 0, 0}, 1, {0, -1, 0}},
      {"quarter, off the origin",
       {5, 2, 1},
       {3 + 2 * h, 2, 1 + 2 * h},
       {3, 2, 3},
       1,
       1,
       {3, 2, 1},
       2,
       {1, 2, 1}},
      {"short arc",
       {2, 0.1, 0},
       {std::hypot(2, 0.1), 0, 0},
       {2, -0.1, 0},
       1,
       1,
       {0, 0, 0},
       std::hypot(2, 0.1),
       {-2, 0, 0}},
  };
  for (const ArcCase& k : cases) {
    SCOPED_TRACE(k.name);
    const auto arc = three_point_arc(to_homogeneous(k.p0, k.w0), to_homogeneous(k.p1, k.w1), k.c);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->knot_vec(), KnotVec::from_vec({0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}));
    ASSERT_EQ(arc->control_points().size(), 6u);
    // The ends keep the given homogeneous points, weights included.
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(arc->control_points().front()[i], to_homogeneous(k.p0, k.w0)[i], 1e-12);
      EXPECT_NEAR(arc->control_points().back()[i], to_homogeneous(k.p1, k.w1)[i], 1e-12);
    }
    for (int i = 0; i <= 64; ++i)
      EXPECT_NEAR(core::distance(arc->evaluate(i / 64.0), k.centre), k.radius, 1e-12 * k.radius);
    EXPECT_LT(sampled_distance(*arc, k.c), 5e-3 * k.radius);
    EXPECT_GT(sampled_distance(*arc, k.off_arc), 0.5 * k.radius);
  }
}

TEST(ThreePointArc, EqualWeightsHalfCirclePassesTheMiddleAtTheHalfParameter) {
  const auto arc = three_point_arc({1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0});
  ASSERT_TRUE(arc);
  const Point3 mid = arc->evaluate(0.5);
  EXPECT_NEAR(mid.x, 0.0, 1e-15);
  EXPECT_NEAR(mid.y, 1.0, 1e-15);
  // The unsplit middle weight cos(π/2) is 0: the inserted knot at 0.5 puts
  // the third and fourth weights at 0.5 apart from rounding.
  EXPECT_NEAR(arc->control_points()[2].w, 0.5, 1e-15);
}

TEST(ThreePointArc, CollinearOrCoincidentPointsGiveNoArc) {
  EXPECT_FALSE(three_point_arc({0, 0, 0, 1}, {2, 0, 0, 1}, {1, 0, 0}));
  EXPECT_FALSE(three_point_arc({0, 0, 0, 1}, {2, 0, 0, 1}, {5, 0, 0}));
  EXPECT_FALSE(three_point_arc({1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0}));
  EXPECT_FALSE(three_point_arc({1, 1, 1, 1}, {2, 0, 0, 1}, {1, 1, 1}));
  EXPECT_FALSE(three_point_arc({kInf, 0, 0, 1}, {2, 0, 0, 1}, {1, 1, 0}));
}

// Two cubic pieces along v over [0, 1] and [1, 2], two rows; the join's
// columns 3 and 4 coincide unless `gap` moves one of them in row 1.
NurbsSurface two_piece_surface(double gap) {
  std::vector<std::vector<Vector4>> rows(2);
  for (int r = 0; r < 2; ++r)
    for (int j = 0; j < 8; ++j) {
      const double x = j < 4 ? j : j - 1;
      rows[r].push_back({x, r * 1.0, x * x * 0.1, 1.0});
    }
  rows[1][4].y += gap;
  return NurbsSurface(KnotVec::bezier_knots(1),
                      KnotVec::from_vec({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}), rows);
}

TEST(KnotBreakIndices, JoinOfFullMultiplicityWithCoincidingColumns) {
  EXPECT_EQ(knot_break_indices(two_piece_surface(0.0)), (std::vector<std::size_t>{4}));
  EXPECT_EQ(knot_break_indices(two_piece_surface(9e-7)), (std::vector<std::size_t>{4}));
  EXPECT_TRUE(knot_break_indices(two_piece_surface(2e-6)).empty());
}

TEST(KnotBreakIndices, OrdinaryKnotsAreNoJoins) {
  // Interior knot 1 of multiplicity 3 (= degree): continuous, not a join,
  // even where neighbouring columns happen to coincide.
  std::vector<std::vector<Vector4>> rows(2, std::vector<Vector4>(7, Vector4{1, 2, 3, 1}));
  const NurbsSurface surface(KnotVec::bezier_knots(1),
                             KnotVec::from_vec({0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}), rows);
  EXPECT_TRUE(knot_break_indices(surface).empty());
}

TEST(KnotBreakIndices, AgreeWithTheJoinMerge) {
  const NurbsSurface surface = two_piece_surface(0.0);
  const auto merged = geometry::merge_duplicate_v_joints(surface.non_rationalized());
  EXPECT_EQ(merged.n_v() + knot_break_indices(surface).size(), surface.n_v());
}

}  // namespace
}  // namespace vantorel::kernel::fillet
