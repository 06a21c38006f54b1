#include "kernel/api/skin/sweep_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantorel::kernel::api::skin {
namespace {

constexpr double kPi = std::numbers::pi;

// A 1 × 1 square around the origin in the plane x = 0 (its normal +x), the
// start of a path along +x.
PlanarProfile square_across_x() {
  PlanarProfile p;
  p.plane = ProfilePlane{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  p.outer = PathLoop{{LineTo{{0.5, -0.5}}, LineTo{{0.5, 0.5}}, LineTo{{-0.5, 0.5}}}, {-0.5, -0.5}};
  return p;
}

// A small circle at (radius, 0, 0) in the plane y = 0, for helices about z.
PlanarProfile circle_at(double radius, double size) {
  PlanarProfile p;
  p.plane = ProfilePlane{{radius, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  p.outer = CircleLoop{{0, 0}, size};
  return p;
}

Point3 place(const std::array<double, 16>& t, const Point3& p) {
  return {t[0] * p.x + t[1] * p.y + t[2] * p.z + t[3], t[4] * p.x + t[5] * p.y + t[6] * p.z + t[7],
          t[8] * p.x + t[9] * p.y + t[10] * p.z + t[11]};
}

void expect_near(const Point3& a, const Point3& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

std::string path_refusal(std::vector<PathSegment3> segments,
                         SweepOrientation o = SweepOrientation::Frenet,
                         PlanarProfile profile = square_across_x()) {
  auto plan = sweep_plan(profile, SweepSegments{{0, 0, 0}, std::move(segments)}, o);
  return plan ? "<planned>" : plan.error();
}

TEST(SweepPath, RefusalsInTheirOrder) {
  const double r = std::sqrt(0.5);
  // 179.5° and 178° turns after a line along +x.
  const double a = 179.5 * kPi / 180, b = 178 * kPi / 180;
  struct Case {
    std::vector<PathSegment3> segments;
    const char* text;
  };
  const Case cases[] = {
      {{}, "sweep path has no segments"},
      {{PathLineTo{{1, 0, 0}}, PathLineTo{{1, 0, 0}}},
       "path segment 1 has zero length (or is a degenerate arc)"},
      {{PathArcTo{{1, 1, 0}, {0, 0, 0}}}, "path segment 0 has zero length (or is a degenerate arc)"},
      {{PathLineTo{{2, 0, 0}}, PathLineTo{{2, 2, 0}}, PathLineTo{{0, 2, 0}}, PathLineTo{{0, 0, 0}}},
       "a closed path must join tangentially at its start"},
      {{PathLineTo{{1, 0, 0}}, PathArcTo{{2 - r, r, 0}, {2, 1, 0}}},
       "path segments 0 and 1 meet at a 90.0° corner; corners are only allowed between two lines "
       "(make the arc tangent)"},
      {{PathLineTo{{1, 0, 0}}, PathLineTo{{1 + std::cos(a), std::sin(a), 0}}},
       "path segments 0 and 1 reverse direction"},
      {{PathLineTo{{1, 0, 0}}, PathLineTo{{1, 0, 1}}, PathLineTo{{1 + std::cos(b), std::sin(b), 1}}},
       "<planned>"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_refusal(c.segments), c.text);
  // Fixed orientation: a segment inside the profile plane.
  EXPECT_EQ(path_refusal({PathLineTo{{1, 0, 0}}, PathLineTo{{1, 0, 1}}}, SweepOrientation::Fixed),
            "with orientation \"fixed\" the path must not run parallel to the profile plane (at "
            "[1.0, 0.0, 0.0]); use \"frenet\"");
  // The profile's own failures come through unchanged.
  PlanarProfile bad = square_across_x();
  bad.outer = CircleLoop{{0, 0}, 0};
  EXPECT_EQ(path_refusal({PathLineTo{{1, 0, 0}}}, SweepOrientation::Frenet, bad),
            "invalid circle radius 0");
}

// A circle of radius 3 in the plane x = 0 about the origin (a ring when a
// hole is given) and a pipe path on the plane z = 0: 30 along +x, a quarter
// bend of radius 15, 30 along +y. The path is turned about z by `turn`
// degrees and then moved by `shift`.
TEST(SweepPath, AProfileOffThePathsStartOrLeaningOnItIsRefused) {
  struct Case {
    const char* name;
    Vector3 shift;
    double turn;  // degrees about z
    SweepOrientation orientation;
    double hole;  // radius of a hole in the disc, 0 for none
    const char* text;
  };
  const Case cases[] = {
      {"at the start", {0, 0, 0}, 0, SweepOrientation::Frenet, 0, "<planned>"},
      {"crossing the disc off its centre",
       {0, 2.5, -1},
       0,
       SweepOrientation::Frenet,
       0,
       "<planned>"},
      {"in a ring's hole", {0, 1, 0}, 0, SweepOrientation::Frenet, 2, "<planned>"},
      {"on the rim", {0, 3, 0}, 0, SweepOrientation::Frenet, 0, "<planned>"},
      {"start moved",
       {40, 10, 0},
       0,
       SweepOrientation::Frenet,
       0,
       "the profile does not cross the path's start: it lies 40.608 mm from [40.0, 10.0, 0.0]; "
       "place the profile at the start of the path"},
      {"plane raised",
       {0, 0, 30},
       0,
       SweepOrientation::Frenet,
       0,
       "the profile does not cross the path's start: it lies 27.000 mm from [0.0, 0.0, 30.0]; "
       "place the profile at the start of the path"},
      {"just past the rim",
       {0, 3.5, 0},
       0,
       SweepOrientation::Frenet,
       0,
       "the profile does not cross the path's start: it lies 0.500 mm from [0.0, 3.5, 0.0]; "
       "place the profile at the start of the path"},
      {"start moved, fixed",
       {-5, 0, 4},
       0,
       SweepOrientation::Fixed,
       0,
       "the profile does not cross the path's start: it lies 5.099 mm from [-5.0, 0.0, 4.0]; "
       "place the profile at the start of the path"},
      {"turned",
       {0, 0, 0},
       30,
       SweepOrientation::Frenet,
       0,
       "the profile leans 30.0° off square to the path at its start [0.0, 0.0, 0.0]; draw it on "
       "a plane normal to the path there"},
      {"turned the other way, a ring",
       {0, 0, 0},
       -12.5,
       SweepOrientation::Frenet,
       2,
       "the profile leans 12.5° off square to the path at its start [0.0, 0.0, 0.0]; draw it on "
       "a plane normal to the path there"},
      {"turned, fixed (carried parallel to itself)",
       {0, 0, 0},
       -30,
       SweepOrientation::Fixed,
       0,
       "<planned>"},
  };
  for (const Case& c : cases) {
    PlanarProfile disc;
    disc.plane = ProfilePlane{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    disc.outer = CircleLoop{{0, 0}, 3};
    if (c.hole > 0) disc.holes.push_back(CircleLoop{{0, 0}, c.hole});
    const double a = c.turn * kPi / 180;
    auto at = [&](double x, double y) {
      return Point3(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a), 0) +
             c.shift;
    };
    const double r = 15 * std::sqrt(0.5);
    const SweepSegments pipe{
        at(0, 0),
        {PathLineTo{at(30, 0)}, PathArcTo{at(30 + r, 15 - r), at(45, 15)}, PathLineTo{at(45, 45)}}};
    auto plan = sweep_plan(disc, pipe, c.orientation);
    EXPECT_EQ(plan ? std::string("<planned>") : plan.error(), c.text) << c.name;
  }
}

TEST(SweepPath, CornerIsMitredIntoTheBisectingPlaneAndTurnsTheProfile) {
  auto plan = sweep_plan(square_across_x(),
                         SweepSegments{{0, 0, 0}, {PathLineTo{{2, 0, 0}}, PathLineTo{{2, 3, 0}}}},
                         SweepOrientation::Frenet);
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_EQ(plan->stations.size(), 3u);
  EXPECT_EQ(plan->breaks, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(plan->params, (std::vector<double>{0, 2, 5}));
  EXPECT_FALSE(plan->closed);
  // Corner station: profile points land on the plane x − 2 = y (45° to both).
  for (const Point3& p : {Point3(0, 0.5, 0.5), Point3(0, -0.5, 0.5), Point3(0, 0.5, -0.5)}) {
    const Point3 q = place(plan->stations[1].transform, p);
    EXPECT_NEAR(q.x - 2.0, -q.y, 1e-12);  // the bisector of −x and +y through (2, 0, 0)
  }
  // After the corner the profile's normal (+x) runs along +y, placed at (2, 3, 0).
  const auto& last = plan->stations[2].transform;
  expect_near(place(last, {0, 0, 0}), {2, 3, 0});
  expect_near(place(last, {1, 0, 0}), {2, 4, 0});
  // Fixed orientation: no mitre, no turn.
  auto fixed = sweep_plan(square_across_x(),
                          SweepSegments{{0, 0, 0}, {PathLineTo{{2, 0, 0}}, PathLineTo{{3, 1, 0}}}},
                          SweepOrientation::Fixed);
  ASSERT_TRUE(fixed) << fixed.error();
  expect_near(place(fixed->stations[1].transform, {0, 0.5, 0}), {2, 0.5, 0});
  expect_near(place(fixed->stations[2].transform, {0, 0.5, 0}), {3, 1.5, 0});
}

TEST(SweepPath, ArcsGetAStationEveryFifteenDegrees) {
  auto stations_of = [](std::vector<PathSegment3> segments) {
    auto plan = sweep_plan(square_across_x(), SweepSegments{{0, 0, 0}, std::move(segments)},
                           SweepOrientation::Frenet);
    return plan ? plan->stations.size() : 0;
  };
  // A quarter arc from (0,0,0) turning left about (0, 1, 0)'s centre.
  const double r = std::sqrt(0.5);
  EXPECT_EQ(stations_of({PathArcTo{{r, 1 - r, 0}, {1, 1, 0}}}), 1u + 6u);
  const double t = 20 * kPi / 180;
  EXPECT_EQ(stations_of({PathArcTo{{std::sin(t / 2), 1 - std::cos(t / 2), 0},
                                    {std::sin(t), 1 - std::cos(t), 0}}}),
            1u + 2u);

  // Two half circles back to the start: closed, smooth, 25 stations, the
  // profile back where it began; at the far side it is turned half around.
  auto closed = sweep_plan(square_across_x(),
                           SweepSegments{{0, 0, 0},
                                         {PathArcTo{{1, 1, 0}, {0, 2, 0}},
                                          PathArcTo{{-1, 1, 0}, {0, 0, 0}}}},
                           SweepOrientation::Frenet);
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_EQ(closed->stations.size(), 25u);
  EXPECT_TRUE(closed->closed);
  EXPECT_EQ(closed->breaks[12], true);
  EXPECT_EQ(closed->breaks[11], false);
  EXPECT_NEAR(closed->params.back(), 2 * kPi, 1e-12);
  expect_near(place(closed->stations[12].transform, {1, 0, 0}), {-1, 2, 0});
  expect_near(place(closed->stations.back().transform, {0.3, 0.2, 0.1}), {0.3, 0.2, 0.1});
  // Each arc's last station names the arc, so that the skin builds the
  // stretch exactly; the stations inside it and the first carry nothing.
  for (std::size_t k = 0; k < closed->stations.size(); ++k)
    EXPECT_EQ(closed->stations[k].along_arc.has_value(), k == 12 || k == 24) << k;
  const SkinArcStretch& second = *closed->stations[24].along_arc;
  EXPECT_TRUE(second.turning);
  expect_near(second.arc.centre, {0, 1, 0});
  EXPECT_NEAR(second.arc.radius, 1, 1e-12);
  EXPECT_NEAR(second.arc.angle, kPi, 1e-12);
  expect_near(second.arc.centre + second.arc.x_axis, {0, 2, 0});
  expect_near(Point3::from_vec(second.arc.normal), {0, 0, 1});
  // Kept square along an eighth of a turn, the stretch is a translation.
  const double e = kPi / 4;
  auto fixed = sweep_plan(square_across_x(),
                          SweepSegments{{0, 0, 0},
                                        {PathArcTo{{std::sin(e / 2), 1 - std::cos(e / 2), 0},
                                                   {std::sin(e), 1 - std::cos(e), 0}}}},
                          SweepOrientation::Fixed);
  ASSERT_TRUE(fixed) << fixed.error();
  ASSERT_TRUE(fixed->stations.back().along_arc.has_value());
  EXPECT_FALSE(fixed->stations.back().along_arc->turning);
  EXPECT_NEAR(fixed->stations.back().along_arc->arc.angle, e, 1e-12);
}

TEST(SweepHelix, AProfileOffTheHelixsStartIsNamedWithItsDistance) {
  // A circle of radius 1 at (10, 0, 0) on the plane y = 0, and a helix of
  // radius 10 about z: it starts at (10, 0, 0) unless moved or turned.
  SweepHelix helix;
  helix.radius = 10;
  helix.pitch = 4;
  helix.turns = 2;
  EXPECT_EQ(helix_start_refusal(circle_at(10, 1), helix), std::nullopt);
  helix.origin = {20, -7, 5};
  EXPECT_EQ(helix_start_refusal(circle_at(10, 1), helix),
            "the profile does not cross the path's start: it lies 20.827 mm from [30.0, -7.0, "
            "5.0]; place the profile at the start of the path");
  // Turned about x, it starts along +y, where the profile (in the plane of
  // its travel there) is refused by the distance all the same.
  helix.origin = {0, 0, 0};
  helix.axis = {1, 0, 0};
  helix.start_direction = {0, 1, 0};
  EXPECT_EQ(helix_start_refusal(circle_at(10, 1), helix),
            "the profile does not cross the path's start: it lies 13.454 mm from [0.0, 10.0, "
            "0.0]; place the profile at the start of the path");
  // The plan asks nothing of it: the helix's axis alone turns the profile.
  helix.axis = {0, 0, 1};
  helix.start_direction = {1, 0, 0};
  helix.origin = {3, 0, 0};
  EXPECT_TRUE(helix_start_refusal(circle_at(10, 1), helix).has_value());
  EXPECT_TRUE(sweep_plan(circle_at(10, 1), helix, SweepOrientation::Frenet).has_value());
}

TEST(SweepHelix, RefusalsInTheirOrder) {
  auto refusal = [](SweepHelix h, PlanarProfile p = circle_at(5, 0.5),
                    SweepOrientation o = SweepOrientation::Frenet) {
    auto plan = sweep_plan(p, h, o);
    return plan ? std::string("<planned>") : plan.error();
  };
  const SweepHelix ok{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 5, 2, 1, false};
  SweepHelix h = ok;
  h.radius = 0;
  EXPECT_EQ(refusal(h), "helix radius, pitch and turns must be positive (r=0, pitch=2, turns=1)");
  h = ok;
  h.pitch = INFINITY;
  EXPECT_EQ(refusal(h), "helix radius, pitch and turns must be positive (r=5, pitch=inf, turns=1)");
  h = ok;
  h.turns = 200.5;
  EXPECT_EQ(refusal(h), "at most 200 helix turns (got 200.5)");
  h.turns = 200;
  EXPECT_EQ(refusal(h), "<planned>");
  h = ok;
  h.axis = {0, 0, 0};
  EXPECT_EQ(refusal(h), "helix axis must be non-zero");
  h = ok;
  h.start_direction = {0, 0, 3};
  EXPECT_EQ(refusal(h), "helix start direction must not be along the axis");
  h = ok;
  h.pitch = 1.0;  // the profile is 1.0 tall
  EXPECT_EQ(refusal(h),
            "the profile is 1.000 tall along the helix axis but the pitch is 1.000; consecutive "
            "turns would overlap");
  EXPECT_EQ(refusal(ok, circle_at(0.5, 0.5)),
            "the profile reaches the helix axis; make the helix radius larger than the profile");
  // A flat profile (normal along the axis) on a shallow helix: the tangent
  // crosses the profile plane at 0.3° — enough to orient it, too little to
  // carry it parallel to itself.
  PlanarProfile flat = circle_at(5, 0.5);
  flat.plane = ProfilePlane{{5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  h = ok;
  h.pitch = 2 * kPi * 0.025;
  EXPECT_EQ(refusal(h, flat, SweepOrientation::Fixed),
            "with orientation \"fixed\" the helix runs parallel to the profile plane; use "
            "\"frenet\"");
  EXPECT_EQ(refusal(h, flat, SweepOrientation::Frenet), "<planned>");
}

TEST(SweepHelix, StationsTurnWithTheAxisAndBreakEveryTurn) {
  const SweepHelix right{{0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 5, 2, 2, false};
  auto plan = sweep_plan(circle_at(5, 0.5), right, SweepOrientation::Frenet);
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_EQ(plan->stations.size(), 49u);
  EXPECT_TRUE(plan->breaks[0] && plan->breaks[24] && plan->breaks[48]);
  EXPECT_FALSE(plan->breaks[1] || plan->breaks[23]);
  EXPECT_NEAR(plan->params.back(), std::hypot(10 * kPi, 2) * 2, 1e-9);
  // A quarter turn: (5, 0, 0) goes to (0, 5, pitch/4).
  expect_near(place(plan->stations[6].transform, {5, 0, 0}), {0, 5, 0.5});

  SweepHelix left = right;
  left.left_handed = true;
  auto mirrored = sweep_plan(circle_at(5, 0.5), left, SweepOrientation::Frenet);
  ASSERT_TRUE(mirrored) << mirrored.error();
  expect_near(place(mirrored->stations[6].transform, {5, 0, 0}), {0, -5, 0.5});

  // Fixed: the profile only moves along the helix (a short stretch: over a
  // whole turn the path runs parallel to the profile somewhere).
  SweepHelix arc = left;
  arc.turns = 0.05;
  auto fixed = sweep_plan(circle_at(5, 0.5), arc, SweepOrientation::Fixed);
  ASSERT_TRUE(fixed) << fixed.error();
  const double theta = 2 * kPi * 0.05;
  const Point3 end(5 * std::cos(theta), -5 * std::sin(theta), theta / kPi);
  expect_near(place(fixed->stations.back().transform, {5, 0, 0}), end);
  expect_near(place(fixed->stations.back().transform, {6, 0, 0}), end + Vector3(1, 0, 0));
  SweepHelix few = right;
  few.turns = 0.01;
  auto short_plan = sweep_plan(circle_at(5, 0.5), few, SweepOrientation::Frenet);
  ASSERT_TRUE(short_plan) << short_plan.error();
  EXPECT_EQ(short_plan->stations.size(), 3u);
}

}  // namespace
}  // namespace vantorel::kernel::api::skin
