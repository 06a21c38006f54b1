/*
 * Checks the preparation of a boundary body from its refusals to its finished plan. Small builders
 * make horizontal square sections and straight guides, which go through boundary_from_sections,
 * and the tests compare either the exact refusal text or the loops, params and rails of the plan.
 * Rails are checked by evaluating their chain at a section's parameter and comparing that point
 * with the loop vertex they name. The last tests call the loop splitting and the chain functions
 * directly on shapes small enough to work out by hand.
 */
#include "kernel/api/skin/boundary_plan.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::kernel::api::skin {
namespace {

// The axes are world x and y, so a profile point (u, v) lands at (u, v, z) and expected points can
// be read straight off the profile.
ProfilePlane at_height(double z) { return ProfilePlane{{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// Runs counter-clockwise seen from above, starting at (-half, -half). Three lines are drawn and
// the fourth side is implied by closing the loop, so the converted loop has 4 segments.
PathLoop square(double half) {
  return PathLoop{{LineTo{{half, -half}}, LineTo{{half, half}}, LineTo{{-half, half}}},
                  {-half, -half}};
}

PlanarProfile section(double z, ProfileLoop outer = square(50), std::vector<ProfileLoop> holes = {}) {
  return PlanarProfile{std::move(holes), std::move(outer), at_height(z)};
}

// With one straight segment the chain parameter is the distance from a: a vertical guide starting
// at z = -1 meets height z at s = z + 1.
Chain line(Point3 a, Point3 b) { return {LineSegment{a, b}}; }

// Guides up the side x = 50 at y = 0, the corner (-50, 50) and the side
// y = -50 at x = -20, from below the first section to above the last.
Chain side_guide() { return line({50, 0, -1}, {50, 0, 101}); }
// Passes through a vertex the outline already has, whereas the two side guides meet it inside a
// segment.
Chain corner_guide() { return line({-50, 50, -1}, {-50, 50, 101}); }
Chain bottom_guide() { return line({-20, -50, -1}, {-20, -50, 101}); }

// Turns success into a text no refusal uses, so both outcomes can be compared as plain strings.
std::string refusal(const std::vector<PlanarProfile>& sections, const std::vector<Chain>& guides) {
  auto plan = boundary_from_sections(sections, guides);
  return plan ? "<planned>" : plan.error();
}

TEST(BoundaryFromSections, RefusalsInTheirOrder) {
  const std::vector<PlanarProfile> two{section(0), section(100)};
  // The second line starts 0.001 mm above the end of the first. The case puts this chain behind a
  // good guide, so the message must also carry index 1.
  const Chain gapped{LineSegment{{50, 0, -1}, {50, 0, 50}}, LineSegment{{50, 0, 50.001}, {50, 0, 101}}};
  // Stops at z = 99, 1 mm below section 1.
  const Chain short_guide = line({50, 0, -1}, {50, 0, 99});
  const Chain away = line({50.5, 0, -1}, {50.5, 0, 101});
  // Rises to z = 101 and turns back to 50, so it meets z = 100 at s = 101 and again at s = 103.
  // Both lie after section 0 at s = 1.
  const Chain bent{LineSegment{{50, 0, -1}, {50, 0, 101}}, LineSegment{{50, 0, 101}, {50, 0, 50}}};
  struct Case {
    std::vector<PlanarProfile> sections;
    std::vector<Chain> guides;
    const char* text;
  };
  // Each entry expects the one sentence for its fault. In the case with heights 0, 100 and 60 the
  // guide meets the sections at s = 1, 101 and 61, which is not increasing although every section
  // is touched.
  const Case cases[] = {
      {{section(0)}, {}, "a boundary needs at least 2 sections (got 1)"},
      {{}, {side_guide()}, "a boundary needs at least 2 sections (got 0)"},
      {{section(0), section(100, square(50), {CircleLoop{{0, 0}, 5}})}, {side_guide()},
       "guides work with single-loop sections, but section 1 has 1 hole(s)"},
      {{section(0), section(0, CircleLoop{{0, 0}, 20})}, {side_guide()},
       "sections 0 and 1 are at the same position"},
      {two, {Chain{}}, "guide 0 has no curve"},
      {two, {line({50, 0, -1}, {50, 0, std::nan("")})}, "guide 0 has no finite length"},
      {two, {side_guide(), gapped}, "guide 1 is not one connected chain of curves"},
      {two, {short_guide},
       "guide 0 does not intersect section 1: it never reaches the section plane (extend it to "
       "touch every section)"},
      {two, {away},
       "guide 0 does not intersect section 0: it crosses the section plane 0.5000 mm away from the "
       "outline (it must pass through the outline)"},
      {{section(0), section(100), section(60)}, {side_guide()},
       "guide 0 must run from the first section to the last, crossing the sections in order"},
      {two, {side_guide(), line({50, 0, -1}, {50, 0, 101})},
       "guides 0 and 1 meet section 0 at the same point"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.sections, c.guides), c.text);
  // The bent guide meets section 1's plane twice; the crossing nearest to
  // the outline is taken, so it still runs in order.
  EXPECT_EQ(refusal(two, {bent}), "<planned>");
}

// Holes are accepted here because there is no guide; with one, the same kind of section is
// refused.
TEST(BoundaryFromSections, WithoutGuidesItIsTheLoftsPreparation) {
  auto plan = boundary_from_sections({section(0, square(50), {CircleLoop{{0, 0}, 5}}),
                                      section(30, square(40), {CircleLoop{{0, 0}, 4}})},
                                     {});
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_EQ(plan->sections.size(), 2u);
  EXPECT_EQ(plan->sections[0].size(), 2u);
  // Section centres lie on the z axis, so the distance between them is the height difference, 30.
  EXPECT_EQ(plan->params, (std::vector<double>{0, 30}));
  EXPECT_TRUE(plan->rails.empty());
  for (const Vector3& n : plan->normals) EXPECT_EQ(n, Vector3(0, 0, 1));
  // The box holds the loops of both sections: 100 by 100 from the larger square, which encloses
  // the smaller one, and 30 in height.
  EXPECT_NEAR(plan->size, std::sqrt(100.0 * 100 * 2 + 30 * 30), 1e-9);
}

// The middle square is smaller, so the guide bends in to x = 30 at z = 50 to stay on the side it
// follows.
TEST(BoundaryFromSections, OneGuideStartsEveryLoopWhereItMeets) {
  // Drawn from the last section to the first: reversed into a rail that rises.
  const Chain tapered{LineSegment{{50, 0, -2}, {50, 0, 0}}, LineSegment{{50, 0, 0}, {30, 0, 50}},
                      LineSegment{{30, 0, 50}, {50, 0, 100}}, LineSegment{{50, 0, 100}, {50, 0, 102}}};
  // Starts at z = 102 and descends. The params below are measured from the z = -2 end, so they
  // hold only if the plan turned the chain round.
  const Chain downwards = reverse_chain(tapered);
  auto plan = boundary_from_sections({section(0), section(50, square(30)), section(100)}, {downwards});
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_EQ(plan->rails.size(), 1u);
  const GuideRail& rail = plan->rails[0];
  EXPECT_EQ(rail.vertex, 0u);
  ASSERT_EQ(rail.params.size(), 3u);
  // Length of each slanted line, about 53.85, which puts the three meetings at s = 2, 55.85 and
  // 109.70.
  const double leg = std::hypot(20.0, 50.0);
  EXPECT_NEAR(rail.params[0], 2.0, 1e-9);
  EXPECT_NEAR(rail.params[1], 2.0 + leg, 1e-9);
  EXPECT_NEAR(rail.params[2], 2.0 + 2 * leg, 1e-9);
  EXPECT_LT(rail.params[0], rail.params[1]);
  EXPECT_EQ(plan->sections.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const Loop& loop = plan->sections[k][0];
    // Loops correspond segment for segment, so a split made in one section needs its counterpart
    // in the others.
    EXPECT_EQ(loop.size(), plan->sections[0][0].size());
    const Point3 start = segment_point_at(loop[0], 0.0);
    const auto breaks = chain_breakpoints(rail.chain);
    // The tolerance grows with the plan: the box is 100 mm along each axis, its diagonal about
    // 173.2, which allows about 0.035 mm.
    EXPECT_LE(core::distance(start, chain_point_at(rail.chain, breaks, rail.params[k])),
              2e-4 * std::max(plan->size, 1.0));
  }
}

// The guides are passed in an order unlike the one around the outline. Measured along it from
// (-50, -50), the bottom guide lies at 30, the side guide at 150 and the corner guide at 300.
TEST(BoundaryFromSections, ThreeGuidesKeepTheirOrderAroundEveryOutline) {
  const std::vector<PlanarProfile> sections{section(0), section(100)};
  auto plan = boundary_from_sections(sections, {corner_guide(), side_guide(), bottom_guide()});
  ASSERT_TRUE(plan) << plan.error();
  const Loop& l0 = plan->sections[0][0];
  const Loop& l1 = plan->sections[1][0];
  ASSERT_EQ(l0.size(), l1.size());
  // The outline runs (-50,-50) → (50,-50) → (50,50) → (-50,50): the bottom
  // guide comes first, so its rail has vertex 0.
  EXPECT_EQ(plan->rails[2].vertex, 0u);
  // The start has moved from the drawn corner (-50, -50) to the point of the bottom guide. Rails
  // keep the order of the input, hence rails[2] above.
  EXPECT_LE(core::distance(segment_point_at(l0[0], 0.0), Point3(-20, -50, 0)), 1e-6);
  // One vertex index per rail has to fit both sections, which is what ties the loops to the
  // guides.
  for (const GuideRail& rail : plan->rails) {
    const auto breaks = chain_breakpoints(rail.chain);
    for (std::size_t k = 0; k < 2; ++k)
      EXPECT_LE(core::distance(segment_point_at(plan->sections[k][0][rail.vertex], 0.0),
                               chain_point_at(rail.chain, breaks, rail.params[k])),
                1e-6);
  }

  // The same guides meeting the top section mirrored (corner and bottom
  // swapped around the outline) cross each other.
  const std::vector<Chain> crossing{line({-50.3, 51, -1}, {-19.7, -51, 101}), side_guide(),
                                    line({-19.7, -51, -1}, {-50.3, 51, 101})};
  // The first guide meets section 0 at (-50, 50) and section 1 at (-20, -50); the third does the
  // opposite. Around the outline the guides therefore come as 2, 1, 0 below and 0, 1, 2 above,
  // which no change of starting point can reconcile.
  EXPECT_EQ(refusal(sections, crossing),
            "the guides meet section 1 in a different order around the outline than section 0 "
            "(guides must not cross each other)");
}

TEST(InsertGuideVertices, SnapsToVerticesAndSplitsInside) {
  // Vertices 0 to 3 are (-1, -1), (1, -1), (1, 1) and (-1, 1); side i starts at vertex i.
  const Loop loop = profile_loop_to_segments(at_height(0), square(1)).value();
  const auto [split, vertex] =
      insert_guide_vertices(loop, {{1, 1e-8 - 1, 0}, {1, 0, 0}, {-1, -1 + 1e-9, 0}}, 1e-7);
  // The first snaps onto vertex 1 (1, -1), the second splits side 1, the
  // third lies within the snap distance of the loop's end: vertex 0.
  ASSERT_EQ(split.size(), 5u);
  // Indices refer to the split loop and follow the order of the points passed in, not their order
  // around the loop.
  EXPECT_EQ(vertex, (std::vector<std::size_t>{1, 2, 0}));
  // Side 1 is cut at its middle, so the new vertex takes index 2 and the old vertices 2 and 3 move
  // up by one.
  EXPECT_EQ(segment_point_at(split[2], 0.0), Point3(1, 0, 0));
}

// The chain ends in a line of zero length, so the tests also cover a repeated breakpoint and a
// segment without direction.
TEST(ChainOperations, LocatePointAndTangent) {
  const Chain chain{LineSegment{{0, 0, 0}, {2, 0, 0}}, LineSegment{{2, 0, 0}, {2, 3, 0}},
                    LineSegment{{2, 3, 0}, {2, 3, 0}}};
  const auto b = chain_breakpoints(chain);
  EXPECT_EQ(b, (std::vector<double>{0, 2, 5, 5}));
  EXPECT_EQ(locate_on_chain(b, -1), (std::pair<std::size_t, double>{0, 0.0}));
  // A parameter on a joint belongs to the segment that starts there, not the one that ends there.
  EXPECT_EQ(locate_on_chain(b, 2), (std::pair<std::size_t, double>{1, 0.0}));
  // 9 is clamped to the length 5, which falls on the zero-length line; its local parameter is 0,
  // not a quotient of 0 by 0.
  EXPECT_EQ(locate_on_chain(b, 9), (std::pair<std::size_t, double>{2, 0.0}));
  // s = 3.5 is 1.5 past the breakpoint 2 on a line of length 3, so the local parameter is 0.5.
  EXPECT_EQ(chain_point_at(chain, b, 3.5), Point3(2, 1.5, 0));
  EXPECT_EQ(chain_tangent_at(chain, b, 3.5), Vector3(0, 1, 0));
  EXPECT_EQ(chain_tangent_at(chain, b, 5), Vector3(1, 0, 0));  // the degenerate last line
  const Chain arc{ArcSegment{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}};
  // The half circle has length pi, so s = pi / 2 is its top (0, 1, 0), where counter-clockwise
  // travel points along -x.
  const Vector3 t = chain_tangent_at(arc, chain_breakpoints(arc), std::acos(-1.0) / 2);
  EXPECT_NEAR(t.x, -1.0, 1e-12);
  EXPECT_NEAR(t.y, 0.0, 1e-12);
  // The foot on the first line is (1.3, 0, 0), and the parameter is the fraction 1.3 / 2 = 0.65.
  // The second line is farther away, at 0.7.
  const auto [index, param, distance] = nearest_on_chain(chain, {1.3, 0.4, 0});
  EXPECT_EQ(index, 0u);
  EXPECT_NEAR(param, 0.65, 1e-8);
  EXPECT_NEAR(distance, 0.4, 1e-12);
  // With no segment there is no nearest point, and infinity loses against the distance of a real
  // one.
  EXPECT_EQ(std::get<2>(nearest_on_chain({}, {0, 0, 0})), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace vantorel::kernel::api::skin
