/*
 * Pins the text and the refusals of the STEP writers, mostly by comparing whole strings, so that a
 * change in spacing, separators or number spelling shows up here. Successful calls append to one
 * string, which also proves that the writers add to it and do not replace it. Several refusal
 * tests send a row of failing calls at the same string and compare it once at the end, so a
 * leftover from one of them is caught. The curve writer appears where it shares the knot reduction
 * and the id check with the surfaces.
 */
#include "kernel/io/save/step_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/io/save/step_curve_entities.hpp"

namespace vantorel::kernel::io {
namespace {

using geometry::BsplineSurface;
using geometry::KnotVec;
using geometry::NurbsSurface;
using core::Vector4;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The rows sit on both sides of each limit: 0.01 stays plain while 0.009999999 turns scientific,
// and 9999999999999998.0, the last double below 1e16, stays plain while 1e16 takes an exponent.
// The last three rows show that step_real itself spells non-finite values and does not refuse
// them.
TEST(StepRealTest, ScientificBelowOneHundredthShortestOtherwise) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
      {-2.25, "-2.25"},
      {123.456, "123.456"},
      {0.01, "0.01"},
      {-0.01, "-0.01"},
      {0.005, "5.0000000000E-3"},
      {-0.005, "-5.0000000000E-3"},
      {0.00125, "1.2500000000E-3"},
      {0.009999999, "9.9999990000E-3"},
      {1e-7, "1.0000000000E-7"},
      {5e-7, "5.0000000000E-7"},
      {1.0 / 3.0 * 1e-3, "3.3333333333E-4"},
      {1e-300, "1.0000000000E-300"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1.0E16"},
      {1e20, "1.0E20"},
      {-1.5e20, "-1.5E20"},
      {1e300, "1.0E300"},
      {kNaN, "NaN"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(step_real(c.x), c.text) << c.text;
}

TEST(StepTextTest, ListsAndIdRuns) {
  std::string out;
  const std::vector<double> reals = {1.0, 0.005, -3.0};
  ASSERT_TRUE(write_real_list(reals, out));
  out += ' ';
  ASSERT_TRUE(write_real_list(std::vector<double>{}, out));
  out += ' ';
  write_id_range(3, 5, out);
  out += ' ';
  // A first id above the last is how surface_header describes an empty row, so it has to come out
  // as "()".
  write_id_range(5, 4, out);
  out += ' ';
  // After #8 only 1 is left up to 9, less than the step of 3, so the list ends there.
  write_id_step_range(2, 9, 3, out);
  out += ' ';
  // Adding 5 to 2^64 − 2 would wrap to 3, so the range must stop after its first id.
  write_id_step_range(std::numeric_limits<std::uint64_t>::max() - 1,
                      std::numeric_limits<std::uint64_t>::max(), 5, out);
  out += ' ';
  const std::vector<std::size_t> counts = {3, 1, 3};
  write_count_list(counts, out);
  out += ' ';
  const std::vector<std::vector<double>> rows = {{1.0, 0.5}, {}};
  ASSERT_TRUE(write_real_rows(rows, out));
  EXPECT_EQ(out,
            "(1.0, 5.0000000000E-3, -3.0) () (#3, #4, #5) () (#2, #5, #8) "
            "(#18446744073709551614) (3, 1, 3) ((1.0, 0.5), ())");
}

TEST(StepTextTest, PointDirectionAndVectorInstances) {
  std::string out;
  ASSERT_TRUE(write_cartesian_point(Point3(1, 0.005, -3), 7, out));
  // The vector takes two ids, 10 and 11, which is why the next instance starts at 12. Its length
  // is 5 and its direction (3/5, 4/5).
  ASSERT_TRUE(write_vector(Vector2(3, 4), 10, out));
  ASSERT_TRUE(write_direction(Vector3(0, 0, 1), 12, out));
  EXPECT_EQ(out,
            "#7 = CARTESIAN_POINT('', (1.0, 5.0000000000E-3, -3.0));\n"
            "#10 = VECTOR('', #11, 5.0);\n"
            "#11 = DIRECTION('', (0.6, 0.8));\n"
            "#12 = DIRECTION('', (0.0, 0.0, 1.0));\n");
}

TEST(StepTextTest, NonFiniteValuesAndZeroDirectionsAreRefusedWithoutOutput) {
  std::string out = "kept";
  // The NaN is found only after the start of the instance has been appended, so this call
  // exercises the rollback as well as the message.
  auto point = write_cartesian_point(Point3(1, kNaN, 0), 1, out);
  ASSERT_FALSE(point);
  EXPECT_EQ(point.error(), "A non-finite number (NaN) cannot be written to a STEP file.");
  auto vector = write_vector(Vector3(0, 0, 0), 2, out);
  ASSERT_FALSE(vector);
  EXPECT_EQ(vector.error(), "A vector of length zero cannot be written to a STEP file.");
  auto direction = write_direction(Vector2(0, 0), 3, out);
  ASSERT_FALSE(direction);
  EXPECT_EQ(direction.error(), "A direction of length zero cannot be written to a STEP file.");
  EXPECT_FALSE(write_vector(Vector3(kInf, 0, 0), 4, out));
  // The first row is good and the second is not, so text of the first row has to be taken back.
  // The two points below repeat this for instances.
  const std::vector<std::vector<double>> rows = {{1.0}, {kInf}};
  auto list = write_real_rows(rows, out);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "A non-finite number (inf) cannot be written to a STEP file.");
  const std::vector<Point2> points = {{0, 0}, {1, -kInf}};
  EXPECT_FALSE(write_cartesian_points(points, 5, out));
  EXPECT_EQ(out, "kept");
}

BsplineSurface<Point3> two_by_three(KnotVec u_knots) {
  return BsplineSurface<Point3>(std::move(u_knots), KnotVec::from_vec({0, 0, 0, 1, 1, 1}),
                                {{{0, 0, 0}, {0, 1, 0}, {0, 2, 1}},
                                 {{1, 0, 0}, {1, 1, 0.005}, {1, 2, 1}}});
}

TEST(StepTextTest, BsplineSurfaceEntity) {
  std::string out;
  // The surface takes #20 and its six points #21 to #26, row by row.
  ASSERT_TRUE(write_bspline_surface(20, two_by_three(KnotVec::from_vec({0, 0, 1, 1})), out));
  EXPECT_EQ(out,
            "#20 = B_SPLINE_SURFACE_WITH_KNOTS('', 1, 2, ((#21, #22, #23), (#24, #25, #26)), "
            ".UNSPECIFIED., .U., .U., .U., (2, 2), (3, 3), (0.0, 1.0), (0.0, 1.0), "
            ".UNSPECIFIED.);\n"
            "#21 = CARTESIAN_POINT('', (0.0, 0.0, 0.0));\n"
            "#22 = CARTESIAN_POINT('', (0.0, 1.0, 0.0));\n"
            "#23 = CARTESIAN_POINT('', (0.0, 2.0, 1.0));\n"
            "#24 = CARTESIAN_POINT('', (1.0, 0.0, 0.0));\n"
            "#25 = CARTESIAN_POINT('', (1.0, 1.0, 5.0000000000E-3));\n"
            "#26 = CARTESIAN_POINT('', (1.0, 2.0, 1.0));\n");
}

// Knots 5e-7 apart are distinct knots: merging them would write another
// curve or surface. Both writers share the reduction to runs.
TEST(StepTextTest, OnlyEqualKnotsFormOneRun) {
  std::string out;
  // Four u knots with only the last two equal make three runs, with multiplicities (1, 1, 2).
  ASSERT_TRUE(write_bspline_surface(1, two_by_three(KnotVec::from_vec({0, 5e-7, 1, 1})), out));
  EXPECT_NE(out.find("(1, 1, 2), (3, 3), (0.0, 5.0000000000E-7, 1.0), (0.0, 1.0)"),
            std::string::npos)
      << out;

  // Six knots for four points give degree 1. The two middle knots differ by 5e-7 and must stay two
  // runs of one.
  const geometry::Curve curve(geometry::BsplineCurve<Point3>(
      KnotVec::from_vec({0, 0, 0.5, 0.5 + 5e-7, 1, 1}),
      {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)}));
  std::string curve_text;
  ASSERT_TRUE(write_step_curve(curve, 1, curve_text));
  EXPECT_NE(curve_text.find("(2, 1, 1, 2), (0.0, 0.5, 0.5000005, 1.0)"), std::string::npos)
      << curve_text;
}

// A finite vector is written whatever its magnitude: its length and
// direction are computed without overflowing or underflowing squares.
TEST(StepTextTest, VectorsOfExtremeButFiniteLength) {
  struct Case {
    Vector3 vector;
    const char* text;
  };
  // The squares of the first vector add up to 2e400, beyond the double range, and the square of
  // 1e-200 underflows to zero. The third component is subnormal, where doubles lie about 4.9e-324
  // apart, so the nearest one to 3e-320 prints as 2.9999666015E-320.
  const Case cases[] = {
      {Vector3(1e200, 1e200, 0),
       "#1 = VECTOR('', #2, 1.414213562373095E200);\n"
       "#2 = DIRECTION('', (0.7071067811865475, 0.7071067811865475, 0.0));\n"},
      {Vector3(1e-200, 0, 0),
       "#1 = VECTOR('', #2, 1.0000000000E-200);\n#2 = DIRECTION('', (1.0, 0.0, 0.0));\n"},
      {Vector3(0, -3e-320, 0),
       "#1 = VECTOR('', #2, 2.9999666015E-320);\n#2 = DIRECTION('', (0.0, -1.0, 0.0));\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(write_vector(c.vector, 1, out)) << c.text;
    EXPECT_EQ(out, c.text);
  }
  // Only a length beyond the largest double is left to refuse.
  std::string out;
  const double big = std::numeric_limits<double>::max();
  // Both components are finite, but the length is 1.414… times the largest double, so the sentence
  // names inf.
  EXPECT_EQ(write_vector(Vector3(big, big, 0), 1, out).error(),
            "A non-finite number (inf) cannot be written to a STEP file.");
  EXPECT_EQ(out, "");
}

// Ids at the top of the 64-bit range would wrap around to #0.
TEST(StepTextTest, EntityIdsThatWouldWrapAreRefusedWithoutOutput) {
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  std::string out = "kept";
  EXPECT_FALSE(write_vector(Vector3(1, 0, 0), top, out));
  const std::vector<Point3> points(3, Point3(0, 0, 0));
  EXPECT_FALSE(write_cartesian_points(points, top - 1, out));
  EXPECT_FALSE(write_bspline_surface(top - 5, two_by_three(KnotVec::from_vec({0, 0, 1, 1})), out));
  const geometry::Curve line(geometry::Line<Point3>{Point3(0, 0, 0), Point3(1, 0, 0)});
  EXPECT_EQ(write_step_curve(line, top - 2, out).error(),
            "Entity ids from #18446744073709551613 on for 4 instances pass the largest id a STEP "
            "file can number.");
  EXPECT_EQ(out, "kept");
  // The very last ids are still usable.
  ASSERT_TRUE(write_vector(Vector3(1, 0, 0), top - 1, out));
  EXPECT_NE(out.find("#18446744073709551615 = DIRECTION"), std::string::npos);
}

TEST(StepTextTest, RationalSurfaceEntityWritesWeightsAndDividedPoints) {
  // The control points are given as (x, y, z, w) with the coordinates already multiplied by the
  // weight, so (2, 0, 0, 2) is written as the point (1, 0, 0) with weight 2.
  const NurbsSurface surface(KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
                             {{{0, 0, 0, 1}, {1, 0, 0.5, 0.5}}, {{2, 0, 0, 2}, {1, 1, 1, 1}}});
  std::string out;
  ASSERT_TRUE(write_rational_bspline_surface(4, surface, out));
  EXPECT_EQ(out,
            "#4 = (\n"
            "    BOUNDED_SURFACE()\n"
            "    B_SPLINE_SURFACE(1, 1, ((#5, #6), (#7, #8)), .UNSPECIFIED., .U., .U., .U.)\n"
            "    B_SPLINE_SURFACE_WITH_KNOTS((2, 2), (2, 2), (0.0, 1.0), (0.0, 1.0), "
            ".UNSPECIFIED.)\n"
            "    GEOMETRIC_REPRESENTATION_ITEM()\n"
            "    RATIONAL_B_SPLINE_SURFACE(((1.0, 0.5), (2.0, 1.0)))\n"
            "    REPRESENTATION_ITEM('')\n"
            "    SURFACE()\n"
            ");\n"
            "#5 = CARTESIAN_POINT('', (0.0, 0.0, 0.0));\n"
            "#6 = CARTESIAN_POINT('', (2.0, 0.0, 1.0));\n"
            "#7 = CARTESIAN_POINT('', (1.0, 0.0, 0.0));\n"
            "#8 = CARTESIAN_POINT('', (1.0, 1.0, 1.0));\n");
}

TEST(StepTextTest, MalformedSurfacesAreRefusedWithoutOutput) {
  std::string out;
  // The second control point has weight 0, and dividing its x of 1 by it gives inf, the first
  // non-finite coordinate met and so the one in the message.
  const NurbsSurface zero_weight(KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
                                 {{{0, 0, 0, 1}, {1, 0, 0, 0}}, {{2, 0, 0, 2}, {1, 1, 1, 1}}});
  auto rational = write_rational_bspline_surface(1, zero_weight, out);
  ASSERT_FALSE(rational);
  EXPECT_EQ(rational.error(), "A non-finite number (inf) cannot be written to a STEP file.");

  // Two u knots for two rows: the writer needs more knots than rows, so equality is already
  // refused. Its other checks come later, after the grid has proved regular.
  const auto short_knots = BsplineSurface<Point3>::new_unchecked(
      KnotVec::from_vec({0, 1}), KnotVec::from_vec({0, 0, 1, 1}),
      {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}});
  auto polynomial = write_bspline_surface(1, short_knots, out);
  ASSERT_FALSE(polynomial);
  EXPECT_EQ(polynomial.error(),
            "The knot vector must be more than the control points.\nthe length of knot_vec: "
            "2\nthe number of control points: 2");

  // The second row is one point short of the first.
  const auto irregular = BsplineSurface<Point3>::new_unchecked(
      KnotVec::from_vec({0, 0, 1, 1}), KnotVec::from_vec({0, 0, 1, 1}),
      {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}}});
  EXPECT_FALSE(write_bspline_surface(1, irregular, out));
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace vantorel::kernel::io
