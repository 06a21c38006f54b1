#include "kernel/adapter/modeling/curve_compatibility.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/panic.hpp"

namespace vantorel::kernel::adapter::loft {
namespace {

using core::Vector4;
using geometry::KnotVec;

SectionCurve curve(std::vector<double> knots, std::vector<Vector4> points) {
  return SectionCurve(KnotVec::from_vec(std::move(knots)), std::move(points));
}

// Points with distinct weights, so that a step treating w unlike x, y, z
// shows up in the shape check.
std::vector<Vector4> points(std::size_t n, double seed) {
  std::vector<Vector4> p;
  for (std::size_t i = 0; i < n; ++i) {
    const double s = seed + static_cast<double>(i);
    p.push_back(
        {std::sin(s) * 3, std::cos(2 * s), s * 0.5, 1.0 + 0.25 * static_cast<double>(i % 3)});
  }
  return p;
}

void expect_same_shape(const SectionCurve& before, const SectionCurve& after) {
  const auto [lo, hi] = before.parameter_range();
  for (int k = 0; k <= 20; ++k) {
    const double s = k / 20.0;
    const Vector4 want = before.evaluate(lo + s * (hi - lo));
    const Vector4 got = after.evaluate(s);
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1e-9) << "s=" << s;
  }
}

std::vector<double> knots_of(const SectionCurve& c) { return c.knot_vec().as_slice(); }

// The last knot of a mapped vector is 1 up to rounding.
void expect_knots(const SectionCurve& c, const std::vector<double>& want) {
  const std::vector<double> got = knots_of(c);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << k;
}

// Mixed degrees, ranges, interior knots and end multiplicities: afterwards
// one degree, one knot count, knots over [0, 1] agreeing with the first
// curve's within 1e-6, and every curve the same point set as before.
TEST(CurveCompatibility, CommonDegreeAndKnotsKeepShapes) {
  const std::vector<std::vector<SectionCurve>> lists = {
      {curve({0, 0, 0, 0, 0.5, 1, 1, 1, 1}, points(5, 0)),
       curve({0, 0, 0, 0, 1, 1, 1, 1}, points(4, 1))},
      {curve({2, 2, 3, 5, 5}, points(3, 2)),
       curve({-1, -1, -1, -1, 0, 0.5, 3, 3, 3, 3}, points(6, 3))},
      // Only the last curve holds extra knots: the second pass hands them on.
      {curve({0, 0, 0, 1, 1, 1}, points(3, 4)), curve({0, 0, 0, 1, 1, 1}, points(3, 5)),
       curve({0, 0, 0, 0.2, 0.7, 0.7, 1, 1, 1}, points(6, 6))},
      // Unclamped end multiplicities are padded to one count.
      {curve({0, 0, 1, 1, 1}, points(3, 7)), curve({0, 0, 0, 1, 1}, points(3, 8)),
       curve({0, 0, 0.5, 1, 1}, points(3, 9))},
  };
  for (std::size_t l = 0; l < lists.size(); ++l) {
    SCOPED_TRACE("list " + std::to_string(l));
    std::vector<SectionCurve> curves = lists[l];
    ASSERT_TRUE(make_curves_compatible(curves).has_value());
    std::size_t degree = 0;
    for (const SectionCurve& c : lists[l]) degree = std::max(degree, c.degree());
    const std::vector<double> first = knots_of(curves[0]);
    EXPECT_EQ(first.front(), 0.0);
    EXPECT_NEAR(first.back(), 1.0, 1e-12);
    for (std::size_t i = 0; i < curves.size(); ++i) {
      EXPECT_EQ(curves[i].degree(), degree);
      const std::vector<double> own = knots_of(curves[i]);
      ASSERT_EQ(own.size(), first.size());
      for (std::size_t k = 0; k < own.size(); ++k) EXPECT_NEAR(own[k], first[k], 1e-6);
      // Shapes over their own parameter range; padding at an unclamped end
      // may change the curve only where it is not clamped.
      if (lists[l][i].knot_vec().is_clamped(lists[l][i].degree()))
        expect_same_shape(lists[l][i], curves[i]);
    }
  }
}

TEST(CurveCompatibility, ExactKnotVectors) {
  // The cubic without interior knots gains 0.5 once.
  std::vector<SectionCurve> two{curve({0, 0, 0, 0, 0.5, 1, 1, 1, 1}, points(5, 0)),
                                curve({0, 0, 0, 0, 1, 1, 1, 1}, points(4, 1))};
  ASSERT_TRUE(make_curves_compatible(two).has_value());
  const std::vector<double> merged{0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  expect_knots(two[0], merged);
  expect_knots(two[1], merged);
  EXPECT_EQ(two[1].control_points().size(), 5u);

  // Knots within 1e-6 are one knot: nothing inserted, each keeps its own.
  std::vector<SectionCurve> near{curve({0, 0, 0, 0.5, 1, 1, 1}, points(4, 0)),
                                 curve({0, 0, 0, 0.5000004, 1, 1, 1}, points(4, 1))};
  ASSERT_TRUE(make_curves_compatible(near).has_value());
  EXPECT_EQ(knots_of(near[0])[3], 0.5);
  EXPECT_EQ(knots_of(near[1])[3], 0.5000004);
  EXPECT_EQ(near[1].control_points().size(), 4u);

  // A polyline of two pieces raised twice has its joint at multiplicity 4,
  // and the cubic receives it four times.
  const SectionCurve line = curve({0, 0, 0.5, 1, 1}, points(3, 2));
  std::vector<SectionCurve> mixed{line, curve({0, 0, 0, 0, 1, 1, 1, 1}, points(4, 3))};
  ASSERT_TRUE(make_curves_compatible(mixed).has_value());
  const std::vector<double> raised{0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1};
  expect_knots(mixed[0], raised);
  expect_knots(mixed[1], raised);
  expect_same_shape(line, mixed[0]);

  // One curve is only mapped onto [0, 1].
  std::vector<SectionCurve> one{curve({2, 2, 5, 5}, points(2, 0))};
  ASSERT_TRUE(make_curves_compatible(one).has_value());
  expect_knots(one[0], {0, 0, 1, 1});
  EXPECT_EQ(one[0].control_points(), points(2, 0));
}

TEST(CurveCompatibility, EmptyListAndDegenerateRange) {
  std::vector<SectionCurve> none;
  const auto result = make_curves_compatible(none);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), geometry::GeometryError::EmptyControlPoints());
  EXPECT_EQ(geometry::to_string(result.error()), "The control point must not be empty.");

  std::vector<SectionCurve> flat{
      curve({0, 0, 1, 1}, points(2, 0)),
      SectionCurve::new_unchecked(KnotVec::from_vec({1, 1, 1, 1}), points(2, 1))};
  EXPECT_THROW((void)make_curves_compatible(flat), base::KernelPanic);
}

}  // namespace
}  // namespace vantorel::kernel::adapter::loft
