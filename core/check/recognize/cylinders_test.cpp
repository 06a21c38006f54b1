/*
 * Checks hole and boss recognition on a simple plate to which each test adds cylinder walls, caps
 * and the edges that join them, followed by direct tests of the geometric helpers. Boundary loops
 * supply the points for coverage and depth, while edges supply only the adjacency that decides
 * which faces lie inside. A test therefore has to add both for a floor or cap to be found.
 */
#include "core/check/recognize/cylinders.hpp"

#include <gtest/gtest.h>

#include "core/check/recognize/testing/recognize_test_support.hpp"

namespace vantorel::core::check {
namespace {

using namespace testing;

// Gives a linear tolerance of 0.00016, which the grouping cases below stay well under or well
// over.
constexpr double kModelSize = 60.0;

// A 40 × 40 × 10 plate: top (z = 10), bottom (z = 0) and one side face
// joining them.
struct Plate {
  // The side face links top and bottom, so a flood that leaves a hole across the top reaches all
  // three as one region. Their corners lie far from the added cylinders, so that region is
  // rejected as a whole.
  BodyBuilder b;
  std::uint32_t top, bottom, side;
  Plate() {
    top = b.face(plane({0, 0, 1}, {-15, -15, 10}, 1600), {square(20, 10)});
    bottom = b.face(plane({0, 0, -1}, {-15, -15, 0}, 1600), {square(20, 0)});
    side = b.face(plane({1, 0, 0}, {20, 0, 5}, 400), {{{20, -20, 0}, {20, 20, 0}, {20, 20, 10}, {20, -20, 10}}});
    b.edge({top, side});
    b.edge({bottom, side});
  }
  CylinderFeatures recognize(ConsumedFaces& consumed) const {
    // Adjacency is rebuilt on each call, so edges added by a test after construction are taken
    // into account.
    return recognize_cylinder_features(b.c, b.faces, kModelSize, build_face_adjacency(b.c), consumed);
  }
};

TEST(CylinderRecognitionTest, ThroughHoleInOneFaceOrTwoHalves) {
  for (const bool halves : {false, true}) {
    Plate p;
    std::vector<std::uint32_t> walls;
    if (!halves) {
      // Stored along -Z and a hair wide: reported along +Z, 6.0 across.
      walls.push_back(p.b.face(cylinder({0, 0, -1}, {3, 4, 0}, 3.0000002, true, {6, 4, 5}),
                               {arc(3, 4, 10, 3), arc(3, 4, 0, 3)}));
      p.b.edge({walls[0], walls[0]});  // the seam
    } else {
      walls.push_back(p.b.face(cylinder({0, 0, 1}, {3, 4, 0}, 3, true, {6, 4, 5}),
                               {arc(3, 4, 10, 3, 0, 180), arc(3, 4, 0, 3, 0, 180)}));
      // The axis point sits at z = 7 while the other half has z = 0. Both lie on the same line,
      // and distance is measured from the line, so the halves still group.
      walls.push_back(p.b.face(cylinder({0, 0, 1}, {3, 4, 7}, 3, true, {0, 4, 5}),
                               {arc(3, 4, 10, 3, 180, 360), arc(3, 4, 0, 3, 180, 360)}));
      // Two seams join the same pair of faces; the adjacency sets hold the neighbour once.
      p.b.edge({walls[0], walls[1]});
      p.b.edge({walls[1], walls[0]});
    }
    for (const std::uint32_t w : walls) {
      p.b.edge({p.top, w});
      p.b.edge({p.bottom, w});
    }
    ConsumedFaces consumed;
    const CylinderFeatures found = p.recognize(consumed);
    ASSERT_EQ(found.holes.size(), 1u) << halves;
    const RecognizedHole& h = found.holes[0];
    EXPECT_EQ(h.id, "h1");
    // With no inside faces the face list equals the wall list, which is also what makes the hole a
    // through one.
    EXPECT_EQ(h.face_ids, walls);
    EXPECT_EQ(h.wall_face_ids, walls);
    EXPECT_EQ(h.diameter, 6.0);
    EXPECT_EQ(h.axis.z, 1.0);
    EXPECT_EQ(h.center.x, 3.0);
    EXPECT_EQ(h.center.y, 4.0);
    // The centre is the middle of the rims at z = 0 and z = 10, wherever the stored axis points
    // lie.
    EXPECT_EQ(h.center.z, 5.0);
    EXPECT_EQ(h.depth, 10.0);
    EXPECT_TRUE(h.through);
    EXPECT_EQ(h.near.size(), walls.size());
    EXPECT_TRUE(found.bosses.empty());
    EXPECT_EQ(consumed, ConsumedFaces(walls.begin(), walls.end()));
  }
}

TEST(CylinderRecognitionTest, BlindCounterboredHoleGivesTwoHolesWithTheirInsideFaces) {
  Plate p;
  // Counterbore r = 5 from z = 10 to 6, step at z = 6, drill r = 3 down to
  // z = 2, flat bottom.
  const auto cb = p.b.face(cylinder({0, 0, 1}, {0, 0, 0}, 5, true, {5, 0, 8}), {arc(0, 0, 10, 5), arc(0, 0, 6, 5)});
  const auto step = p.b.face(plane({0, 0, 1}, {4, 0, 6}), {arc(0, 0, 6, 5), arc(0, 0, 6, 3)});
  const auto drill = p.b.face(cylinder({0, 0, 1}, {0, 0, 0}, 3, true, {3, 0, 4}), {arc(0, 0, 6, 3), arc(0, 0, 2, 3)});
  const auto floor = p.b.face(plane({0, 0, 1}, {0, 0, 2}), {arc(0, 0, 2, 3)});
  p.b.edge({p.top, cb});
  p.b.edge({cb, step});
  p.b.edge({step, drill});
  p.b.edge({drill, floor});
  ConsumedFaces consumed;
  const CylinderFeatures found = p.recognize(consumed);
  ASSERT_EQ(found.holes.size(), 2u);
  // Ordered by centre: the drill (z = 4) before the counterbore (z = 8).
  const RecognizedHole& d = found.holes[0];
  const RecognizedHole& c = found.holes[1];
  EXPECT_EQ(d.id, "h1");
  EXPECT_EQ(d.diameter, 6.0);
  // Seen from the drill, the step leads on through the counterbore to the plate's top and is
  // rejected with it, so only the floor is inside. The depth is 6 - 2 = 4.
  EXPECT_EQ(d.face_ids, (std::vector<std::uint32_t>{drill, floor}));
  EXPECT_EQ(d.wall_face_ids, (std::vector<std::uint32_t>{drill}));
  EXPECT_EQ(d.depth, 4.0);
  EXPECT_FALSE(d.through);
  EXPECT_EQ(c.id, "h2");
  EXPECT_EQ(c.diameter, 10.0);
  // Seen from the counterbore, the step, drill and floor form one region within radius 5. The
  // drill and floor are thus reported by both holes, and this hole is not a through one.
  EXPECT_EQ(c.face_ids, (std::vector<std::uint32_t>{cb, step, drill, floor}));
  EXPECT_EQ(c.center.z, 8.0);
  EXPECT_FALSE(c.through);
}

TEST(CylinderRecognitionTest, PartialTurnsAreNoHolesAndStayUnconsumed) {
  // Even 260 degrees, well over half a turn, is below the required coverage. Such a groove must
  // stay unconsumed so that later steps can still use it.
  for (const double turn : {180.0, 90.0, 260.0}) {
    Plate p;
    const auto groove =
        p.b.face(cylinder({0, 0, 1}, {0, 0, 0}, 2, true, {2, 0, 5}), {arc(0, 0, 10, 2, 0, turn), arc(0, 0, 0, 2, 0, turn)});
    p.b.edge({p.top, groove});
    ConsumedFaces consumed;
    EXPECT_TRUE(p.recognize(consumed).holes.empty()) << turn;
    EXPECT_TRUE(consumed.empty());
  }
}

TEST(CylinderRecognitionTest, PinOnAPlateIsABossWithItsEndCap) {
  Plate p;
  const auto pin = p.b.face(cylinder({0, 0, 1}, {0, 0, 10}, 2, false, {2, 0, 12}), {arc(0, 0, 10, 2), arc(0, 0, 15, 2)});
  const auto cap = p.b.face(plane({0, 0, 1}, {0, 0, 15}), {arc(0, 0, 15, 2)});
  p.b.edge({p.top, pin});
  p.b.edge({pin, cap});
  ConsumedFaces consumed;
  const CylinderFeatures found = p.recognize(consumed);
  EXPECT_TRUE(found.holes.empty());
  ASSERT_EQ(found.bosses.size(), 1u);
  EXPECT_EQ(found.bosses[0].id, "b1");
  EXPECT_EQ(found.bosses[0].face_ids, (std::vector<std::uint32_t>{pin, cap}));
  // Height and centre come from the rims at z = 10 and z = 15. The plate's top touches the pin
  // too, but its corners keep it out of the boss.
  EXPECT_EQ(found.bosses[0].height, 5.0);
  EXPECT_EQ(found.bosses[0].center.z, 12.5);
}

TEST(CylinderRecognitionTest, GroupsNeedTheSameAxisAndRadiusWithinTolerance) {
  // The arcs run from 0 to 200 and from 180 to 360 degrees, so they close the turn only when
  // pooled in one group. The number of holes thus shows whether the two faces were grouped: an
  // axis offset of 0.00001 is within tolerance, while 0.01 in offset or radius is not.
  struct Case {
    const char* what;
    Point3 second_center;
    double second_radius;
    std::size_t groups;
  } cases[] = {
      {"coaxial, radii 0.01 apart", {0, 0, 0}, 3.01, 2},
      {"same cylinder, axis offset below tol", {0.00001, 0, 0}, 3.0, 1},
      {"axis offset beyond tol", {0.01, 0, 0}, 3.0, 2},
  };
  for (const Case& k : cases) {
    Plate p;
    p.b.face(cylinder({0, 0, 1}, {0, 0, 0}, 3, true, {3, 0, 5}), {arc(0, 0, 10, 3, 0, 200), arc(0, 0, 0, 3, 0, 200)});
    const double r = k.second_radius;
    p.b.face(cylinder({0, 0, 1}, k.second_center, r, true, {-3, 0, 5}),
             {arc(k.second_center.x, 0, 10, r, 180, 360), arc(k.second_center.x, 0, 0, r, 180, 360)});
    ConsumedFaces consumed;
    const auto found = p.recognize(consumed);
    // Apart, each half covers too little of the turn to be a hole.
    EXPECT_EQ(found.holes.size(), k.groups == 1 ? 1u : 0u) << k.what;
  }
}

TEST(CylinderRecognitionTest, CanonicalAxisMakesTheLargestComponentPositive) {
  // Components of equal size test the tie rule: the last of the largest decides the sign, so (0.5,
  // -0.5, -0.5) is flipped because of its z component.
  const double s = 1 / std::sqrt(2.0);
  struct Case {
    Vector3 in, out;
  } cases[] = {{{0, 0, -1}, {0, 0, 1}}, {{-s, s, 0}, {-s, s, 0}}, {{s, -s, 0}, {-s, s, 0}}, {{-1, 0, 0}, {1, 0, 0}},
               {{0.5, -0.5, -0.5}, {-0.5, 0.5, 0.5}}};
  for (const Case& c : cases) {
    const Vector3 got = canonical_axis(c.in);
    EXPECT_EQ(got.x, c.out.x);
    EXPECT_EQ(got.y, c.out.y);
    EXPECT_EQ(got.z, c.out.z);
  }
}

TEST(CylinderRecognitionTest, CoverageIsTheTurnMinusTheLargestGap) {
  const auto quarter = arc(0, 0, 0, 1, 0, 90, 4);
  EXPECT_NEAR(*angular_coverage(quarter, {0, 0, 1}, {0, 0, 0}), 90.0, 1e-9);
  // Two of the three points lie on the axis and have no angle, and the single one left is too few
  // for a coverage.
  const std::vector<Point3> on_axis = {{0, 0, 1}, {0, 0, 2}, {1, 0, 0}};
  EXPECT_FALSE(angular_coverage(on_axis, {0, 0, 1}, {0, 0, 0}));
  // The 37 points are 10 degrees apart with the first and last coinciding, so the largest gap is
  // 10 and the coverage 350.
  EXPECT_NEAR(*angular_coverage(arc(0, 0, 0, 1, 0, 360, 37), {0, 0, 1}, {0, 0, 0}), 350.0, 1e-9);
}

TEST(CylinderRecognitionTest, AdjacencyCountsOnlyEdgesBetweenTwoDistinctFaces) {
  BodyBuilder b;
  for (int i = 0; i < 4; ++i) b.face(plane({0, 0, 1}, {0, 0, 0}));
  b.edge({0, 1});
  // The edge within one face, the edge of three faces and the edge of a single face must all be
  // ignored, so face 2 has no neighbours although two edges name it.
  b.edge({2, 2});
  b.edge({1, 2, 3});
  b.edge({3});
  const FaceAdjacency a = build_face_adjacency(b.c);
  EXPECT_EQ(a[0], (std::set<std::uint32_t>{1}));
  EXPECT_EQ(a[1], (std::set<std::uint32_t>{0}));
  EXPECT_TRUE(a[2].empty());
  EXPECT_TRUE(a[3].empty());
}

TEST(CylinderRecognitionTest, RoundingHalvesAwayFromZero) {
  EXPECT_EQ(round6(6.0000004), 6.0);
  // Scaled by a million this is -0.5, a half that rounds to -1 and not to zero.
  EXPECT_EQ(round6(-0.0000005), -0.000001);
  EXPECT_EQ(round6(2.8284271247), 2.828427);
}

}  // namespace
}  // namespace vantorel::core::check
