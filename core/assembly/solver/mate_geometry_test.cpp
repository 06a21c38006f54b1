/*
 * Pins the residual rows and the error sentences of the mate geometry functions to values worked
 * out by hand. Primitives already in the assembly frame go straight into the check functions, so
 * no solver takes part. Rows are compared by position as well as by value, because the solver
 * differentiates them position by position. Refusals are compared as whole sentences, so one
 * changed word in a message fails here.
 */
#include "core/assembly/solver/mate_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/assembly/solver/testing/solver_test_support.hpp"

namespace vantorel::core::assembly::solver {
namespace {

using testing::axis;
using testing::circle;
using testing::plane;
using testing::point;

// A failing ASSERT leaves this helper but not the calling test, so the remaining cases still run.
// The size check must come before the loop, which indexes got by the length of want.
void expect_rows(const RowsOrError& got, const std::vector<double>& want, const std::string& name) {
  ASSERT_TRUE(got.has_value()) << name << ": " << got.error();
  ASSERT_EQ(got->size(), want.size()) << name;
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR((*got)[i], want[i], 1e-12) << name << " row " << i;
}

// value is read as mm or degrees according to type; rows lists the expected numbers in the exact
// order the check returns them.
struct RowCase {
  const char* name;
  MateType type;
  MateGeometry a;
  MateGeometry b;
  double value;
  bool flip;
  std::vector<double> rows;
};

// A flipped angle of 180 has to give the rows of an unflipped 0. Planes on the wrong side have to
// give −10 − 10 = −20, which shows that the plane distance is signed.
TEST(MateGeometryTest, MateRowsVanishExactlyWhenTheMateHolds) {
  const Vec3 z{0, 0, 1};
  const Vec3 minus_z{0, 0, -1};
  const Vec3 x{1, 0, 0};
  // The cases run at L = 10, so a direction row of 10 is a unit difference. Facing planes with
  // flip compare z with −z: a difference of 2 gives 20. The points {} and (1, 2, 2) are 3 mm
  // apart, so distance 5 gives the single row 3 − 5 = −2, while 0 and 1e-10 give three difference
  // rows, as a length has no derivative where it is zero. The spheres are 8 mm apart: outside 8 −
  // (5 + 3) = 0, inside 8 − (5 − 3) = 6.
  const std::vector<RowCase> cases = {
      {"coincident planes facing", MateType::kCoincident, plane({}, z), plane({}, minus_z), 0, false, {0, 0, 0, 0}},
      {"coincident planes facing, flipped", MateType::kCoincident, plane({}, z), plane({}, minus_z), 0, true,
       {0, 0, 20, 0}},
      {"coincident axes are concentric", MateType::kCoincident, axis({}, z), axis({1, 0, 0}, z), 0, false,
       {0, 0, 0, 0, -1, 0}},
      {"coincident axis before plane is reordered", MateType::kCoincident, axis({0, 0, 3}, x), plane({}, z), 0,
       false, {0, 3}},
      {"coincident circles", MateType::kCoincident, circle({}, z, 2), circle({1, 2, 3}, z, 5), 0, false,
       {0, 0, 0, 1, 2, 3}},
      {"coincident point on axis", MateType::kCoincident, point({0, 2, 5}), axis({}, z), 0, false, {2, 0, 0}},
      {"distance 0 between points", MateType::kDistance, point({}), point({1, 2, 2}), 0, false, {1, 2, 2}},
      {"distance 1e-10 between points", MateType::kDistance, point({}), point({1, 2, 2}), 1e-10, false,
       {1, 2, 2}},
      {"distance 5 between points", MateType::kDistance, point({}), point({1, 2, 2}), 5, false, {-2}},
      {"distance planes facing, 10 along the normal", MateType::kDistance, plane({}, z),
       plane({0, 0, 10}, minus_z), 10, false, {0, 0, 0, 0}},
      {"distance planes facing, value 30", MateType::kDistance, plane({}, z), plane({0, 0, 10}, minus_z), 30,
       false, {0, 0, 0, -20}},
      {"distance planes, other side", MateType::kDistance, plane({}, z), plane({0, 0, -10}, minus_z), 10, false,
       {0, 0, 0, -20}},
      {"distance between parallel axes", MateType::kDistance, axis({}, z), axis({3, 4, 0}, z), 5, false,
       {0, 0, 0, 0}},
      {"angle 90 between planes", MateType::kAngle, plane({}, z), plane({}, x), 90, false,
       {10 * (0 - std::cos(testing::radians(90)))}},
      {"angle 0 between axes", MateType::kAngle, axis({}, z), axis({}, x), 0, false, {-10, 0, 10}},
      {"angle 180 with flip", MateType::kAngle, axis({}, z), axis({}, x), 180, true, {-10, 0, 10}},
      {"parallel plane and cylinder along its normal", MateType::kParallel, plane({}, z),
       axis({5, 5, 5}, z, 3.0), 0, false, {0, 0, 0}},
      {"perpendicular axes", MateType::kPerpendicular, axis({}, z), axis({}, x), 0, false, {0}},
      {"tangent spheres outside", MateType::kTangent, point({}, 5.0), point({0, 8, 0}, 3.0), 0, false, {0}},
      {"tangent spheres inside", MateType::kTangent, point({}, 5.0), point({0, 8, 0}, 3.0), 0, true, {6}},
      {"tangent plane and cylinder", MateType::kTangent, plane({}, z), axis({0, 0, 2}, x, 2.0), 0, false, {0, 0}},
  };
  for (const RowCase& c : cases) {
    expect_rows(check_mate_geometry(c.type, c.a, c.b, c.value, c.flip, 10.0), c.rows, c.name);
  }
}

TEST(MateGeometryTest, RefusesPairsAndTypesWithTheirSentences) {
  const Vec3 z{0, 0, 1};
  struct Case {
    MateType type;
    MateGeometry a;
    MateGeometry b;
    const char* text;
  };
  // The "is not supported" sentences name the two kinds in the order of the Kind variant,
  // whichever was passed first: a point and a plane read "a plane and a point". The tangent
  // sentence keeps the order passed, as the circle before the point shows. An axis without a
  // radius is refused for tangent, although a cylinder is accepted.
  const std::vector<Case> cases = {
      {MateType::kAngle, point({}), plane({}, z), "angle mate between a plane and a point is not supported"},
      {MateType::kConcentric, axis({}, z), plane({}, z), "concentric mate between a plane and a axis is not supported"},
      {MateType::kDistance, circle({}, z, 1), plane({}, z), "distance mate between a plane and a circle is not supported"},
      {MateType::kTangent, plane({}, z), axis({}, z),
       "tangent needs a cylinder or sphere face and a plane, cylinder or sphere (got a plane and a axis)"},
      {MateType::kTangent, circle({}, z, 1), point({}, 1.0),
       "tangent needs a cylinder or sphere face and a plane, cylinder or sphere (got a circle and a point)"},
      {MateType::kLock, plane({}, z), plane({}, z), "lock mates have no two-primitive geometric form"},
      {MateType::kRackPinion, plane({}, z), plane({}, z), "rack_pinion mates have no two-primitive geometric form"},
  };
  for (const Case& c : cases) {
    const RowsOrError got = check_mate_geometry(c.type, c.a, c.b, 10, false, 1);
    // error() may be read only once the result is known to hold no value, so this has to stop the
    // test.
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error(), c.text);
  }
}

TEST(MateGeometryTest, LimitsGiveOrientationRowsAndTheMeasuredValue) {
  const Vec3 z{0, 0, 1};
  // The second axis is z tilted by 30 degrees toward x, so the measured angle is 30; an angle
  // limit has no orientation rows of its own.
  const auto angle = check_limit_geometry(MateType::kAngle, axis({}, z),
                                          axis({}, {std::sin(testing::radians(30)), 0, std::cos(testing::radians(30))}),
                                          false, 1);
  ASSERT_TRUE(angle.has_value());
  EXPECT_TRUE(angle->rows.empty());
  EXPECT_NEAR(angle->measured, 30, 1e-9);

  // Parallel axes measure 0 degrees, and flip turns that into 180 − 0.
  const auto flipped = check_limit_geometry(MateType::kAngle, axis({}, z), axis({}, z), true, 1);
  EXPECT_NEAR(flipped->measured, 180, 1e-12);

  // The faces are opposed, so the three orientation rows are zero. The distance runs along the
  // normal of a: from z = 7 down to 0 along −z is +7.
  const auto planes = check_limit_geometry(MateType::kDistance, plane({0, 0, 7}, {0, 0, -1}), plane({}, z), false, 2);
  ASSERT_TRUE(planes.has_value());
  EXPECT_EQ(planes->rows, (Rows{0, 0, 0}));
  EXPECT_EQ(planes->measured, 7);

  const auto fixed = check_limit_geometry(MateType::kFixed, plane({}, z), plane({}, z), false, 1);
  EXPECT_EQ(fixed.error(), "fixed mates cannot be limits");
  const auto parallel = check_limit_geometry(MateType::kParallel, plane({}, z), plane({}, z), false, 1);
  EXPECT_EQ(parallel.error(), "parallel mates cannot be limits");
}

TEST(MateGeometryTest, SymmetricAndWidthRowsAndRefusals) {
  const Vec3 x{1, 0, 0};
  const Vec3 z{0, 0, 1};
  // The mirror is the plane x = 0, so (−3, 1, 2) maps to (3, 1, 2), and a partner at x = 4 leaves
  // a first row of 4 − 3 = 1.
  const MateGeometry mirror = plane({}, x);
  expect_rows(check_symmetric(point({-3, 1, 2}), point({3, 1, 2}), mirror, 10), {0, 0, 0}, "mirrored points");
  expect_rows(check_symmetric(point({-3, 1, 2}), point({4, 1, 2}), mirror, 10), {1, 0, 0}, "one mm off");
  expect_rows(check_symmetric(plane({-2, 0, 0}, {-1, 0, 0}), plane({2, 0, 0}, x), mirror, 10), {0, 0, 0, 0},
              "mirrored planes");
  expect_rows(check_symmetric(axis({-2, 0, 0}, z), axis({2, 0, 0}, z), mirror, 10), {0, 0, 0, 0, 0, 0},
              "mirrored axes");
  EXPECT_EQ(check_symmetric(point({}), point({}), axis({}, z), 1).error(),
            "the symmetry reference 'c' must be a plane (got a axis)");
  EXPECT_EQ(check_symmetric(point({}), plane({}, z), mirror, 1).error(),
            "symmetric mates need two points, two planes or two axes (got a point and a plane)");

  // A 10 mm slot from x = 0 to 10 and a tab from 4 to 8: centres 5 and 6.
  expect_rows(check_width(plane({0, 0, 0}, x), plane({10, 0, 0}, {-1, 0, 0}), plane({4, 0, 0}, {-1, 0, 0}),
                          plane({8, 0, 0}, x), 10),
              {0, 0, 0, 1}, "tab off centre");
  EXPECT_EQ(check_width(plane({}, x), plane({}, x), axis({}, z, 2.0), plane({}, x), 1).error(),
            "width mates need four planar faces (got a axis)");
}

TEST(MateGeometryTest, PlacementMovesPointsAndTurnsDirections) {
  // A quarter turn about z followed by a shift of 5 along x: the point (1, 0, 0) goes to (0, 1, 0)
  // and then to (5, 1, 0). The normal takes the turn alone.
  const Pose turn = testing::pose_at({5, 0, 0}, testing::rotation_z(90));
  const MateGeometry moved = plane({1, 0, 0}, {1, 0, 0}).transformed(turn);
  const auto& p = std::get<MatePlane>(moved.kind);
  EXPECT_NEAR(p.normal.x, 0, 1e-15);
  EXPECT_NEAR(p.normal.y, 1, 1e-15);
  EXPECT_NEAR(p.point.x, 5, 1e-15);
  EXPECT_NEAR(p.point.y, 1, 1e-15);

  const MateGeometry cylinder = axis({}, {0, 0, 1}, 4.0).transformed(turn);
  EXPECT_EQ(std::get<MateAxis>(cylinder.kind).radius, 4.0);
  EXPECT_FALSE(std::get<MateAxis>(axis({}, {0, 0, 1}).transformed(turn).kind).radius.has_value());

  const std::vector<Pose> placements = {Pose{}, turn};
  // Each reference is placed by the pose at its own index, and the results keep the order of the
  // list. The default pose leaves the first point exactly as it was.
  const std::vector<MateGeometry> placed = place_references(placements, {{0, point({1, 0, 0})}, {1, point({1, 0, 0})}});
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0], point({1, 0, 0}));
  EXPECT_EQ(placed[1], place_reference(placements, 1, point({1, 0, 0})));
  EXPECT_NEAR(std::get<MatePoint>(placed[1].kind).point.y, 1, 1e-15);
  // Index 2 is one past the two placements.
  EXPECT_THROW((void)place_reference(placements, 2, point({})), base::KernelPanic);
}

}  // namespace
}  // namespace vantorel::core::assembly::solver
