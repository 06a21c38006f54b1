#include "kernel/fillet/entry/length_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/fillet/entry/testing/entry_test_shells.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::straight_line;

struct Points {
  Vertex o{Point3(0, 0, 0)}, a{Point3(10, 0, 0)}, b{Point3(20, 0, 0)}, c{Point3(10, 10, 0)};
};

Edge line(const Vertex& p, const Vertex& q) {
  return Edge(p, q, SharedCurve(FilletCurve(straight_line(p.point(), q.point()))));
}

// A quarter circle of radius 3 about the origin from (3, 0, 0) to (0, 3, 0),
// or (second) on from there to (−3, 0, 0).
Edge arc(const Vertex& p, const Vertex& q, bool second = false) {
  const double w = std::sqrt(0.5);
  const std::vector<Vector4> first{{3, 0, 0, 1}, {3 * w, 3 * w, 0, w}, {0, 3, 0, 1}};
  const std::vector<Vector4> next{{0, 3, 0, 1}, {-3 * w, 3 * w, 0, w}, {-3, 0, 0, 1}};
  return Edge(p, q, SharedCurve(FilletCurve(RationalCurve(geometry::KnotVec::bezier_knots(2), second ? next : first))));
}

TEST(FilletEdgeLengthCheck, FreeEndsNeedRoomAndTightBendsNeedTwoRadii) {
  const Points p;
  const Vertex a3(Point3(3, 0, 0)), b3(Point3(0, 3, 0));
  struct Case {
    const char* name;
    std::vector<Edge> edges;
    std::vector<double> radii;
    std::optional<FilletError::EdgeTooShort> expected;
  };
  const Case cases[] = {
      {"two free ends, 2r within the length", {line(p.o, p.a)}, {4}, std::nullopt},
      {"two free ends, 2r beyond the length", {line(p.o, p.a)}, {6}, FilletError::EdgeTooShort{0, 10, 5}},
      // The second edge carries the first on straight at (10, 0, 0).
      {"one end continued", {line(p.o, p.a), line(p.a, p.b)}, {6, 1}, std::nullopt},
      {"one end continued, r beyond the length",
       {line(p.o, p.a), line(p.a, p.b)},
       {12, 1},
       FilletError::EdgeTooShort{0, 10, 10}},
      // A right-angle partner continues nothing.
      {"right-angle partner", {line(p.o, p.a), line(p.a, p.c)}, {6, 1}, FilletError::EdgeTooShort{0, 10, 5}},
      {"selected twice is no continuation of itself", {line(p.o, p.a), line(p.o, p.a)}, {6, 6},
       FilletError::EdgeTooShort{0, 10, 5}},
  };
  for (const Case& c : cases) {
    const auto result = check_fillet_edge_lengths(c.edges, c.radii);
    ASSERT_EQ(!result, c.expected.has_value()) << c.name;
    if (result) continue;
    const auto* found = result.error().get_if<FilletError::EdgeTooShort>();
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->edge, c.expected->edge) << c.name;
    EXPECT_NEAR(found->length, c.expected->length, 1e-9) << c.name;
    EXPECT_NEAR(found->max_radius, c.expected->max_radius, 1e-9) << c.name;
    EXPECT_EQ(found->max_radius_passes, c.expected->max_radius_passes) << c.name;
  }

  // The arc bends at radius 3 < 4: two radii of room (8) exceed its length
  // (about 3π/2); it allows max(min(L/2, 3), L/2) = L/2.
  const Edge bend = arc(a3, b3);
  const auto result = check_fillet_edge_lengths({&bend, 1}, std::vector{4.0});
  ASSERT_FALSE(result);
  const auto* tight = result.error().get_if<FilletError::EdgeTooShort>();
  ASSERT_TRUE(tight);
  EXPECT_NEAR(tight->length, 1.5 * std::numbers::pi, 0.01);
  EXPECT_DOUBLE_EQ(tight->max_radius, tight->length / 2);
  EXPECT_TRUE(tight->max_radius_passes);

  // Two quarters of radius 3 carry each other on: asked 3, each has one
  // free end and bends at 3, so it allows its bend, which a radius must stay
  // below: the bound itself does not pass.
  const Vertex c3(Point3(-3, 0, 0));
  const std::vector<Edge> half{arc(a3, b3), arc(b3, c3, true)};
  const auto at_bend = check_fillet_edge_lengths(half, std::vector{3.0, 3.0});
  ASSERT_FALSE(at_bend);
  const auto* bound = at_bend.error().get_if<FilletError::EdgeTooShort>();
  ASSERT_TRUE(bound);
  EXPECT_NEAR(bound->max_radius, 3, 1e-9);
  EXPECT_FALSE(bound->max_radius_passes);
  EXPECT_TRUE(check_fillet_edge_lengths(half, std::vector{2.999, 2.999}));
}

TEST(FilletEdgeLengthCheck, ReportsTheSmallestAllowedToAskedRatioFirstOnTies) {
  const Vertex v0(Point3(0, 0, 0)), v1(Point3(10, 0, 0)), v2(Point3(0, 0, 5)), v3(Point3(0, 5, 5)),
      v4(Point3(5, 5, 5));
  // Allowed 5 for 6 (0.83), allowed 2.5 for 6 (0.42), allowed 2.5 for 3 (0.83).
  const std::vector<Edge> edges{line(v0, v1), line(v2, v3), line(v3, v4)};
  const auto reported = [&](std::vector<double> radii) {
    const auto result = check_fillet_edge_lengths(edges, radii);
    return result ? std::nullopt : std::optional(result.error().get_if<FilletError::EdgeTooShort>()->edge);
  };
  EXPECT_EQ(reported({6, 6, 3}), 1u);
  // Equal ratios: the earlier position stays.
  EXPECT_EQ(reported({6, 3, 3}), 0u);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
