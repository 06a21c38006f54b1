#include "kernel/mesh/polyline_curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Matrix3;
using core::Point2;
using core::Vector3;
using geometry::BsplineCurve;
using geometry::KnotVec;
using geometry::NurbsCurve;
using geometry::TrimmedCurve;
using geometry::UnitConic;
using geometry::UvConic;
using geometry::UvCurve;
using geometry::testing::stop_text;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
const std::string kToleranceStop = "tolerance must be no less than 1e-6";

UvCurve quadratic(Point2 middle) {
  return BsplineCurve<Point2>(KnotVec::bezier_knots(2), {{0, 0}, middle, {1, 0}});
}

UvCurve circle(const Matrix3& m, bool orientation = true) {
  return UvConic{TrimmedCurve<UnitConic>{UnitConic::Ellipse, {0.0, kTwoPi}}, m, orientation};
}

Matrix3 placement(double scale) {
  return Matrix3::from_cols({scale, 0, 0}, {0, scale, 0}, {0.5, 0.5, 1});
}

TEST(UvCurveDivision, ControlPolygonNearTheChordGivesTheChord) {
  struct Case {
    const char* name;
    UvCurve curve;
    double tol;
    bool chord;
  };
  // The control points bunch towards the end, so the curve drifts along the
  // chord: the adaptive division would split it, the shortcut does not.
  const Case cases[] = {
      {"straight B-spline", quadratic({0.9, 0.0}), 1e-3, true},
      // Exactly max(tol, 1e-6) from the chord still counts as on it.
      {"stray equal to the tolerance", quadratic({0.9, 0.001}), 0.001, true},
      {"stray equal to the floor", quadratic({0.9, 1e-6}), 0.0, true},
      {"stray beyond the tolerance", quadratic({0.9, 0.0011}), 0.001, false},
      {"straight polyline", geometry::Polyline<Point2>{{{0, 0}, {0.5, 0}, {1, 0}}}, 1e-3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Point2> points = uv_curve_division(c.curve, c.tol);
    EXPECT_EQ(points.front(), Point2(0, 0));
    EXPECT_EQ(points.back(), Point2(1, 0));
    if (c.chord) {
      EXPECT_EQ(points.size(), 2u);
    } else {
      EXPECT_GT(points.size(), 2u);
    }
  }
}

TEST(UvCurveDivision, ZeroWeightSkipsTheShortcut) {
  // The middle control point lies at infinity on the chord's line; the curve
  // runs past the end point and back, which only the division shows.
  const UvCurve rational = NurbsCurve<Vector3>(
      KnotVec::bezier_knots(2), {Vector3(0, 0, 1), Vector3(0.5, 0, 0), Vector3(1, 0, 1)});
  const std::vector<Point2> points = uv_curve_division(rational, 1e-3);
  EXPECT_GT(points.size(), 2u);
  EXPECT_EQ(points.front(), Point2(0, 0));
  EXPECT_EQ(points.back(), Point2(1, 0));
  const double farthest =
      std::max_element(points.begin(), points.end(), [](auto a, auto b) { return a.x < b.x; })->x;
  EXPECT_GT(farthest, 1.2);
}

TEST(UvCurveDivision, PolylineWalksItsVerticesAndRepeatsTheLast) {
  const std::vector<Point2> bend{{0, 0}, {1, 0}, {1, 1}, {2, 1}};
  EXPECT_EQ(uv_curve_division(geometry::Polyline<Point2>{bend}, 1e-3),
            (std::vector<Point2>{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 1}}));
}

TEST(UvCurveDivision, ConicsDivideInTheirOwnCoordinates) {
  const std::vector<Point2> unit = uv_curve_division(circle(Matrix3::identity()), 0.01);
  EXPECT_EQ(unit.size(), 24u);
  EXPECT_NEAR(core::distance(unit.front(), unit.back()), 0.0, 1e-12);
  // Tolerances beyond 0.8 of the scale keep the widest step.
  EXPECT_EQ(uv_curve_division(circle(Matrix3::identity()), 100.0).size(), 4u);
  // Backwards: the same points in reverse order.
  const std::vector<Point2> forward = uv_curve_division(circle(placement(2.0)), 0.01);
  std::vector<Point2> backward = uv_curve_division(circle(placement(2.0), false), 0.01);
  ASSERT_EQ(backward.size(), forward.size());
  std::reverse(backward.begin(), backward.end());
  for (std::size_t i = 0; i < forward.size(); ++i)
    EXPECT_LE(core::distance(forward[i], backward[i]), 1e-12) << i;

  EXPECT_EQ(stop_text([] {
              uv_curve_division(circle(Matrix3::from_cols({0, 0, 0}, {0, 1, 0}, {0, 0, 1})), 0.1);
            }),
            "transform matrix must be invertible!");
  EXPECT_EQ(stop_text([] { uv_curve_division(circle(placement(1000.0)), 1e-4); }), kToleranceStop);
}

TEST(UvCurveDivision, SplinesOffTheChordRefuseFineTolerances) {
  EXPECT_EQ(stop_text([] { uv_curve_division(quadratic({0.5, 1.0}), 5e-7); }), kToleranceStop);
}

TEST(TryUvCurveDivision, NothingBelowTheFloorExceptForShrinkingConics) {
  const UvCurve line = geometry::Line<Point2>{{0, 0}, {1, 1}};
  const UvCurve polyline = geometry::Polyline<Point2>{{{0, 0}, {1, 1}}};
  for (const UvCurve& curve : {line, polyline, quadratic({0.5, 1.0})}) {
    EXPECT_FALSE(try_uv_curve_division(curve, 0.0, 1.0, 5e-7));
    const auto d = try_uv_curve_division(curve, 0.0, 1.0, 1e-3);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->params.front(), 0.0);
    EXPECT_EQ(d->params.back(), 1.0);
  }
  // The affine placement's third column norm is 1, so shrinking x and y
  // alone does not loosen the tolerance; shrinking the third row does.
  const Matrix3 shrink = Matrix3::from_cols({0.1, 0, 0}, {0, 0.1, 0}, {0, 0, 0.1});
  const auto d = try_uv_curve_division(circle(shrink), 0.0, kTwoPi, 5e-7);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->params.back(), kTwoPi);
  EXPECT_FALSE(try_uv_curve_division(circle(placement(0.1)), 0.0, kTwoPi, 5e-7));
  EXPECT_FALSE(try_uv_curve_division(circle(placement(0.0)), 0.0, 1.0, 0.1));
}

}  // namespace
}  // namespace vantorel::kernel::mesh
