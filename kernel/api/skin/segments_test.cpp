/*
 * Checks the segment functions against shapes whose answers can be worked out by hand, such as
 * unit circles, straight lines and simple cubics. The arc frame comes first, then the queries
 * built on it, including the fallbacks and panics for an arc without a circle. Exact comparisons
 * appear where the code returns a stored, clamped or constant value; elsewhere tolerances allow
 * for rounding or for the chord-length table.
 */
#include "kernel/api/skin/segments.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/panic.hpp"

namespace vantorel::kernel::api::skin {
namespace {

constexpr double kPi = std::numbers::pi;

void expect_near(const Point3& a, const Point3& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
void expect_near(const Vector3& a, const Vector3& b, double tol = 1e-12) {
  expect_near(Point3::from_vec(a), Point3::from_vec(b), tol);
}

TEST(ArcThroughThreePoints, HalfCircleFrame) {
  const auto f = arc_through_three_points({1, 0, 0}, {0, 1, 0}, {-1, 0, 0});
  ASSERT_TRUE(f);
  expect_near(f->centre, {0, 0, 0});
  EXPECT_NEAR(f->radius, 1.0, 1e-15);
  expect_near(f->normal, {0, 0, 1});
  expect_near(f->x_axis, {1, 0, 0});
  expect_near(f->y_axis, {0, 1, 0});
  EXPECT_NEAR(f->angle, kPi, 1e-15);
  // Clockwise as seen from +z: the normal flips and the sweep stays a half.
  const auto g = arc_through_three_points({1, 0, 0}, {0, -1, 0}, {-1, 0, 0});
  ASSERT_TRUE(g);
  expect_near(g->normal, {0, 0, -1});
  EXPECT_NEAR(g->angle, kPi, 1e-15);
  // Three quarters of a turn: through a point past the half.
  const double r = std::sqrt(0.5);
  // The middle point is at 135° and the end at 270°. The raw atan2 is −π/2, so this case covers
  // the branch that adds a full turn.
  const auto h = arc_through_three_points({1, 0, 0}, {-r, r, 0}, {0, -1, 0});
  ASSERT_TRUE(h);
  EXPECT_NEAR(h->angle, 1.5 * kPi, 1e-12);
}

TEST(ArcThroughThreePoints, NoCircleThroughDegeneratePoints) {
  struct Case {
    const char* what;
    Point3 a, b, c;
  };
  // An end at the start makes v = −u, so the cross product vanishes and no full circle is
  // inferred. In the nearly collinear case |u × v|² is 4e-22 against r⁴ = 16, a ratio of 2.5e-23.
  const Case cases[] = {
      {"collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
      {"coincident", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
      {"end at the start", {0, 0, 0}, {1, 1, 0}, {0, 0, 0}},
      {"nearly collinear", {0, 0, 0}, {1, 1e-11, 0}, {2, 0, 0}},
      {"not a number", {0, 0, 0}, {NAN, 1, 0}, {2, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_FALSE(arc_through_three_points(c.a, c.b, c.c)) << c.what;
}

TEST(Segments, PointsLengthsAndTangents) {
  const Segment3 arc = ArcSegment{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  expect_near(segment_point_at(arc, 0.5), {0, 1, 0});
  EXPECT_NEAR(segment_length(arc), kPi, 1e-14);
  const auto [arc_start, arc_end] = segment_end_tangent(arc);
  expect_near(arc_start, {0, 1, 0});
  // At the end φ = π, so −sin φ·x + cos φ·y is −y: the tangent follows the direction of travel.
  expect_near(arc_end, {0, -1, 0});

  const Segment3 line = LineSegment{{0, 0, 0}, {2, 0, 0}};
  expect_near(segment_point_at(line, 1.5), {3, 0, 0});  // not clamped
  const auto zero = segment_end_tangent(LineSegment{{1, 2, 3}, {1, 2, 3}});
  EXPECT_EQ(zero.first, Vector3(1, 0, 0));
  EXPECT_EQ(zero.second, Vector3(1, 0, 0));

  // An arc without a circle stands at its start and has no length.
  const Segment3 flat = ArcSegment{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(segment_point_at(flat, 0.7), Point3(0, 0, 0));
  EXPECT_EQ(segment_length(flat), 0.0);
  // Tangents and splitting both go through checked_arc, which panics where the point and length
  // queries above fall back.
  EXPECT_THROW((void)segment_end_tangent(flat), base::KernelPanic);
  EXPECT_THROW((void)split_segment(flat, 0.5), base::KernelPanic);
}

TEST(Segments, CubicParameterFollowsArcLength) {
  // Control points bunched at the start: equal Bézier steps are unequal in
  // length, equal t steps are not.
  const CubicSegment cubic{{0, 0, 0}, {0.1, 0, 0}, {0.2, 0, 0}, {3, 0, 0}};
  const Segment3 segment = cubic;
  EXPECT_NEAR(segment_length(segment), 3.0, 1e-12);
  // At Bézier parameter 0.5 this cubic has only reached x = 0.4875, while t = 0.5 must give about
  // 1.5. The tolerance covers the linear interpolation inside one table step.
  for (double t : {0.1, 0.25, 0.5, 0.9})
    EXPECT_NEAR(segment_point_at(segment, t).x, 3.0 * t, 1e-3) << t;
  const CubicControls k{cubic.p0, cubic.p1, cubic.p2, cubic.p3};
  const auto table = cubic_length_table(k);
  EXPECT_EQ(table.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
  EXPECT_EQ(cubic_parameter_at_fraction(k, -1.0), 0.0);
  // The clamped fraction 1 lands on entry 128 with frac = 1, so (127 + 1)/128 is exactly 1.
  EXPECT_EQ(cubic_parameter_at_fraction(k, 2.0), 1.0);
  // A cubic of zero length maps fractions to themselves.
  const CubicControls point{Point3(1, 1, 1), Point3(1, 1, 1), Point3(1, 1, 1), Point3(1, 1, 1)};
  // The Bernstein weights at i/128 are exact binary fractions that add up to exactly 1, so the
  // table's points coincide and the total is truly 0, not rounding noise.
  EXPECT_EQ(cubic_parameter_at_fraction(point, 0.3), 0.3);
}

TEST(Segments, SplitHalvesMeetAndKeepTheShape) {
  const Segment3 segments[] = {
      LineSegment{{0, 0, 0}, {4, 2, 0}},
      ArcSegment{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
      CubicSegment{{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}},
  };
  for (const Segment3& s : segments) {
    const auto [first, second] = split_segment(s, 0.3);
    const Point3 cut = segment_point_at(s, 0.3);
    expect_near(segment_point_at(first, 1.0), cut, 1e-9);
    expect_near(segment_point_at(second, 0.0), cut, 1e-9);
    // A cubic's length is a 128-chord sum, so its halves (measured with
    // finer chords) add up to slightly more.
    EXPECT_NEAR(segment_length(first) + segment_length(second), segment_length(s),
                1e-4 * segment_length(s));
    // The first part must hold 0.3 of the length, which for the cubic shows that the cut was made
    // at the converted parameter and not at s = 0.3.
    EXPECT_NEAR(segment_length(first), 0.3 * segment_length(s), 1e-3 * segment_length(s));
  }
  // Half of the half circle ends at π/2, and its own middle point is at π/4.
  const auto arc = std::get<ArcSegment>(split_segment(segments[1], 0.5).first);
  expect_near(arc.end, {0, 1, 0});
  expect_near(arc.mid, {std::sqrt(0.5), std::sqrt(0.5), 0});
}

TEST(Segments, SamplesEndExactlyAtTheEndAndReversalRunsBack) {
  const Segment3 cubic = CubicSegment{{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}};
  const auto samples = sample_segment(cubic, 4);
  ASSERT_EQ(samples.size(), 5u);
  // Exact, because t = 1 converts to s = 1, where the other three weights are 0.
  EXPECT_EQ(samples.back(), Point3(4, 0, 0));
  const Segment3 back = reversed(cubic);
  // The two runs build separate length tables from opposite ends, so the points agree within a
  // tolerance, not bit for bit.
  expect_near(segment_point_at(back, 0.25), segment_point_at(cubic, 0.75), 1e-9);
  EXPECT_EQ(reversed(back), cubic);
  const auto [start, end] = segment_end_tangent(cubic);
  const auto [back_start, back_end] = segment_end_tangent(back);
  expect_near(back_start, end * -1.0);
  expect_near(back_end, start * -1.0);
}

}  // namespace
}  // namespace vantorel::kernel::api::skin
