/*
 * Evaluates residual rows for small hand-built mate problems at poses whose answer can be worked
 * out on paper. The gear, rack, cam and limit tests build a two-component problem, pass it with
 * explicit poses to the residual function and compare the one row that comes back. The later tests
 * cover lock rows, row order with a mask and a drag target, the pose step, the signed angle about
 * an axis and the dense Jacobian. The tests share no mutable state, so their order does not
 * matter.
 */
#include "core/assembly/solver/mate_residuals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/assembly/solver/testing/solver_test_support.hpp"

namespace vantorel::core::assembly::solver {
namespace {

using testing::axis;
using testing::component;
using testing::plane;
using testing::point;
using testing::pose_at;
using testing::rotation_z;

constexpr Vec3 kZ{0, 0, 1};

// Both components are free and sit at the identity pose, so the constraint passed in must name
// them by the indices 0 and 1. The poses stored here are not the ones evaluated: each test hands
// its own list to the residual function.
MateProblem two_components(MateConstraint constraint, double scale = 10.0) {
  MateProblem problem;
  problem.components = {component("a", Pose{}, false), component("b", Pose{}, false)};
  problem.constraints = {std::move(constraint)};
  problem.scale = scale;
  return problem;
}

// A wrong row count is reported without stopping, because a fatal assertion cannot be used in a
// function that returns a value. The NAN then keeps an empty set from being read and makes the
// caller's comparison fail as well.
double single_row(const MateProblem& problem, const std::vector<Pose>& poses) {
  const ResidualSet r = mate_residuals(problem, poses, full_mask(problem), DragTerm{});
  EXPECT_EQ(r.rows.size(), 1u);
  return r.rows.empty() ? NAN : r.rows.front();
}

TEST(MateResidualsTest, GearTurnsBAgainstAByTheRatio) {
  struct Case {
    const char* name;
    bool flip;
    Vec3 axis_b;
    double turn_b;  // degrees about world Z, for a turned by +30
  };
  // Parallel axes: b turns −ratio·θ; flipped +ratio·θ. With b's axis
  // reversed its angle is measured the other way and the sign of its term
  // changes too, so the world turn is the same.
  const Case cases[] = {
      {"parallel axes", false, kZ, -60},
      {"flipped", true, kZ, 60},
      {"opposite axes", false, {0, 0, -1}, -60},
      {"opposite axes, flipped", true, {0, 0, -1}, 60},
  };
  for (const Case& c : cases) {
    const MateProblem problem = two_components(
        {"g", GearConstraint{c.flip, 0, 1, 2.0, Pose{}, Pose{}, axis({}, kZ), axis({5, 0, 0}, c.axis_b)}});
    // With ratio 2, a's +30° asks for 60° of b. About the reversed axis, b's world turn of −60°
    // reads as +60°, which is why the table keeps −60 for both unflipped cases.
    EXPECT_NEAR(single_row(problem, {pose_at({}, rotation_z(30)), pose_at({}, rotation_z(c.turn_b))}), 0, 1e-12)
        << c.name;
    // The opposite turn must miss clearly, so that a row stuck at zero cannot pass. For the first
    // case b is 120° away from where it belongs, about 2.09 rad.
    EXPECT_GT(std::abs(single_row(problem, {pose_at({}, rotation_z(30)), pose_at({}, rotation_z(-c.turn_b))})),
              1.0)
        << c.name;
  }
  // Angles are taken about the turn's shortest way: 359° and −1° agree.
  const MateProblem problem =
      two_components({"g", GearConstraint{false, 0, 1, 1.0, Pose{}, Pose{}, axis({}, kZ), axis({}, kZ)}});
  EXPECT_NEAR(single_row(problem, {pose_at({}, rotation_z(359)), Pose{}}),
              single_row(problem, {pose_at({}, rotation_z(-1)), Pose{}}), 1e-12);
  // A point has no axis: no row.
  const MateProblem pointed =
      two_components({"g", GearConstraint{false, 0, 1, 1.0, Pose{}, Pose{}, point({}), axis({}, kZ)}});
  // An empty set differs from a zero row: the constraint contributes nothing at all, rather than
  // counting as satisfied.
  EXPECT_TRUE(mate_residuals(pointed, {Pose{}, Pose{}}, full_mask(pointed), DragTerm{}).rows.empty());
}

TEST(MateResidualsTest, RackFollowsThePinionWithinHalfARevolution) {
  const MateProblem problem = two_components(
      {"r", RackPinionConstraint{false, 0, 1, 10.0, Pose{}, Pose{}, axis({}, kZ), axis({0, 20, 0}, {1, 0, 0})}});
  // +90° asks for +2.5 mm along the rack; +270° counts as −90°.
  EXPECT_NEAR(single_row(problem, {pose_at({}, rotation_z(90)), pose_at({2.5, 0, 0})}), 0, 1e-12);
  // The travel per revolution is 10, so −90° asks for 10 · (−90/360) = −2.5. Without the wrap,
  // 270° would ask for 7.5 and this row would not be zero.
  EXPECT_NEAR(single_row(problem, {pose_at({}, rotation_z(270)), pose_at({-2.5, 0, 0})}), 0, 1e-12);
  // Fixes the sign of the row as actual travel minus requested travel: 0 − 2.5 = −2.5.
  EXPECT_NEAR(single_row(problem, {pose_at({}, rotation_z(90)), Pose{}}), -2.5, 1e-12);
}

TEST(MateResidualsTest, CamFollowerDistanceUsesTheClosestTriangleFirstOnTies) {
  // A roof of two triangles sharing the edge x = 0; the first faces +z, the
  // second is wound the other way so that its normal faces −z.
  const Triangle up{{{0, -5, 0}, {5, 0, -5}, {0, 5, 0}}};
  const Triangle down{{{0, -5, 0}, {-5, 0, -5}, {0, 5, 0}}};
  const auto cam = [](std::vector<Triangle> triangles, bool flip, MateGeometry follower) {
    return two_components({"c", CamConstraint{flip, 0, 1, std::make_shared<const std::vector<Triangle>>(
                                                                   std::move(triangles)),
                                              std::move(follower)}});
  };
  const std::vector<Pose> above = {Pose{}, pose_at({0, 0, 3})};
  // Straight above the ridge both triangles are equally close: the first wins.
  EXPECT_NEAR(single_row(cam({up, down}, false, point({}, 1.0)), above), 3 - 1, 1e-12);
  // The distance is signed by the normal of the winning triangle. Swapping the order picks the
  // downward normal, so the same position gives −3 instead of 3, and the radius 1 is then
  // subtracted.
  EXPECT_NEAR(single_row(cam({down, up}, false, point({}, 1.0)), above), -3 - 1, 1e-12);
  // Flip asks for −r.
  EXPECT_NEAR(single_row(cam({up, down}, true, point({}, 1.0)), above), 3 + 1, 1e-12);
  // A circle follows with its centre and radius; a plane gives no row.
  EXPECT_NEAR(single_row(cam({up}, false, testing::circle({}, kZ, 2.0)), above), 1, 1e-12);
  const MateProblem planar = cam({up}, false, plane({}, kZ));
  EXPECT_TRUE(mate_residuals(planar, above, full_mask(planar), DragTerm{}).rows.empty());
}

TEST(MateResidualsTest, LimitViolationRowIsZeroInsideAndScaledForAngles) {
  const auto limit = [](MateType type, std::optional<double> min, std::optional<double> max) {
    return two_components({"l", LimitConstraint{type, false, 0, 1, point({}), point({}), min, max}}, 10.0);
  };
  const std::vector<Pose> five_apart = {Pose{}, pose_at({5, 0, 0})};
  // The distance 5 lies exactly on the lower bound here and on the upper bound in the next check.
  // Both bounds are inclusive, so the row is exactly 0.
  EXPECT_EQ(single_row(limit(MateType::kDistance, 5.0, 8.0), five_apart), 0);
  EXPECT_EQ(single_row(limit(MateType::kDistance, 2.0, 5.0), five_apart), 0);
  // A violated limit yields the measured value minus the bound: 5 − 6 = −1 below a minimum, 5 − 4
  // = 1 above a maximum. A missing bound leaves that side open.
  EXPECT_EQ(single_row(limit(MateType::kDistance, 6.0, std::nullopt), five_apart), -1);
  EXPECT_EQ(single_row(limit(MateType::kDistance, std::nullopt, 4.0), five_apart), 1);

  const MateProblem angle = two_components(
      {"l", LimitConstraint{MateType::kAngle, false, 0, 1, axis({}, {1, 0, 0}), axis({}, {1, 0, 0}), std::nullopt,
                            30.0}},
      10.0);
  const ResidualSet r = mate_residuals(angle, {Pose{}, pose_at({}, rotation_z(40))}, full_mask(angle), DragTerm{});
  ASSERT_EQ(r.rows.size(), 1u);
  // The angle of 40° exceeds the maximum of 30° by 10°, or about 0.1745 rad. Multiplied by the
  // problem scale of 10, the row is about 1.745, which puts angular rows in length units like the
  // distance rows.
  EXPECT_NEAR(r.rows[0], 10 * std::numbers::pi / 180 * 10, 1e-9);
}

TEST(MateResidualsTest, LockHoldsTheRelativePoseWithNineRows) {
  const Pose a = pose_at({1, 2, 3}, rotation_z(30));
  const Pose b = pose_at({4, 0, 0}, rotation_z(-10));
  // The stored relative pose is taken from a and b themselves, so the lock holds at exactly these
  // poses although neither is the identity.
  MateProblem problem = two_components({"k", LockConstraint{0, 1, relative_pose(a, b)}});
  const ResidualSet held = mate_residuals(problem, {a, b}, full_mask(problem), DragTerm{});
  ASSERT_EQ(held.rows.size(), 9u);
  for (const double v : held.rows) EXPECT_NEAR(v, 0, 1e-12);
  const ResidualSet moved = mate_residuals(problem, {a, pose_at({5, 0, 0}, rotation_z(-10))}, full_mask(problem),
                                           DragTerm{});
  // Moving b from x = 4 to x = 5 shows up as a full 1 in the first row, so the offset is measured
  // along world axes. Expressed in a's frame, which is turned by 30°, it would be cos 30° ≈ 0.87.
  EXPECT_NEAR(moved.rows[0], 1, 1e-12);
}

TEST(MateResidualsTest, RowsFollowTheMaskAndDragRowsComeLastOwnedByMinusOne) {
  MateProblem problem = two_components(testing::plain("m0", MateType::kCoincident, 0, point({}), 1, point({})));
  problem.constraints.push_back(testing::plain("m1", MateType::kDistance, 0, point({}), 1, point({}), 5));
  const std::vector<Pose> poses = {Pose{}, pose_at({3, 4, 0})};
  // The target names component 1, its local point (0, 0, 0), the world position (0, 0, 1) it is
  // pulled to, and the weight 2 follows.
  const DragTerm drag{{{DragTarget{1, {0, 0, 0}, {0, 0, 1}}}}, 2.0};
  const ResidualSet r = mate_residuals(problem, poses, {false, true}, drag);
  // The masked-out m0 leaves no gap. m1 gives √(3² + 4²) − 5 = 0, and the drag rows are 2 · ((3,
  // 4, 0) − (0, 0, 1)) = (6, 8, −2).
  EXPECT_EQ(r.rows, (std::vector<double>{0, 6, 8, -2}));
  // The owner is the constraint's index in the problem, so m1 keeps 1 even though its row comes
  // first.
  EXPECT_EQ(r.owners, (std::vector<long>{1, -1, -1, -1}));
}

TEST(MateResidualsTest, StepTurnsAboutTheWorldPivotAndUsesFirstOrderBelowTheLimit) {
  MateProblem problem;
  problem.scale = 10.0;
  problem.components = {component("f", Pose{}, true), component("m", pose_at({10, 0, 0}), false, {1, 0, 0})};
  const std::vector<std::size_t> free = free_components(problem.components);
  ASSERT_EQ(free, (std::vector<std::size_t>{1}));
  // 90° about z (L·ω = 10·π/2) about the world pivot (11, 0, 0), plus 1 mm up.
  const std::vector<Pose> turned =
      apply_pose_step(problem, {Pose{}, problem.components[1].pose}, free, {0, 0, 1, 0, 0, 10 * std::numbers::pi / 2});
  EXPECT_EQ(turned[0], Pose{});
  // The origin starts at (−1, 0, 0) from the pivot, which a quarter turn takes to (0, −1, 0).
  // Added to (11, 0, 0) and lifted by 1, that gives (11, −1, 1).
  EXPECT_NEAR(turned[1].translation.x, 11, 1e-12);
  EXPECT_NEAR(turned[1].translation.y, -1, 1e-12);
  EXPECT_NEAR(turned[1].translation.z, 1, 1e-12);
  // Rotations are stored row by row, so entry 3 is the second row's first element, sin 90° = 1.
  EXPECT_NEAR(turned[1].rotation[3], 1, 1e-12);

  const double tiny = 1e-15 * problem.scale;
  const std::vector<Pose> nudged = apply_pose_step(problem, {Pose{}, Pose{}}, free, {0, 0, 0, 0, 0, tiny});
  const Rotation first_order{1.0, -1e-15, 0.0, 1e-15, 1.0, 0.0, 0.0, 0.0, 1.0};
  // Compared exactly: the turn of 1e-15 must appear as the plain off-diagonal pair while the
  // diagonal stays 1.
  EXPECT_EQ(nudged[1].rotation, first_order);
}

TEST(MateResidualsTest, AngleAboutAnAxisIsSignedSinceTheReference) {
  EXPECT_NEAR(rotation_about_axis(pose_at({}, rotation_z(40)), rotation_z(10), kZ), testing::radians(30), 1e-12);
  EXPECT_NEAR(rotation_about_axis(pose_at({}, rotation_z(-100)), kIdentityRotation, kZ), testing::radians(-100),
              1e-12);
  EXPECT_NEAR(rotation_about_axis(pose_at({}, rotation_z(-100)), kIdentityRotation, {0, 0, -1}),
              testing::radians(100), 1e-12);
  // About x the helper vector switches to y.
  const Rotation about_x{1, 0, 0, 0, 0, -1, 0, 1, 0};
  // This matrix carries y onto z, a positive quarter turn about x.
  EXPECT_NEAR(rotation_about_axis(pose_at({}, about_x), kIdentityRotation, {1, 0, 0}), testing::radians(90), 1e-12);
}

TEST(MateResidualsTest, JacobianMatchesTheRowsDerivatives) {
  MateProblem problem;
  problem.scale = 10.0;
  problem.components = {component("f", Pose{}, true), component("m", pose_at({1, 2, 3}), false)};
  problem.constraints = {testing::plain("p", MateType::kCoincident, 0, point({}), 1, point({}))};
  const JacobianSet j =
      residual_jacobian(problem, {Pose{}, problem.components[1].pose}, {1}, full_mask(problem), DragTerm{});
  ASSERT_EQ(j.columns, 6u);
  ASSERT_EQ(j.base.rows, (std::vector<double>{1, 2, 3}));
  // Translations move the point one for one; turns about the pivot (the
  // origin of m, where the point is) do not move it.
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t col = 0; col < 6; ++col) {
      // Entries are row-major with stride 6, translations before turns. The tolerance is looser
      // than the 1e-12 used elsewhere because the derivatives come from finite differences.
      EXPECT_NEAR(j.jacobian[row * 6 + col], row == col ? 1.0 : 0.0, 1e-9) << row << "," << col;
    }
  }
  // A repeated index repeats its label; the list is not reduced to distinct constraints.
  EXPECT_EQ(constraint_labels(problem, {0, 0}), (std::vector<std::string>{"p", "p"}));
}

}  // namespace
}  // namespace vantorel::core::assembly::solver
