#include "kernel/geometry/curve_join.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kernel/geometry/degree_elevation.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/testing/test_support.hpp"

namespace vantorel::kernel::geometry {
namespace {

using testing::expect_near;
using testing::stop_text;

BsplineCurve<Point3> line(double t0, double t1, const Point3& a, const Point3& b) {
  return BsplineCurve<Point3>(KnotVec::from_vec({t0, t0, t1, t1}), {a, b});
}

TEST(Concat, JoinsLinePiecesWithADoubledJointPoint) {
  const Point3 a(0, 0, 0), b(1, 2, 0), c(3, 1, 1);
  const auto joined = concat(line(0, 1, a, b), line(1, 2, b, c));
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(joined->knot_vec(), KnotVec::from_vec({0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(joined->control_points(), (std::vector<Point3>{a, b, b, c}));
}

// The result follows the first curve over its range and the second over
// its own, and is continuous at the joint.
TEST(Concat, JoinedCurvePassesThroughBothInputs) {
  struct Case {
    const char* name;
    BsplineCurve<Point3> first;
    BsplineCurve<Point3> second;
    double tolerance;  // the 5e-7 case moves the joint by that much
  };
  const Point3 joint(1, 1, 0);
  const Case cases[] = {
      {"degree 1 then degree 2 (the first is raised)", line(0, 1, Point3(0, 0, 0), joint),
       BsplineCurve<Point3>(KnotVec::from_vec({1, 1, 1, 2, 3, 3, 3}),
                            {joint, Point3(2, 3, 1), Point3(3, 0, 2), Point3(4, 1, 0)}),
       1e-12},
      {"cubic then linear (the second is raised)",
       BsplineCurve<Point3>(
           KnotVec::from_vec({-1, -1, -1, -1, 0.5, 1, 1, 1, 1}),
           {Point3(-2, 0, 0), Point3(-1, 2, 0), Point3(0, -1, 1), Point3(0.5, 0, 3), joint}),
       line(1, 4, joint, Point3(2, 5, -1)), 1e-12},
      {"second starts 5e-7 later", line(0, 1, Point3(0, 0, 0), joint),
       line(1 + 5e-7, 2, joint, Point3(0, 3, 0)), 1e-6},
  };
  for (const Case& c : cases) {
    const auto joined = concat(c.first, c.second);
    ASSERT_TRUE(joined.has_value()) << c.name;
    const BsplineCurve<Point3>& j = *joined;
    EXPECT_EQ(j.degree(), std::max(c.first.degree(), c.second.degree())) << c.name;
    for (const BsplineCurve<Point3>* piece : {&c.first, &c.second}) {
      const auto [t0, t1] = piece->parameter_range();
      for (int i = 0; i <= 20; ++i) {
        // Stay off the joint itself, whose knot value the second curve gives.
        const double t = t0 + (t1 - t0) * (0.001 + 0.998 * i / 20.0);
        expect_near(j.evaluate(t), piece->evaluate(t), c.tolerance,
                    std::string(c.name) + " t=" + std::to_string(t));
      }
    }
    // The joint takes the second curve's first knot, at full multiplicity.
    const double front = c.second.parameter_range().first;
    EXPECT_EQ(std::count(j.knot_vec().begin(), j.knot_vec().end(), front), j.degree() + 1)
        << c.name;
    expect_near(j.evaluate(front), joint, 1e-12, c.name);
    expect_near(j.evaluate(std::nextafter(front, -1e9)), joint, 1e-9, c.name);
  }
}

// Bit for bit, so that curves holding NaN compare equal to their copies.
template <ControlPoint P>
bool identical(const BsplineCurve<P>& a, const BsplineCurve<P>& b) {
  if (a.knot_vec() != b.knot_vec() || a.control_points().size() != b.control_points().size())
    return false;
  for (std::size_t i = 0; i < a.control_points().size(); ++i)
    for (std::size_t c = 0; c < P::kDim; ++c)
      if (std::bit_cast<std::uint64_t>(a.control_point(i)[c]) !=
          std::bit_cast<std::uint64_t>(b.control_point(i)[c]))
        return false;
  return true;
}

template <ControlPoint P>
std::string failed_join_text(const BsplineCurve<P>& first, const BsplineCurve<P>& second) {
  const BsplineCurve<P> first_before = first;
  const BsplineCurve<P> second_before = second;
  const auto joined = concat(first, second);
  EXPECT_TRUE(identical(first, first_before));
  EXPECT_TRUE(identical(second, second_before));
  if (joined.has_value()) return "<joined>";
  return to_string(joined.error());
}

// A refused join changes neither input, even when the copies were raised
// and clamped before the test failed.
TEST(Concat, FailedJoinLeavesInputsUntouchedAndSaysWhy) {
  const Point3 a(0, 0, 0), b(1, 2, 3);
  const auto quadratic = [](double t0, const Point3& start) {
    return BsplineCurve<Point3>(KnotVec::from_vec({t0, t0 + 1, t0 + 2, t0 + 3, t0 + 4, t0 + 5}),
                                {start, Point3(5, 5, 5), Point3(6, 0, 0)});
  };
  EXPECT_EQ(failed_join_text(line(0, 1, a, b), line(1 - 5e-7, 2, b, a)),
            "The end parameter 1 of the first curve is different from the start parameter "
            "0.9999995 of the second curve.");
  EXPECT_EQ(failed_join_text(line(0, 1, a, b), line(1.5, 2, b, a)),
            "The end parameter 1 of the first curve is different from the start parameter 1.5 of "
            "the second curve.");
  // Unclamped second curve: its copy is clamped at [1, 6] and its first
  // control point becomes the origin, which does not meet b.
  EXPECT_EQ(failed_join_text(line(0, 1, a, b), quadratic(1, b)),
            "The end point Point3 [1.0, 2.0, 3.0] of the first curve is different from the start "
            "point Point3 [0.0, 0.0, 0.0] of the second curve.");
  EXPECT_EQ(failed_join_text(line(0, 1, a, Point3(2.5e-5, 0, 1e16)),
                             line(1, 2, Point3(2.5e-5, 0.000002, 1e16), a)),
            "The end point Point3 [2.5e-5, 0.0, 1e16] of the first curve is different from the "
            "start point Point3 [2.5e-5, 2e-6, 1e16] of the second curve.");
  // Homogeneous points are compared with their weights: (1, 0, 0, 1) and
  // (2, 0, 0, 2) are the same place but not the same control point.
  const auto rational = [](const Vector4& p, const Vector4& q, double t0) {
    return BsplineCurve<Vector4>(KnotVec::from_vec({t0, t0, t0 + 1, t0 + 1}), {p, q});
  };
  EXPECT_EQ(failed_join_text(rational(Vector4(0, 0, 0, 1), Vector4(1, 0, 0, 1), 0),
                             rational(Vector4(2, 0, 0, 2), Vector4(2, 2, 0, 2), 1)),
            "The end point Vector4 [1.0, 0.0, 0.0, 1.0] of the first curve is different from the "
            "start point Vector4 [2.0, 0.0, 0.0, 2.0] of the second curve.");
  EXPECT_EQ(failed_join_text(rational(Vector4(0, 0, 0, 1), Vector4(1, 0, 0, NAN), 0),
                             rational(Vector4(1, 0, 0, NAN), Vector4(2, 2, 0, 2), 1)),
            "The end point Vector4 [1.0, 0.0, 0.0, NaN] of the first curve is different from the "
            "start point Vector4 [1.0, 0.0, 0.0, NaN] of the second curve.");
}

TEST(Concat, ErrorValuesCarryTheirData) {
  const Point3 a(0, 0, 0), b(1, 2, 3);
  const auto gap = concat(line(0, 1, a, b), line(3, 4, b, a));
  ASSERT_FALSE(gap.has_value());
  EXPECT_EQ(gap.error(), CurveJoinError<Point3>(ParameterGap{1, 3}));
  const auto apart = concat(line(0, 1, a, b), line(1, 2, a, b));
  ASSERT_FALSE(apart.has_value());
  EXPECT_EQ(apart.error(), CurveJoinError<Point3>(PointGap<Point3>{b, a}));
}

// A NaN end knot survives clamping; the knot join then fails in a way a
// clamped pair never can, which is a broken curve rather than a gap.
// An end knot that no clamping can repeat (NaN, ±inf) would send the join to
// its unreachable branch; no knot vector can hold one any more.
TEST(Concat, UnclampableEndKnotsCannotReachTheJoin) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const double end : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
    EXPECT_EQ(KnotVec::try_from_vec({0, 0, 1, end}).error(), GeometryError::NotSortedVector());
    BsplineCurve<Point3> curve = line(0, 1, Point3(0, 0, 0), Point3(1, 0, 0));
    EXPECT_NE(stop_text([&] { curve.add_knot(end); }), "<no stop>");
    EXPECT_EQ(curve, line(0, 1, Point3(0, 0, 0), Point3(1, 0, 0)));
  }
}

TEST(CurveCollector, JoinsPiecesInOrder) {
  const Point3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 2);
  CurveCollector<Point3> collector;
  EXPECT_TRUE(collector.is_singleton());
  collector.concat(line(0, 1, a, b));
  collector.concat(line(1, 2, b, c));
  collector.concat(line(2, 3, c, d));
  const BsplineCurve<Point3> curve = std::move(collector).unwrap();
  EXPECT_EQ(curve.knot_vec(), KnotVec::from_vec({0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(curve.control_points(), (std::vector<Point3>{a, b, b, c, c, d}));
}

TEST(CurveCollector, StopsOnEmptyUnwrapAndOnAFailedJoin) {
  EXPECT_EQ(stop_text([] { (void)CurveCollector<Vector4>().unwrap(); }),
            "This curve collector is singleton.");
  std::vector<CurveCollector<Point3>> list(2);
  list[0].concat(line(0, 1, Point3(0, 0, 0), Point3(1, 0, 0)));
  EXPECT_EQ(stop_text([&] { (void)unwrap_all(list); }), "This curve collector is singleton.");
  list[1].concat(line(5, 6, Point3(0, 0, 0), Point3(1, 0, 0)));
  const std::vector<BsplineCurve<Point3>> curves = unwrap_all(list);
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(curves[1].parameter_range(), std::make_pair(5.0, 6.0));

  CurveCollector<Point3> collector;
  const BsplineCurve<Point3> held = line(0, 1, Point3(0, 0, 0), Point3(1, 0, 0));
  collector.concat(held);
  EXPECT_EQ(stop_text([&] { collector.concat(line(1, 2, Point3(9, 0, 0), Point3(1, 0, 0))); }),
            "The end point Point3 [1.0, 0.0, 0.0] of the first curve is different from the start "
            "point Point3 [9.0, 0.0, 0.0] of the second curve.");
  EXPECT_EQ(std::move(collector).unwrap(), held);
}

// Two quadratic Bézier rows joined at v = 1 (knots 1, 1, 1 and a doubled
// column): merging drops one knot and one column and keeps the shape; a
// row whose two joint points differ by 2e-6 is no joint.
TEST(MergeDuplicateVJoints, MergesOnlyJointsWhereEveryRowCoincides) {
  const auto surface = [](double offset) {
    std::vector<std::vector<Point3>> rows;
    for (int i = 0; i < 2; ++i) {
      const double x = i;
      rows.push_back({Point3(x, 0, 0), Point3(x, 0.5, 1), Point3(x, 1, 0), Point3(x, 1, 0),
                      Point3(x, 1.5, -1), Point3(x, 2, 0)});
    }
    rows[1][3].z += offset;
    return BsplineSurface<Point3>(KnotVec::from_vec({0, 0, 1, 1}),
                                  KnotVec::from_vec({0, 0, 0, 1, 1, 1, 2, 2, 2}), rows);
  };
  const BsplineSurface<Point3> joined = surface(0);
  const BsplineSurface<Point3> merged = merge_duplicate_v_joints(joined);
  EXPECT_EQ(merged.v_knot_vec(), KnotVec::from_vec({0, 0, 0, 1, 1, 2, 2, 2}));
  EXPECT_EQ(merged.n_v(), 5u);
  EXPECT_EQ(merged.control_point(1, 2), Point3(1, 1, 0));
  EXPECT_EQ(merged.control_point(1, 3), Point3(1, 1.5, -1));
  for (double u : {0.0, 0.3, 1.0})
    for (int k = 0; k <= 20; ++k)
      expect_near(merged.evaluate(u, k / 10.0), joined.evaluate(u, k / 10.0), 1e-14);

  const BsplineSurface<Point3> apart = surface(2e-6);
  EXPECT_EQ(merge_duplicate_v_joints(apart), apart);
}

}  // namespace
}  // namespace vantorel::kernel::geometry
