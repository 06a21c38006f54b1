/*
 * Checks the conversion of outlines to 3-D segments, their sampling and area, and their
 * orientation about a direction. Nearly everything is drawn on the xy plane, so expected points
 * and area vectors can be read off directly. The later tests build their loops through
 * profile_loop_to_segments, and a fault there will show in them too. Refusals are compared by full
 * sentence.
 */
#include "kernel/api/skin/profile_loops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantorel::kernel::api::skin {
namespace {

// The default axes and normal map (u, v) to (u, v, 0), and a counter-clockwise outline gets an
// area vector along +z.
const ProfilePlane kXy{};

// Left open after three lines, so that a conversion has to add the fourth side.
PathLoop square(double side) {
  return PathLoop{{LineTo{{side, 0}}, LineTo{{side, side}}, LineTo{{0, side}}}, {0, 0}};
}

std::string refusal(const ProfileLoop& loop) {
  auto r = profile_loop_to_segments(kXy, loop);
  return r ? "<converted>" : r.error();
}

TEST(ProfilePlane, PlacesPointsOnItsAxes) {
  const ProfilePlane plane{{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_EQ(plane.point_at({2, 5}), Point3(3, 7, 3));
}

TEST(ProfileLoopToSegments, RefusalsInOrder) {
  struct Case {
    ProfileLoop loop;
    const char* text;
  };
  // The arc returns to its own start, and no single circle is fixed by two distinct points. The
  // line of 1e-10 is dropped and its end is close enough to the start to need no closing line, so
  // no segment remains at all.
  const Case cases[] = {
      {CircleLoop{{0, 0}, 0.0}, "invalid circle radius 0"},
      {CircleLoop{{0, 0}, -2.5}, "invalid circle radius -2.5"},
      {CircleLoop{{0, 0}, NAN}, "invalid circle radius NaN"},
      {PathLoop{{}, {0, 0}}, "profile path has no segments"},
      {PathLoop{{ArcTo{{5, 2.5}, {0, 0}}}, {0, 0}}, "arc through [5.0, 2.5] is degenerate"},
      {PathLoop{{LineTo{{1e-10, 0}}}, {0, 0}}, "profile path must enclose an area"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.loop), c.text);
}

TEST(ProfileLoopToSegments, PathsDropTinyLinesAndCloseWhereNeeded) {
  // Open square: a closing line is added.
  auto open = profile_loop_to_segments(kXy, square(2));
  ASSERT_TRUE(open);
  ASSERT_EQ(open->size(), 4u);
  // The added line runs from the last corner back to the start, in the sense of the path.
  EXPECT_EQ(std::get<LineSegment>(open->back()), (LineSegment{{0, 2, 0}, {0, 0, 0}}));
  // Ending within the tolerance of the start: no closing line.
  PathLoop closed = square(2);
  // This fourth line is the closing side itself, ending 1e-12 from the start; a further line over
  // that gap would make five.
  closed.segments.push_back(LineTo{{0, 1e-12}});
  auto shut = profile_loop_to_segments(kXy, closed);
  ASSERT_TRUE(shut);
  EXPECT_EQ(shut->size(), 4u);
  // A line shorter than the tolerance is dropped; the next starts at its end.
  PathLoop tiny{{LineTo{{1e-10, 0}}, LineTo{{2, 0}}, LineTo{{2, 2}}}, {0, 0}};
  auto dropped = profile_loop_to_segments(kXy, tiny);
  ASSERT_TRUE(dropped);
  // Two lines survive, and the closing line from (2, 2) makes the third.
  ASSERT_EQ(dropped->size(), 3u);
  EXPECT_EQ(std::get<LineSegment>(dropped->front()).start, Point3(1e-10, 0, 0));
  // One line out: the loop goes out and back, enclosing nothing.
  auto slit = profile_loop_to_segments(kXy, PathLoop{{LineTo{{10, 0}}}, {0, 0}});
  ASSERT_TRUE(slit);
  EXPECT_EQ(slit->size(), 2u);
  // Conversion accepts the two opposite lines, and the missing area is noticed only when the loop
  // is oriented.
  EXPECT_EQ(orient_loop(*slit, {0, 0, 1}, true, "the profile").error(),
            "the profile encloses no area");
}

TEST(ProfileLoopToSegments, CircleIsFourQuarterArcsFromTheStartDirection) {
  // The part 7 along the normal drops out and (0, 3, 0) becomes a unit vector, so the circle
  // starts at (1, 1) moved by its radius 2 along y.
  auto circle = profile_loop_to_segments(kXy, CircleLoop{{1, 1}, 2}, Vector3(0, 3, 7));
  ASSERT_TRUE(circle);
  ASSERT_EQ(circle->size(), 4u);
  const auto& first = std::get<ArcSegment>(circle->front());
  EXPECT_EQ(first.start, Point3(1, 3, 0));  // the start direction projected into the plane
  double length = 0.0;
  for (const Segment3& s : *circle) length += segment_length(s);
  // The full circumference, 2π · 2; a missing or doubled quarter would change it.
  EXPECT_NEAR(length, 4 * std::numbers::pi, 1e-12);
  // A start direction along the normal falls back to the plane's x axis.
  auto along = profile_loop_to_segments(kXy, CircleLoop{{0, 0}, 1}, Vector3(0, 0, 5));
  ASSERT_TRUE(along);
  EXPECT_EQ(std::get<ArcSegment>(along->front()).start, Point3(1, 0, 0));
}

TEST(LoopCentreAndArea, SquareAndCircle) {
  const Loop sq = profile_loop_to_segments(kXy, square(2)).value();
  const auto [centre, area] = loop_centre_and_area(sq);
  // The four samples are the corners, their mean is the middle of the square, and the area vector
  // is as long as the area, 2 · 2.
  EXPECT_EQ(centre, Point3(1, 1, 0));
  EXPECT_EQ(area, Vector3(0, 0, 4));
  const Loop circle = profile_loop_to_segments(kXy, CircleLoop{{0, 0}, 1}).value();
  // Eight samples for each of the four quarter arcs.
  EXPECT_EQ(loop_samples(circle).size(), 32u);
  // The inscribed 32-gon's area.
  EXPECT_NEAR(loop_centre_and_area(circle).second.z, 16 * std::sin(std::numbers::pi / 16), 1e-12);
  const auto [none, zero] = loop_centre_and_area({});
  EXPECT_TRUE(std::isnan(none.x));
  EXPECT_EQ(zero, Vector3(0, 0, 0));
}

TEST(OrientLoop, OuterTurnsCounterClockwiseHolesClockwise) {
  const Loop sq = profile_loop_to_segments(kXy, square(2)).value();
  EXPECT_EQ(orient_loop(sq, {0, 0, 1}, true, "x").value(), sq);
  // Run backwards, the closing line from (0, 2) to (0, 0) comes first and points the other way, so
  // the loop still starts at the origin.
  const Loop hole = orient_loop(sq, {0, 0, 1}, false, "x").value();
  EXPECT_EQ(loop_centre_and_area(hole).second, Vector3(0, 0, -4));
  EXPECT_EQ(std::get<LineSegment>(hole.front()), (LineSegment{{0, 0, 0}, {0, 2, 0}}));
  // Turning the direction round has the same effect as asking for a hole: the outer loop comes
  // back reversed.
  EXPECT_EQ(orient_loop(sq, {0, 0, -1}, true, "x").value(), hole);

  struct Case {
    Vector3 direction;
    const char* text;
  };
  // The last direction makes a cosine just below the limit of 0.001 with the square's normal, and
  // so counts as lying in its plane. NaN fails the length test just as a zero direction does.
  const Case refusals[] = {
      {{0, 0, 0}, "a profile hole: no direction of travel"},
      {{NAN, 0, 1}, "a profile hole: no direction of travel"},
      {{1, 0, 0.000999},
       "a profile hole lies along the direction of travel (its plane must cross the loft/sweep "
       "path)"},
  };
  for (const Case& c : refusals)
    EXPECT_EQ(orient_loop(sq, c.direction, false, "a profile hole").error(), c.text);
  // k at exactly 0.001 passes.
  const double k = 0.001;
  // The direction is built with unit length, so its z part is the cosine that orient_loop compares
  // with the limit.
  EXPECT_TRUE(orient_loop(sq, {std::sqrt(1 - k * k), 0, k}, true, "x"));
}

TEST(ProfileLoops, OuterFirstThenHolesAndTheFirstFailureWins) {
  PlanarProfile profile;
  profile.outer = square(10);
  // Both holes are drawn counter-clockwise, as the outer square is, so the negative areas below
  // show that they were reversed.
  profile.holes = {CircleLoop{{5, 5}, 1}, PathLoop{{LineTo{{3, 2}}, LineTo{{3, 3}}}, {2, 2}}};
  auto loops = profile_loops(profile, {0, 0, 1});
  ASSERT_TRUE(loops);
  ASSERT_EQ(loops->size(), 3u);
  EXPECT_GT(loop_centre_and_area((*loops)[0]).second.z, 0);
  EXPECT_LT(loop_centre_and_area((*loops)[1]).second.z, 0);
  EXPECT_LT(loop_centre_and_area((*loops)[2]).second.z, 0);

  // Two bad holes follow the good ones; only the first of them is reported.
  profile.holes.push_back(CircleLoop{{1, 1}, -1});
  profile.holes.push_back(PathLoop{{}, {0, 0}});
  EXPECT_EQ(profile_loops(profile, {0, 0, 1}).error(), "invalid circle radius -1");
  // The outer loop is handled before any hole, so its error now hides those of the holes.
  profile.outer = PathLoop{{LineTo{{10, 0}}}, {0, 0}};
  EXPECT_EQ(profile_loops(profile, {0, 0, 1}).error(), "the profile encloses no area");
}

}  // namespace
}  // namespace vantorel::kernel::api::skin
