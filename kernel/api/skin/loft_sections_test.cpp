/*
 * Builds small section profiles by hand, plans a loft from them and checks either the refusal text
 * or the stations, breaks and parameters of the plan. Helper functions place squares, triangles
 * and circles on planes parallel to xy, so travel runs along +z and expected coordinates can be
 * worked out on paper. Tests that need a tilted plane or a scaled normal overwrite the plane after
 * building the section. Orientation is read from the sign of z in a loop's area vector, and
 * starting points from segment 0 at parameter 0. The last test calls the alignment helpers
 * directly, without a plan.
 */
#include "kernel/api/skin/loft_sections.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::kernel::api::skin {
namespace {

// A plane parallel to xy at height z.
ProfilePlane at_height(double z) { return ProfilePlane{{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// Runs counter-clockwise from the lower left corner. Three sides are listed and the fourth, back
// to the start point, is left to the conversion, so a square still counts 4 segments.
PathLoop square(double half, Point2 c = {0, 0}) {
  return PathLoop{{LineTo{{c.x + half, c.y - half}}, LineTo{{c.x + half, c.y + half}},
                   LineTo{{c.x - half, c.y + half}}},
                  {c.x - half, c.y - half}};
}
// The vertices (0, 0), (size, 0) and (0, size) have their mean at size / 3 on both axes: (1, 1)
// for size 3, which is also the centre of square(1, {1, 1}).
PathLoop triangle(double size) {
  return PathLoop{{LineTo{{size, 0}}, LineTo{{0, size}}}, {0, 0}};
}

PlanarProfile section(ProfileLoop outer, double z, std::vector<ProfileLoop> holes = {}) {
  return PlanarProfile{std::move(holes), std::move(outer), at_height(z)};
}

// A plan that succeeds yields a marker text instead of an error, so a case that should have been
// refused fails with a readable mismatch.
std::string refusal(const std::vector<PlanarProfile>& sections) {
  auto plan = skin_sections(sections, false);
  return plan ? "<planned>" : plan.error();
}

TEST(SkinSections, RefusalsInTheirOrder) {
  const ProfileLoop c = CircleLoop{{0, 0}, 1};
  // A plane standing on edge to the travel between z = 0 and z = 10.
  PlanarProfile standing = section(square(1), 5);
  standing.plane = ProfilePlane{{0, 0, 5}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  // The square is centred on its plane's origin, so its centre coincides with that of the circle
  // at z = 0 although the two planes cross.
  PlanarProfile crossing = section(square(1), 0);
  crossing.plane = ProfilePlane{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  struct Case {
    std::vector<PlanarProfile> sections;
    const char* text;
  };
  // Texts are compared whole, so wording and numbering are both fixed: sections count from 0,
  // holes from 1. In the case with heights 0, 4, 0 the way into section 1 and the way out cancel.
  const Case cases[] = {
      {{}, "a loft needs at least 2 sections (got 0)"},
      {{section(c, 0)}, "a loft needs at least 2 sections (got 1)"},
      {{section(c, 0), section(c, 1), section(c, 2, {CircleLoop{{0, 0}, 0.5}})},
       "section 2 has 1 hole(s) but section 0 has 0; every section needs the same number"},
      {{section(CircleLoop{{0, 0}, -1}, 0), section(c, 1)}, "invalid circle radius -1"},
      {{section(c, 0), crossing}, "sections 0 and 1 are at the same position"},
      {{section(c, 0), section(square(1), 4), section(c, 0)},
       "section 1: no direction of travel"},
      {{section(c, 0), standing, section(c, 10)},
       "section 1 lies along the direction of travel (its plane must cross the loft/sweep path)"},
      {{section(c, 0, {PathLoop{{LineTo{{0.5, 0}}}, {0, 0}}}),
        section(c, 1, {CircleLoop{{0, 0}, 0.5}})},
       "hole 1 of section 0 encloses no area"},
  };
  for (const Case& k : cases) EXPECT_EQ(refusal(k.sections), k.text);
}

TEST(SkinSections, CirclesFollowTheirPredecessorsStart) {
  // Each plane's x axis turns further; the circles still start where the
  // first one does, so the loft does not twist.
  std::vector<PlanarProfile> sections;
  for (int i = 0; i < 3; ++i) {
    const double a = 0.5 * i;
    PlanarProfile p = section(CircleLoop{{0, 0}, 1.0 + i}, 10.0 * i);
    // Both axes turn by the same angle, so they stay perpendicular and the normal stays +z.
    p.plane.x_axis = {std::cos(a), std::sin(a), 0};
    p.plane.y_axis = {-std::sin(a), std::cos(a), 0};
    sections.push_back(p);
  }
  auto plan = skin_sections(sections, true);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->breaks, (std::vector<bool>{true, true, true}));
  // The centres are 10 apart, and the parameters add up those distances.
  EXPECT_EQ(plan->params, (std::vector<double>{0, 10, 20}));
  EXPECT_FALSE(plan->closed);
  for (int i = 0; i < 3; ++i) {
    const Loop& loop = plan->stations[i].loops[0];
    ASSERT_EQ(loop.size(), 4u);
    const Point3 start = segment_point_at(loop[0], 0.0);
    // Had the third circle started on its own x axis, turned by 1 radian, it would begin near
    // (1.62, 2.52) instead of (3, 0).
    EXPECT_NEAR(start.x, 1.0 + i, 1e-12) << i;
    EXPECT_NEAR(start.y, 0.0, 1e-12) << i;
    EXPECT_GT(loop_centre_and_area(loop).second.z, 0.0);
  }
  auto smooth = skin_sections(sections, false);
  EXPECT_EQ(smooth->breaks, (std::vector<bool>{true, false, true}));
}

TEST(SkinSections, SquareAndCircleShareTheSquaresStartEitherWay) {
  // Both orders must give the same start: the circle adapts to the square even when the circle
  // comes first.
  for (bool square_first : {true, false}) {
    std::vector<PlanarProfile> sections{section(square(1), 0), section(CircleLoop{{0, 0}, 2}, 10)};
    if (!square_first) {
      sections = {section(CircleLoop{{0, 0}, 2}, 0), section(square(1), 10)};
    }
    auto plan = skin_sections(sections, false);
    ASSERT_TRUE(plan) << plan.error();
    const std::size_t sq = square_first ? 0 : 1;
    const Loop& square_loop = plan->stations[sq].loops[0];
    const Loop& circle_loop = plan->stations[1 - sq].loops[0];
    ASSERT_EQ(square_loop.size(), 4u);
    ASSERT_EQ(circle_loop.size(), 4u);
    // Square vertex 0 is (-1, -1) (not rotated); the circle starts toward it.
    EXPECT_EQ(segment_point_at(square_loop[0], 0.0), Point3(-1, -1, 10.0 * sq));
    const Point3 c0 = segment_point_at(circle_loop[0], 0.0);
    // The direction (-1, -1) scaled to radius 2 gives 2 / √2 = √2 on each axis.
    EXPECT_NEAR(c0.x, -std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(c0.y, -std::sqrt(2.0), 1e-12);
  }
}

TEST(SkinSections, TriangleToSquareIsRotatedAndResampled) {
  auto plan = skin_sections({section(triangle(3), 0), section(square(1, {1, 1}), 10)}, false);
  ASSERT_TRUE(plan) << plan.error();
  const Loop& t = plan->stations[0].loops[0];
  const Loop& s = plan->stations[1].loops[0];
  EXPECT_EQ(t.size(), s.size());
  // The triangle's vertices lie at fractions 0, 0.293 and 0.707 of its length and the square's at
  // quarters. Only 0 is shared, so neither loop's own count is enough.
  EXPECT_GT(t.size(), 4u);
  // The triangle's vertex 0 is (0, 0), below-left of its centre; the
  // square's nearest normalized vertex is its corner (0, 0).
  EXPECT_EQ(segment_point_at(t[0], 0.0), Point3(0, 0, 0));
  EXPECT_EQ(segment_point_at(s[0], 0.0), Point3(0, 0, 10));
}

// A plane's normal spans a circle's second axis: at a length other than 1 it
// would stretch the circle into an ellipse whose arcs split into pieces too
// short to be arcs where the triangle has its vertices.
TEST(SkinSections, CircleOnAPlaneWithALongNormalStaysACircle) {
  PlanarProfile circle = section(CircleLoop{{0, 0}, 1}, 0);
  circle.plane.normal = {0, 0, 1e10};
  auto plan = skin_sections({circle, section(triangle(3), 10)}, false);
  ASSERT_TRUE(plan) << plan.error();
  for (const Segment3& s : plan->stations[0].loops[0]) {
    // The ends of a piece can lie on the circle while its arc bulges off it, so the middle is
    // measured.
    const Point3 p = segment_point_at(s, 0.5);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9);
    EXPECT_EQ(p.z, 0.0);
  }
}

TEST(SkinSections, CircleWithoutArcsOnItsPlaneIsRefused) {
  struct Case {
    double radius;
    Vector3 normal;
    const char* refusal;
  };
  const Case cases[] = {
      {1e-300, {0, 0, 1}, "circle of radius 0."},
      {1, {0, 0, 0}, "circle of radius 1 is degenerate on its plane"},
  };
  for (const Case& c : cases) {
    PlanarProfile circle = section(CircleLoop{{0, 0}, c.radius}, 0);
    circle.plane.normal = c.normal;
    const std::string text = refusal({circle, section(triangle(3), 10)});
    // Searching backwards from position 0 can match only at the beginning, which makes this a
    // prefix test; the table may therefore hold just the first part of a text.
    EXPECT_EQ(text.rfind(c.refusal, 0), 0u) << text;
    EXPECT_NE(text.find("is degenerate on its plane"), std::string::npos) << text;
  }
}

// The square hole is drawn counter-clockwise like the outer loops, so its negative area shows that
// the preparation turned it round.
TEST(SkinSections, HolesRunAgainstTheOuterLoops) {
  auto plan = skin_sections({section(square(4), 0, {CircleLoop{{0, 0}, 1}}),
                             section(square(3), 7, {square(1)})},
                            false);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->params, (std::vector<double>{0, 7}));
  for (const SkinStation& station : plan->stations) {
    ASSERT_EQ(station.loops.size(), 2u);
    EXPECT_GT(loop_centre_and_area(station.loops[0]).second.z, 0.0);
    EXPECT_LT(loop_centre_and_area(station.loops[1]).second.z, 0.0);
    EXPECT_EQ(station.transform[0], 1.0);
    EXPECT_EQ(station.transform[3], 0.0);
  }
}

TEST(SkinSections, AlignmentPiecesAreScaleFree) {
  const Loop small = profile_loop_to_segments(at_height(0), square(1)).value();
  const Loop large = profile_loop_to_segments(at_height(5), square(9, {3, 3})).value();
  const auto a = normalized_loop_vertices(small);
  const auto b = normalized_loop_vertices(large);
  // Centring and scaling turn both squares into the same four unit vectors, so shift 0 costs
  // nothing. Shift 2 adds 4 for each of the four vertices, 16 in all.
  EXPECT_NEAR(rotation_cost(a, b, 0), 0.0, 1e-12);
  EXPECT_NEAR(rotation_cost(a, b, 2), 16.0, 1e-12);  // each vertex to its opposite: |2v|² = 4
  EXPECT_EQ(section_segment_count(at_height(0), CircleLoop{{0, 0}, 1}).value(), 4u);
  // With two sections both stations are ends, so both break.
  EXPECT_EQ(section_breaks(2, true), (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace vantorel::kernel::api::skin
