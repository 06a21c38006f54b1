/*
 * Pins down the knot vectors, limits, control points and curve maps of the STEP spline helpers
 * with small hand-worked inputs. Most comparisons are exact, including the refusal messages, so a
 * change of wording or of rounding shows up here. Records are built in memory by point_records
 * instead of being read from STEP text, and the length scale is set by a ConversionScaleScope only
 * in the test that needs one.
 */
#include "kernel/io/convert/knot_conversion.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/io/convert/conversion_scale.hpp"

namespace vantorel::kernel::io::convert {
namespace {

using core::Point2;
using core::Point3;
using geometry::GeometryError;
using geometry::KnotVec;

// Returns a copy, so it can be called on a temporary KnotVec.
std::vector<double> values(const KnotVec& k) { return k.as_slice(); }

// Coordinate lists are stored at the length given, which lets a test supply too few or too many.
PointRecords point_records(const std::vector<std::vector<double>>& coordinates) {
  PointRecords records;
  for (const auto& c : coordinates) {
    records.push_back(entities::Box<entities::CartesianPoint>::of(entities::CartesianPoint{"", c}));
  }
  return records;
}

TEST(StepKnotForms, UniformAndQuasiUniformVectors) {
  // n + d + 1 = 8 values, starting at −d and ending at n.
  EXPECT_EQ(values(step_uniform_knots(4, 3)), (std::vector<double>{-3, -2, -1, 0, 1, 2, 3, 4}));
  struct Case {
    std::size_t n, d;
    std::vector<double> knots;
  };
  // The second case has n = d + 1: one span, no interior knots, the same values as the Bézier
  // form. The other two have 3 and 4 spans, so scaling thirds and quarters must land on whole
  // numbers exactly.
  const Case cases[] = {
      {5, 2, {0, 0, 0, 1, 2, 3, 3, 3}},
      {4, 3, {0, 0, 0, 0, 1, 1, 1, 1}},
      {7, 3, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    auto knots = step_quasi_uniform_knots(c.n, c.d);
    ASSERT_TRUE(knots) << c.n << " " << c.d;
    EXPECT_EQ(values(*knots), c.knots) << c.n << " " << c.d;
  }
}

TEST(StepKnotForms, QuasiUniformWithoutMoreControlPointsThanDegreeIsRefused) {
  // Equal n and d pass the first test and fail on the zero span count, even for 0 and 0; only n <
  // d gives the longer message.
  EXPECT_EQ(step_quasi_uniform_knots(3, 3).error().message, "The scalar 0 is not positive.");
  EXPECT_EQ(step_quasi_uniform_knots(0, 0).error().message, "The scalar 0 is not positive.");
  EXPECT_EQ(step_quasi_uniform_knots(2, 3).error().message,
            "A quasi-uniform B-spline needs more control points than its degree (2 control "
            "points, degree 3).");
}

TEST(StepKnotForms, WithKnotsPairsUpToTheShorterListAndChecksBeforeExpanding) {
  // The third multiplicity has no value to repeat and is ignored.
  auto knots = knots_from_step({0, 1}, {4, 4, 2});
  ASSERT_TRUE(knots);
  EXPECT_EQ(values(*knots), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(values(*knots_from_step({0, 0.5, 1}, {2, 0, 2})), (std::vector<double>{0, 0, 1, 1}));

  // Three knots are well within the limit, so this failure comes from the order check during
  // expansion.
  EXPECT_EQ(knots_from_step({0, 0.5, 0.2}, {1, 1, 1}).error(),
            geometry_error(GeometryError::NotSortedVector()));
  EXPECT_EQ(knots_from_step({0, 1}, {2, -1}).error().message,
            "STEP B-spline refused: the knot multiplicity -1 is negative.");
  // Counts a small file can write but no curve can use.
  EXPECT_EQ(knots_from_step({0, 1}, {INT64_MAX, INT64_MAX}).error().message,
            "STEP B-spline refused: its knot multiplicities add up to more than 4194369 knots.");
}

TEST(StepKnotForms, DegreesAreCountsWithinTheLimit) {
  EXPECT_EQ(*checked_degree(0), 0u);
  // The limit itself is allowed; 65 is the first degree refused.
  EXPECT_EQ(*checked_degree(64), 64u);
  EXPECT_EQ(checked_degree(-1).error().message, "STEP B-spline refused: the degree -1 is negative.");
  EXPECT_EQ(checked_degree(65).error().message, "STEP B-spline refused: the degree 65 is above 64.");
}

TEST(StepKnotForms, TinyRangesBecomeTheUnitInterval) {
  // The range equals the 1e-6 limit, which is inclusive, and the middle knot 5e-7 goes to 0.5.
  EXPECT_EQ(values(rescale_tiny_range(KnotVec::from_vec({0, 0, 5e-7, 1e-6, 1e-6}))),
            (std::vector<double>{0, 0, 0.5, 1, 1}));
  // The start is subtracted before dividing, so a range away from zero also begins at 0.
  EXPECT_EQ(values(rescale_tiny_range(KnotVec::from_vec({5, 5, 5.0000005, 5.0000005}))),
            (std::vector<double>{0, 0, 1, 1}));
  // Left as they are: a range of ordinary size, a zero range that cannot be divided by, and an
  // empty list.
  for (const std::vector<double>& kept :
       {std::vector<double>{0, 0, 1, 1}, std::vector<double>{1, 1}, std::vector<double>{}}) {
    EXPECT_EQ(values(rescale_tiny_range(KnotVec::from_vec(kept))), kept);
  }
}

TEST(StepControlPoints, SpacePointsAreScaledParameterPointsAreNot) {
  // Two, no and four coordinates: missing ones must read as 0 and a fourth must be ignored.
  const PointRecords records = point_records({{1, 2}, {}, {1, 2, 3, 4}});
  ConversionScaleScope scope(10.0);
  EXPECT_EQ(scaled_points_from_step(records),
            (std::vector<Point3>{{10, 20, 0}, {0, 0, 0}, {10, 20, 30}}));
  // The scope with factor 10 is still open, so unchanged values show that parameter points bypass
  // it.
  EXPECT_EQ(uv_points_from_step(records), (std::vector<Point2>{{1, 2}, {0, 0}, {1, 2}}));
  const auto grid = scaled_point_grid_from_step({records, {}});
  ASSERT_EQ(grid.size(), 2u);
  EXPECT_EQ(grid[0].size(), 3u);
  EXPECT_TRUE(grid[1].empty());
}

TEST(StepControlPoints, WeightsMakeHomogeneousPointsOverTheShorterList) {
  // The third point has no weight and is dropped, not given a default weight.
  const auto points = weighted_control_points({{1, 2, 3}, {1, 1, 1}, {5, 5, 5}}, {2, 0.5});
  EXPECT_EQ(points, (std::vector<core::Vector4>{{2, 4, 6, 2}, {0.5, 0.5, 0.5, 0.5}}));
  EXPECT_EQ(weighted_uv_points({{1, 2}}, {3, 4}), (std::vector<core::Vector3>{{3, 6, 3}}));

  const std::vector<std::vector<Point3>> rows{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                                              {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}};
  // Both grids have two rows; it is the second pair, 3 points against 2 weights, that must fail
  // the whole grid.
  EXPECT_EQ(weighted_control_grid(rows, {{1, 1, 1}, {1, 1}}).error(),
            GeometryError::DifferentLength());
  const auto grid = weighted_control_grid(rows, {{1, 2, 1}, {1, 1, 1}});
  ASSERT_TRUE(grid);
  EXPECT_EQ((*grid)[0][1], core::Vector4(2, 0, 0, 2));
}

TEST(UvCurveTransform, EveryKindMapsItsPointsAndKeepsItsParameters) {
  // Given by columns: a scaling by 10 followed by a move of (1, 2), so (1, 1) goes to (11, 12).
  const core::Matrix3 m = core::Matrix3::from_cols({10, 0, 0}, {0, 10, 0}, {1, 2, 1});
  const geometry::UvCurve line = geometry::Line<Point2>{{1, 1}, {2, 3}};
  EXPECT_EQ(transformed(line, core::Matrix3::from_cols({10, 0, 0}, {0, 10, 0}, {0, 0, 1})),
            geometry::UvCurve(geometry::Line<Point2>{{10, 10}, {20, 30}}));

  const geometry::UvCurve polyline = geometry::Polyline<Point2>{{{0, 0}, {1, 1}}};
  EXPECT_EQ(transformed(polyline, m), geometry::UvCurve(geometry::Polyline<Point2>{{{1, 2}, {11, 12}}}));

  const KnotVec knots = KnotVec::bezier_knots(1);
  const geometry::UvCurve bspline = geometry::BsplineCurve<Point2>(knots, {{0, 0}, {1, 0}});
  EXPECT_EQ(transformed(bspline, m),
            geometry::UvCurve(geometry::BsplineCurve<Point2>(knots, {{1, 2}, {11, 2}})));

  // Homogeneous points take the full product: the translation is weighted.
  const geometry::UvCurve nurbs = geometry::NurbsCurve<core::Vector3>(knots, {{0, 0, 2}, {2, 0, 2}});
  // Dividing by the weight 2 gives (1, 2) and (11, 2), the same points as in the unweighted
  // B-spline case above.
  EXPECT_EQ(transformed(nurbs, m),
            geometry::UvCurve(geometry::NurbsCurve<core::Vector3>(knots, {{2, 4, 2}, {22, 4, 2}})));

  const core::Matrix3 frame = core::Matrix3::from_cols({2, 0, 0}, {0, 2, 0}, {1, 1, 1});
  // The orientation is false so that a map that reset it to true would be caught.
  const geometry::UvConic conic{{geometry::UnitConic::Ellipse, {0.0, 1.0}}, frame, false};
  const geometry::UvCurve mapped = transformed(geometry::UvCurve(conic), m);
  const auto& out = std::get<geometry::UvConic>(mapped.kind);
  EXPECT_EQ(out.entity, conic.entity);
  EXPECT_FALSE(out.orientation);
  // The order of the product matters: m * frame puts the centre (1, 1) at (11, 12), while frame *
  // m would put it at (3, 5).
  EXPECT_EQ(out.transform, m * frame);
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
