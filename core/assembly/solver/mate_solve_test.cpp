/*
 * Runs solve_mates on small assemblies built in code and compares the poses, freedoms, statuses
 * and mate records with values worked out by hand or with a second solve. Builder functions return
 * a fresh problem by value: two_cubes gives the components, stacked_cubes and sliding_lid add
 * mates to it, and side_by_side joins several such problems so that the split into groups is
 * exercised. Solved geometry is compared within a tolerance, while placements that must be left
 * alone, and solves that must take the same path, are compared exactly. The state that outlives a
 * solve here is the running count behind jacobian_block_evaluations, so tests read it before and
 * after and use the difference.
 */
#include "core/assembly/solver/mate_solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/assembly/solver/mate_residuals.hpp"
#include "core/assembly/solver/testing/solver_test_support.hpp"

namespace vantorel::core::assembly::solver {
namespace {

using testing::axis;
using testing::component;
using testing::plain;
using testing::plane;
using testing::point;
using testing::pose_at;
using testing::rotation_z;

constexpr Vec3 kX{1, 0, 0};
constexpr Vec3 kY{0, 1, 0};
constexpr Vec3 kZ{0, 0, 1};

// Compares the nine rotation entries and the translation separately, so one tolerance serves both
// for unitless matrix entries and for millimetres. A failed rotation entry is reported by its
// index, "r0" to "r8".
void expect_pose_near(const Pose& got, const Pose& want, double tolerance) {
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(got.rotation[i], want.rotation[i], tolerance) << "r" << i;
  EXPECT_NEAR(got.translation.x, want.translation.x, tolerance);
  EXPECT_NEAR(got.translation.y, want.translation.y, tolerance);
  EXPECT_NEAR(got.translation.z, want.translation.z, tolerance);
}

// A fixed 10 mm cube "base" at the origin and a free one "lid" somewhere
// above it, slightly turned.
MateProblem two_cubes() {
  MateProblem problem;
  // With this scale a mate counts as satisfied up to 1e-6 · 30 = 3e-5 mm, the bound that tests
  // write as 1e-6 * problem.scale.
  problem.scale = 30.0;
  problem.components = {
      component("base", Pose{}, true, {5, 5, 5}),
      component("lid", pose_at({3, -2, 17}, rotation_from_vector({0.03, -0.02, 0.05})), false, {5, 5, 5})};
  return problem;
}

// Three face pairs that together take all six freedoms: "top" removes three (height and two
// tilts), "left" two more (x and the turn about Z) and "front" the last (y). The unique answer is
// the lid unturned at (0, 0, 10). "top" must stay first, since other tests cut the list to one
// mate to get a sliding lid.
MateProblem stacked_cubes() {
  MateProblem problem = two_cubes();
  problem.constraints = {
      plain("top", MateType::kCoincident, 0, plane({0, 0, 10}, kZ), 1, plane({}, {0, 0, -1})),
      plain("left", MateType::kCoincident, 0, plane({}, {-1, 0, 0}), 1, plane({}, {-1, 0, 0}), 0, true),
      plain("front", MateType::kCoincident, 0, plane({}, {0, -1, 0}), 1, plane({}, {0, -1, 0}), 0, true),
  };
  return problem;
}

// The problems as one, their components renamed and renumbered in order and
// moved `spacing` along x for each component before them (not at all for 0).
MateProblem side_by_side(std::span<const MateProblem> parts, double scale, double spacing) {
  MateProblem joint;
  joint.scale = scale;
  for (const MateProblem& p : parts) {
    // The offset is the number of components already in the joint problem, so parts of two
    // components get 0, 2 and 4. It serves as the id and label suffix, as the shift of the mates'
    // indices and as the multiplier of the spacing; 40 mm puts the third part at 160 mm.
    const std::size_t offset = joint.components.size();
    for (SolverComponent c : p.components) {
      c.id += std::to_string(offset);
      // A spacing of 0 leaves the poses untouched instead of adding zero, so a group can be
      // compared bit for bit with its part solved alone.
      if (spacing != 0.0)
        c.pose.translation = c.pose.translation + Vec3{spacing * static_cast<double>(offset), 0, 0};
      joint.components.push_back(c);
    }
    for (MateConstraint c : p.constraints) {
      // Parts may hold plain mates only: std::get throws std::bad_variant_access on every other
      // kind of constraint.
      auto& mate = std::get<PlainMate>(c.kind);
      mate.a += offset;
      mate.b += offset;
      c.label += std::to_string(offset);
      joint.constraints.push_back(c);
    }
  }
  return joint;
}

TEST(MateSolveTest, ThreeFaceCoincidencesStackTheCubesExactly) {
  const MateProblem problem = stacked_cubes();
  // The mates tie one free component, so there is a single group and the problem is solved as a
  // whole rather than through the split.
  const MateSolution s = solve_mates(problem, std::nullopt);
  EXPECT_TRUE(s.solved);
  EXPECT_EQ(s.status, MateSolveStatus::kFullyConstrained);
  EXPECT_EQ(s.dof, 0u);
  // A message is written for failed, conflicting and redundant results; a fully or
  // under-constrained one leaves it unset.
  EXPECT_FALSE(s.message.has_value());
  EXPECT_EQ(s.poses[0], Pose{});
  expect_pose_near(s.poses[1], pose_at({0, 0, 10}), 1e-9);
  EXPECT_LE(s.iterations, 20u);
  EXPECT_LE(s.max_residual, 1e-6 * problem.scale);
  // Component freedoms start at 0 and are raised for free components alone, so the fixed base
  // reports 0 as well as the lid that its mates hold.
  EXPECT_EQ(s.component_dof, (std::vector<unsigned>{0, 0}));
  EXPECT_TRUE(s.under_constrained.empty());
  ASSERT_EQ(s.mate_errors.size(), 3u);
  for (const MateResidualRecord& e : s.mate_errors) {
    EXPECT_FALSE(e.redundant);
    EXPECT_FALSE(e.conflicting);
    EXPECT_LE(e.max_error, 1e-9);
  }
  // One summation order: the same problem solves to the same bits.
  const MateSolution again = solve_mates(problem, std::nullopt);
  EXPECT_EQ(again.poses, s.poses);
  EXPECT_EQ(again.iterations, s.iterations);
}

// Free components that no mate names take no part in the solve: the mated
// cubes cost the same Jacobian work and land on the same bits however many
// of them there are, and they keep their placements exactly.
TEST(MateSolveTest, UnmatedFreeComponentsCostNothingAndStayWhereTheyAre) {
  const MateProblem mated = stacked_cubes();
  // The count keeps running across solves, so the work of one solve is the difference of two
  // readings.
  const std::uint64_t before = jacobian_block_evaluations();
  const MateSolution alone = solve_mates(mated, std::nullopt);
  const std::uint64_t work = jacobian_block_evaluations() - before;
  ASSERT_TRUE(alone.solved);
  // Without this the equality of work below could hold trivially, as 0 == 0.
  ASSERT_GT(work, 0u);
  for (const std::size_t extra : {1u, 40u}) {
    MateProblem problem = mated;
    for (std::size_t i = 0; i < extra; ++i) {
      const double e = static_cast<double>(i);
      problem.components.push_back(component("loose" + std::to_string(i),
                                             pose_at({30 + e, -e, 0.5 * e}, rotation_from_vector({0.1, 0.2, 0.01 * e})),
                                             false, {5, 5, 5}));
    }
    const std::uint64_t start = jacobian_block_evaluations();
    const MateSolution s = solve_mates(problem, std::nullopt);
    EXPECT_EQ(jacobian_block_evaluations() - start, work) << extra;
    ASSERT_TRUE(s.solved);
    EXPECT_EQ(s.poses[1], alone.poses[1]) << extra;
    EXPECT_EQ(s.iterations, alone.iterations);
    // Each loose cube adds six variables and no basis rows: with 40 of them there are 6 · 41 = 246
    // variables less the 6 rows of the stacked pair, which leaves 240.
    EXPECT_EQ(s.dof, 6 * extra);
    EXPECT_EQ(s.status, MateSolveStatus::kUnderConstrained);
    EXPECT_EQ(s.under_constrained.size(), extra);
    for (std::size_t i = 2; i < problem.components.size(); ++i) {
      EXPECT_EQ(s.poses[i], problem.components[i].pose) << i;
      EXPECT_EQ(s.component_dof[i], 6u) << i;
    }
  }
}

// Groups that no mate ties together solve one by one and answer exactly as
// each would alone: a stacked pair, a pair with a conflicting mate, and a
// pair whose lid stays free to slide, side by side with one loose cube.
TEST(MateSolveTest, GroupsNoMateTiesTogetherSolveAsEachAlone) {
  const MateProblem stacked = stacked_cubes();
  // "lift" asks for a 3 mm gap between the very faces that "top" holds together, so the two cannot
  // both hold. The search tries the latest failing mate first and leaves out "lift".
  MateProblem conflicted = stacked_cubes();
  conflicted.constraints.push_back(
      plain("lift", MateType::kDistance, 0, plane({0, 0, 10}, kZ), 1, plane({}, {0, 0, -1}), 3.0));
  MateProblem sliding = stacked_cubes();
  sliding.constraints.resize(1);
  const MateProblem alone[] = {stacked, conflicted, sliding};

  MateProblem joint = side_by_side(alone, stacked.scale, 0.0);
  // The loose cube becomes component 6 and belongs to no group, so the three pairs still form
  // three groups and the solve goes through the split.
  joint.components.push_back(component("loose", pose_at({90, 0, 0}), false));

  const MateSolution s = solve_mates(joint, std::nullopt);
  ASSERT_TRUE(s.solved);
  EXPECT_EQ(s.status, MateSolveStatus::kOverConstrained);
  std::size_t component = 0, mate = 0;
  unsigned dof = 6;  // the loose cube
  std::vector<std::string> conflicting;
  for (const MateProblem& p : alone) {
    // One pair alone is solved as a whole, while in the joint problem it is first cut out with its
    // indices renumbered from 0 and the same scale. Both runs therefore see the same numbers,
    // which is why the poses and mate records can be compared exactly.
    const MateSolution one = solve_mates(p, std::nullopt);
    ASSERT_TRUE(one.solved);
    for (std::size_t i = 0; i < p.components.size(); ++i, ++component) {
      EXPECT_EQ(s.poses[component], one.poses[i]) << component;
      EXPECT_EQ(s.component_dof[component], one.component_dof[i]) << component;
    }
    for (std::size_t i = 0; i < p.constraints.size(); ++i, ++mate) {
      EXPECT_EQ(s.mate_errors[mate], one.mate_errors[i]) << mate;
    }
    // The inner loop has already moved past this part's two components, so component - 2 is the
    // offset that side_by_side put on the label: 4 - 2 gives "lift2" for the second pair.
    for (const std::string& label : one.conflicting) conflicting.push_back(label + std::to_string(component - 2));
    dof += one.dof;
  }
  EXPECT_EQ(s.conflicting, conflicting);
  // The sum is 0 for the stacked pair, 0 for the conflicted pair once "lift" is out, 3 for the
  // sliding lid and 6 for the loose cube, 9 in all. The status is still over-constrained, because
  // a conflict is looked at before the freedoms.
  EXPECT_EQ(s.dof, dof);
  EXPECT_EQ(s.poses.back(), joint.components.back().pose);
  EXPECT_EQ(s.under_constrained, (std::vector<std::string>{"lid4", "loose"}));
}

TEST(MateSolveTest, MatesThatHoldAtTheStartNeedNoIteration) {
  MateProblem problem = stacked_cubes();
  problem.components[1].pose = pose_at({0, 0, 10});
  const MateSolution s = solve_mates(problem, std::nullopt);
  // The start already satisfies the mates, so the pose comes back exactly as given. The status
  // does not depend on any step having been taken: the diagnosis works on the Jacobian at the
  // final poses.
  EXPECT_EQ(s.iterations, 0u);
  EXPECT_EQ(s.poses[1], pose_at({0, 0, 10}));
  EXPECT_EQ(s.status, MateSolveStatus::kFullyConstrained);
}

TEST(MateSolveTest, ConcentricAndAngleTurnTheComponentAboutTheSharedAxis) {
  MateProblem problem;
  problem.scale = 20.0;
  problem.components = {component("shaft", Pose{}, true), component("wheel", pose_at({0, 0, 4}, rotation_z(30)), false)};
  problem.constraints = {
      plain("axis", MateType::kConcentric, 0, axis({}, kZ, 2.0), 1, axis({}, kZ, 2.0)),
      plain("quarter", MateType::kAngle, 0, plane({}, kX), 1, plane({}, kX), 90),
  };
  const MateSolution s = solve_mates(problem, std::nullopt);
  EXPECT_TRUE(s.solved);
  expect_pose_near(s.poses[1], pose_at({0, 0, 4}, rotation_z(90)), 1e-9);
  // Sliding along the axis stays free.
  EXPECT_EQ(s.status, MateSolveStatus::kUnderConstrained);
  // The concentric mate removes two shifts and two tilts and the angle removes the turn, so 6 - 5
  // = 1 freedom is left. The height of 4 mm is not set by a mate and must come through unchanged.
  EXPECT_EQ(s.dof, 1u);
  EXPECT_EQ(s.component_dof, (std::vector<unsigned>{0, 1}));
  EXPECT_EQ(s.under_constrained, (std::vector<std::string>{"wheel"}));
  EXPECT_FALSE(s.message.has_value());
}

// A solve moves a component only as far as its mates ask: a pin put
// concentric with a hole comes onto the axis by the shortest way and keeps
// its place along the axis, which the mate leaves free.
TEST(MateSolveTest, AConcentricPinKeepsItsPlaceAlongTheFreeAxis) {
  struct Case {
    const char* what;
    Vec3 hole_point, hole_direction;
    Vec3 start;
    Vec3 tilt;  // rotation vector of the pin's start, radians
  };
  // (1, 2, 2) has length 3, so this is a unit vector. The projections below depend on that: a dot
  // product with the direction is a length in millimetres only for a unit direction.
  const Vec3 skew = (1.0 / 3.0) * Vec3{1, 2, 2};
  const Case cases[] = {
      {"off the axis", {10, 0, 5}, kY, {12, 20, 7}, {}},
      {"off the axis and tilted", {10, 0, 5}, kY, {12.5, 20, 3}, {0.05, 0, -0.08}},
      {"a skew axis", {3, -4, 8}, skew, {6, 20, 15}, {0.02, -0.03, 0.04}},
      {"far off and turned", {10, 0, 5}, kY, {45, 20, -30}, {0.9, 0.4, -0.7}},
      {"a skew axis, far off and turned", {3, -4, 8}, skew, {-40, 20, 35}, {-0.6, 1.1, 0.3}},
  };
  for (const Case& c : cases) {
    MateProblem problem;
    problem.scale = 150.0;
    problem.components = {component("plate", Pose{}, true, {10, 50, 5}),
                          component("pin", pose_at(c.start, rotation_from_vector(c.tilt)), false, {0, 4, 0})};
    problem.constraints = {plain("fit", MateType::kConcentric, 0, axis(c.hole_point, c.hole_direction, 3.0), 1,
                                 axis({}, kY, 3.0))};
    const MateSolution s = solve_mates(problem, std::nullopt);
    ASSERT_TRUE(s.solved) << c.what;
    EXPECT_EQ(s.status, MateSolveStatus::kUnderConstrained) << c.what;
    // The pin's pivot (its centre) along the hole's axis, before and after.
    const Vec3 pivot{0, 4, 0};
    // In the first case the pivot starts at (12, 24, 7), which is (2, 24, 2) from the hole point,
    // so its place along Y is 24 and must still be 24 after the solve. The pivot is measured and
    // not the origin, because straightening a tilted pin about its pivot moves the origin along
    // the axis.
    const double before = dot(problem.components[1].pose.apply(pivot) - c.hole_point, c.hole_direction);
    const double after = dot(s.poses[1].apply(pivot) - c.hole_point, c.hole_direction);
    EXPECT_NEAR(after, before, 1e-9) << c.what;
    // And it lies on the axis.
    const Vec3 off = s.poses[1].apply(pivot) - c.hole_point;
    // Taking away the part along the axis leaves the offset across it, whose length is the pivot's
    // distance from the axis.
    EXPECT_NEAR(length(off - dot(off, c.hole_direction) * c.hole_direction), 0.0, 1e-9) << c.what;
  }
}

TEST(MateSolveTest, DistanceBetweenFacingPlanesAndBetweenAxes) {
  MateProblem problem;
  problem.scale = 50.0;
  problem.components = {component("a", Pose{}, true), component("b", pose_at({7, 1, 3}, rotation_z(10)), false)};
  problem.constraints = {
      plain("gap", MateType::kDistance, 0, plane({}, kZ), 1, plane({}, {0, 0, -1}), 12),
      plain("offset", MateType::kDistance, 0, axis({}, kZ), 1, axis({}, kZ), 5),
  };
  const MateSolution s = solve_mates(problem, std::nullopt);
  ASSERT_TRUE(s.solved);
  EXPECT_NEAR(s.poses[1].translation.z, 12, 1e-9);
  // The mate sets how far apart the axes are but not in which direction, so the test checks the
  // distance, which starts at about 7.07 mm, and not x and y.
  EXPECT_NEAR(std::hypot(s.poses[1].translation.x, s.poses[1].translation.y), 5, 1e-9);
  // The last rotation entry is the cosine of the tilt from Z; 1 means the block stands upright,
  // while its turn about Z is left open.
  EXPECT_NEAR(s.poses[1].rotation[8], 1, 1e-9);
}

// A fixed floor and a free block whose bottom face is held at two distances.
MateProblem block_over_floor(double first, double second) {
  MateProblem problem;
  problem.scale = 40.0;
  // The block starts 12 mm up, so neither 10 nor 20 holds at the start and the solver has to move
  // it.
  problem.components = {component("floor", Pose{}, true), component("block", pose_at({0, 0, 12}), false)};
  problem.constraints = {
      plain("m1", MateType::kDistance, 0, plane({}, kZ), 1, plane({}, {0, 0, -1}), first),
      plain("m2", MateType::kDistance, 0, plane({}, kZ), 1, plane({}, {0, 0, -1}), second),
  };
  return problem;
}

TEST(MateSolveTest, TheLaterOfTwoContradictingMatesIsLeftOut) {
  const MateProblem problem = block_over_floor(10, 20);
  const MateSolution s = solve_mates(problem, std::nullopt);
  EXPECT_TRUE(s.solved);
  EXPECT_EQ(s.status, MateSolveStatus::kOverConstrained);
  // Failing rows are gathered from the last to the first, so m2 is the first mate tried without.
  // That solve succeeds and the search stops there, which keeps the earlier mate.
  EXPECT_EQ(s.conflicting, (std::vector<std::string>{"m2"}));
  EXPECT_EQ(s.message, "conflicting mates: m2 (left out; change or remove them)");
  EXPECT_NEAR(s.poses[1].translation.z, 10, 1e-9);
  EXPECT_TRUE(s.mate_errors[1].conflicting);
  EXPECT_FALSE(s.mate_errors[0].conflicting);
  // Mate errors are measured with every mate active, so the one left out shows its full miss, |20
  // - 10| = 10 mm. The max_residual below covers the remaining active mates alone and stays near
  // zero.
  EXPECT_NEAR(s.mate_errors[1].max_error, 10, 1e-9);
  EXPECT_LE(s.max_residual, 1e-9);
  EXPECT_TRUE(s.redundant.empty());
}

TEST(MateSolveTest, TheSameMateTwiceMakesTheSecondRedundant) {
  const MateSolution s = solve_mates(block_over_floor(10, 10), std::nullopt);
  EXPECT_TRUE(s.solved);
  EXPECT_EQ(s.status, MateSolveStatus::kOverConstrained);
  // Mates are taken in constraint order: m1 puts three rows into the basis, then m2 has rows of
  // its own but adds nothing to it. The later of two equal mates is therefore the one named.
  EXPECT_EQ(s.redundant, (std::vector<std::string>{"m2"}));
  EXPECT_EQ(s.message, "redundant mates: m2 (satisfied, but they over-define the assembly)");
  EXPECT_FALSE(s.mate_errors[0].redundant);
  EXPECT_TRUE(s.mate_errors[1].redundant);
  // The repeated mate does not count twice: 6 variables less 3 independent rows leave the two
  // slides and the turn about Z.
  EXPECT_EQ(s.dof, 3u);
}

TEST(MateSolveTest, OneFreeComponentWithoutMatesKeepsAllSixFreedoms) {
  MateProblem problem;
  problem.components = {component("loose", pose_at({1, 2, 3}), false)};
  const MateSolution s = solve_mates(problem, std::nullopt);
  EXPECT_TRUE(s.solved);
  EXPECT_EQ(s.iterations, 0u);
  EXPECT_EQ(s.dof, 6u);
  EXPECT_EQ(s.status, MateSolveStatus::kUnderConstrained);
  EXPECT_EQ(s.under_constrained, (std::vector<std::string>{"loose"}));
  EXPECT_EQ(s.component_dof, (std::vector<unsigned>{6}));
  EXPECT_EQ(s.poses[0], pose_at({1, 2, 3}));
  EXPECT_FALSE(s.message.has_value());
}

// A mate without a free component rules out the split into groups, so the problem is solved as a
// whole. Nothing can move, so the mate has no usable Jacobian row; it is redundant when its error
// is within the tolerance, and otherwise the search has to leave it out.
TEST(MateSolveTest, AMateBetweenFixedComponentsIsRedundantWhenItHoldsAndLeftOutWhenNot) {
  MateProblem problem;
  problem.scale = 10.0;
  problem.components = {component("a", Pose{}, true), component("b", pose_at({5, 0, 0}), true)};
  problem.constraints = {plain("k", MateType::kCoincident, 0, point({5, 0, 0}), 1, point({}))};
  const MateSolution holds = solve_mates(problem, std::nullopt);
  EXPECT_EQ(holds.redundant, (std::vector<std::string>{"k"}));
  EXPECT_EQ(holds.status, MateSolveStatus::kOverConstrained);

  problem.components[1].pose = pose_at({6, 0, 0});
  const MateSolution broken = solve_mates(problem, std::nullopt);
  // With the only mate left out nothing remains to be violated, so the result counts as solved
  // although the mate misses by 1 mm.
  EXPECT_TRUE(broken.solved);
  EXPECT_EQ(broken.conflicting, (std::vector<std::string>{"k"}));
  EXPECT_EQ(broken.poses[1], pose_at({6, 0, 0}));
  EXPECT_NEAR(broken.mate_errors[0].max_error, 1, 1e-12);
}

TEST(MateSolveTest, UnsatisfiableMatesKeepThePosesAndSayWhy) {
  // Ten broken mates between two fixed components outlast the eight cycles
  // of the conflict search; the free pin's own mate would hold.
  MateProblem problem;
  problem.scale = 10.0;
  problem.components = {component("a", Pose{}, true), component("b", pose_at({5, 0, 0}), true),
                        component("pin", pose_at({0, 1, 0}), false)};
  problem.constraints = {plain("pin", MateType::kCoincident, 0, point({}), 2, point({}))};
  // Each of these mates misses by 5 mm, and no pose can mend that. Leaving out a single one never
  // satisfies the rest, so every cycle ends by dropping the last failing mate: k10 first and k3 in
  // the eighth cycle, with k1 and k2 still broken.
  for (int i = 1; i <= 10; ++i) {
    problem.constraints.push_back(
        plain("k" + std::to_string(i), MateType::kCoincident, 0, point({}), 1, point({})));
  }
  const MateSolution s = solve_mates(problem, std::nullopt);
  EXPECT_FALSE(s.solved);
  EXPECT_EQ(s.status, MateSolveStatus::kFailed);
  EXPECT_EQ(s.message, "the mates cannot be satisfied (max error 5.000 mm); components keep their positions");
  EXPECT_EQ(s.poses[2], pose_at({0, 1, 0}));
  // A failed search goes back to the start poses and to the full set of mates, so the largest
  // error is the 5 mm of the k mates, including those that the search had dropped.
  EXPECT_EQ(s.max_residual, 5);
  EXPECT_EQ(s.conflicting, (std::vector<std::string>{"k10", "k9", "k8", "k7", "k6", "k5", "k4", "k3"}));
  EXPECT_TRUE(s.mate_errors[10].conflicting);
  EXPECT_FALSE(s.mate_errors[1].conflicting);
  // The pin's own mate reports the 1 mm of its start at (0, 1, 0), because errors are measured at
  // the poses that are returned and not at those the search reached.
  EXPECT_EQ(s.mate_errors[0].max_error, 1);
}

TEST(MateSolveTest, ALimitThatHoldsIsNeverRedundant) {
  MateProblem problem;
  problem.scale = 10.0;
  problem.components = {component("a", Pose{}, true), component("b", pose_at({1, 0, 0}), false)};
  // The coincidence brings the points to distance 0, which lies within the range of 0 to 5. The
  // limit then adds no freedom loss of its own, yet diagnose passes over limits when it marks
  // redundant mates, so the list stays empty and the three turns remain free.
  problem.constraints = {
      plain("pin", MateType::kCoincident, 0, point({}), 1, point({})),
      {"range", LimitConstraint{MateType::kDistance, false, 0, 1, point({}), point({}), 0.0, 5.0}},
  };
  const MateSolution s = solve_mates(problem, std::nullopt);
  EXPECT_TRUE(s.solved);
  EXPECT_TRUE(s.redundant.empty());
  EXPECT_EQ(s.status, MateSolveStatus::kUnderConstrained);
  EXPECT_EQ(s.dof, 3u);
}

// The lid slides on the base's top face.
MateProblem sliding_lid() {
  MateProblem problem = two_cubes();
  problem.constraints = {plain("top", MateType::kCoincident, 0, plane({0, 0, 10}, kZ), 1, plane({}, {0, 0, -1}))};
  return problem;
}

TEST(MateSolveTest, ADragThatTheMatesAllowIsFollowedExactly) {
  const MateProblem problem = sliding_lid();
  // The target's z = 10 lies on the base's top face, so mates and drag can hold together and the
  // strict solve, which first_solve tries first, reaches the point.
  const MateSolution s = solve_mates(problem, DragTarget{1, {5, 5, 0}, {20, 5, 10}});
  ASSERT_TRUE(s.solved);
  const Vec3 grabbed = s.poses[1].apply({5, 5, 0});
  EXPECT_NEAR(grabbed.x, 20, 1e-6 * problem.scale);
  EXPECT_NEAR(grabbed.y, 5, 1e-6 * problem.scale);
  EXPECT_NEAR(grabbed.z, 10, 1e-6 * problem.scale);
  EXPECT_EQ(s.poses[0], Pose{});
}

TEST(MateSolveTest, ADragBeyondTheMatesPullsAsFarAsTheyPermit) {
  const MateProblem problem = sliding_lid();
  // The target is 30 mm above the face, so the strict solve cannot hold. The fallback pulls with a
  // soft weight and then solves again without the drag from where that ended, which brings the lid
  // back onto the face.
  const MateSolution s = solve_mates(problem, DragTarget{1, {5, 5, 0}, {25, 5, 40}});
  ASSERT_TRUE(s.solved);
  EXPECT_LE(s.max_residual, 1e-6 * problem.scale);
  // Back on the top face, but moved toward the target.
  EXPECT_NEAR(s.poses[1].apply({5, 5, 0}).z, 10, 1e-6 * problem.scale);
  // The grabbed point starts near x = 8. How far the pull gets depends on the balance of drag and
  // mates, so the test asks for clear progress toward 25 and not for an exact place.
  EXPECT_GT(s.poses[1].apply({5, 5, 0}).x, 15);
}

TEST(MateSolveTest, ADragOnAFixedComponentIsIgnored) {
  const MateProblem problem = sliding_lid();
  const MateSolution plain_solve = solve_mates(problem, std::nullopt);
  // first_solve drops a drag on a fixed component before any run, so both calls take the same path
  // and even the iteration counts agree.
  const MateSolution dragged = solve_mates(problem, DragTarget{0, {0, 0, 0}, {50, 50, 50}});
  EXPECT_EQ(dragged.poses, plain_solve.poses);
  EXPECT_EQ(dragged.iterations, plain_solve.iterations);
  EXPECT_EQ(dragged.poses[0], Pose{});
}

// A drag given the last solution solves only the group that holds the
// dragged component, from the last placements: the other groups (one
// stacked, one with a conflicting mate) keep the last placements bit for
// bit and their records, and the dragged group lands where a solve of
// every group puts it.
TEST(MateSolveTest, ADragFromTheLastSolutionMovesOnlyItsOwnGroup) {
  MateProblem conflicted = stacked_cubes();
  conflicted.constraints.push_back(
      plain("lift", MateType::kDistance, 0, plane({0, 0, 10}, kZ), 1, plane({}, {0, 0, -1}), 3.0));
  const MateProblem parts[] = {sliding_lid(), stacked_cubes(), conflicted};
  MateProblem joint = side_by_side(parts, 30.0, 40.0);
  const MateSolution last = solve_mates(joint, std::nullopt);
  ASSERT_TRUE(last.solved);
  ASSERT_EQ(last.groups.size(), 3u);
  MateProblem from = joint;
  // A solve starts from the problem's poses, not from those in `last`, so the caller has to copy
  // them over before dragging.
  for (std::size_t i = 0; i < from.components.size(); ++i) from.components[i].pose = last.poses[i];
  const DragTarget drag{1, {5, 5, 0}, {20, 5, 10}};

  const std::uint64_t before = jacobian_block_evaluations();
  const MateSolution moved = solve_mates(from, drag, &last);
  const std::uint64_t own_work = jacobian_block_evaluations() - before;
  const MateSolution every = solve_mates(from, drag);
  // The count now covers both solves, so the first one's share is taken off. The call without
  // `last` solves all three groups again, whereas the one with it solves the dragged group alone.
  const std::uint64_t all_work = jacobian_block_evaluations() - before - own_work;
  ASSERT_TRUE(moved.solved);
  ASSERT_TRUE(every.solved);
  EXPECT_LT(own_work, all_work);
  // Components 0 and 1 and mate 0 belong to the dragged pair; everything after them is in the two
  // groups that keep their outcome, hence the loops from 2 and from 1.
  for (std::size_t i = 2; i < joint.components.size(); ++i) {
    EXPECT_EQ(moved.poses[i], last.poses[i]) << i;
    EXPECT_EQ(moved.component_dof[i], last.component_dof[i]) << i;
  }
  for (std::size_t c = 1; c < joint.constraints.size(); ++c) EXPECT_EQ(moved.mate_errors[c], last.mate_errors[c]) << c;
  expect_pose_near(moved.poses[1], every.poses[1], 1e-6 * joint.scale);
  const Vec3 grabbed = moved.poses[1].apply(drag.grab);
  EXPECT_NEAR(grabbed.x, 20, 1e-6 * joint.scale);
  EXPECT_NEAR(grabbed.z, 10, 1e-6 * joint.scale);
  EXPECT_EQ(moved.poses[0], Pose{});
  EXPECT_EQ(moved.mate_errors[0], every.mate_errors[0]);
  EXPECT_EQ(moved.conflicting, every.conflicting);
  EXPECT_EQ(moved.conflicting, last.conflicting);
  EXPECT_EQ(moved.redundant, every.redundant);
  EXPECT_EQ(moved.dof, every.dof);
  EXPECT_EQ(moved.status, every.status);
  EXPECT_EQ(moved.under_constrained, every.under_constrained);
  // The kept groups carry the residual recorded in `last`, while the full solve measures its own,
  // so the two are compared within the tolerance.
  EXPECT_NEAR(moved.max_residual, every.max_residual, 1e-6 * joint.scale);

  // A free component that no mate names is dragged on its own.
  MateProblem loose = from;
  loose.components.push_back(component("loose", pose_at({200, 0, 0}), false));
  const MateSolution loose_last = solve_mates(loose, std::nullopt);
  ASSERT_EQ(loose_last.groups.size(), 3u);
  // Dragging a free component that no mate names rules out the split at first. Since `last` is
  // given, the split is made again without the drag, the three groups are taken from `last`, and
  // the loose cube is solved in a problem of its own.
  const MateSolution pulled = solve_mates(loose, DragTarget{loose.components.size() - 1, {}, {210, 5, 0}}, &loose_last);
  ASSERT_TRUE(pulled.solved);
  for (std::size_t i = 0; i + 1 < loose.components.size(); ++i) EXPECT_EQ(pulled.poses[i], loose_last.poses[i]) << i;
  expect_pose_near(pulled.poses.back(), pose_at({210, 5, 0}), 1e-6 * joint.scale);
  EXPECT_EQ(pulled.dof, loose_last.dof);
  EXPECT_EQ(pulled.mate_errors, loose_last.mate_errors);

  // A last solution of another split is not used.
  MateProblem other = from;
  // This removes the third pair's "lift", so there are still three groups but 7 mates against the
  // 8 records in `last`. The group count alone would not show the difference; `last` must match in
  // its sizes and in each group's mates to be used.
  other.constraints.pop_back();
  const MateSolution solved_again = solve_mates(other, drag, &last);
  EXPECT_EQ(solved_again.poses, solve_mates(other, drag).poses);
}

// The names are looked up by the enum's numeric value, so the table must keep the order of the
// enumerators; a change to one without the other shows up here.
TEST(MateSolveTest, StatusNamesAreTheReportWords) {
  EXPECT_STREQ(mate_solve_status_name(MateSolveStatus::kFullyConstrained), "fully_constrained");
  EXPECT_STREQ(mate_solve_status_name(MateSolveStatus::kUnderConstrained), "under_constrained");
  EXPECT_STREQ(mate_solve_status_name(MateSolveStatus::kOverConstrained), "over_constrained");
  EXPECT_STREQ(mate_solve_status_name(MateSolveStatus::kFailed), "failed");
}

}  // namespace
}  // namespace vantorel::core::assembly::solver

namespace vantorel::core::assembly::solver {
namespace {

// ground (fixed, identity) and a driver (fixed, turned 30° about Z from its
// reference) drive a free follower.
MateProblem driven(MateConstraint drive, std::vector<MateConstraint> guides, Pose follower_start = Pose{}) {
  MateProblem problem;
  problem.scale = 20.0;
  problem.components = {component("ground", Pose{}, true), component("driver", pose_at({}, rotation_z(30)), true),
                        component("follower", follower_start, false)};
  // The guides come first and the drive last. Ground is component 0, the driver 1 and the follower
  // 2, and the mates passed in must use these indices. Both others are fixed, so the follower
  // alone can move.
  problem.constraints = std::move(guides);
  problem.constraints.push_back(std::move(drive));
  return problem;
}

TEST(MateSolveKindsTest, GearTurnsTheFollowerAgainstTheDriver) {
  const MateProblem problem = driven(
      {"gear", GearConstraint{false, 1, 2, 2.0, Pose{}, Pose{}, axis({}, kZ), axis({}, kZ)}},
      {plain("bearing", MateType::kConcentric, 0, axis({20, 0, 0}, kZ), 2, axis({}, kZ)),
       plain("seat", MateType::kCoincident, 0, plane({}, kZ), 2, plane({}, kZ), 0, true)});
  const MateSolution s = solve_mates(problem, std::nullopt);
  ASSERT_TRUE(s.solved);
  // The driver stands 30° from its reference and the ratio is 2, so the follower turns by 2 · 30 =
  // 60° the other way. The bearing puts it at x = 20 and the seat at z = 0, which together with
  // the gear takes all six freedoms.
  expect_pose_near(s.poses[2], pose_at({20, 0, 0}, rotation_z(-60)), 1e-9);
  EXPECT_EQ(s.status, MateSolveStatus::kFullyConstrained);
}

TEST(MateSolveKindsTest, RackTravelsWithThePinion) {
  // The driver turned 30° from its reference: 30/360 of 12 mm.
  const MateProblem problem = driven(
      {"rack", RackPinionConstraint{false, 1, 2, 12.0, Pose{}, Pose{}, axis({}, kZ), axis({}, kX)}},
      {plain("rail", MateType::kCoincident, 0, axis({}, kX), 2, axis({}, kX)),
       plain("flat", MateType::kCoincident, 0, plane({}, kZ), 2, plane({}, kZ), 0, true)});
  const MateSolution s = solve_mates(problem, std::nullopt);
  ASSERT_TRUE(s.solved);
  // 12 · 30/360 = 1 mm along X. The two guides hold the other five freedoms, so the whole pose can
  // be compared.
  expect_pose_near(s.poses[2], pose_at({1, 0, 0}), 1e-9);
}

TEST(MateSolveKindsTest, LockPlacesTheFollowerAtItsRecordedRelativePose) {
  const Pose relative = pose_at({5, 0, 0}, rotation_z(45));
  const MateProblem problem = driven({"lock", LockConstraint{1, 2, relative}}, {});
  const MateSolution s = solve_mates(problem, std::nullopt);
  ASSERT_TRUE(s.solved);
  // The recorded pose is relative to the driver, so the driver's 30° comes on top: the follower
  // ends turned by 75°, at about (4.33, 2.5, 0).
  expect_pose_near(s.poses[2], compose_pose(problem.components[1].pose, relative), 1e-9);
  EXPECT_EQ(s.dof, 0u);
}

TEST(MateSolveKindsTest, CamFollowerRestsOnTheCamFace) {
  // Two triangles form a flat 100 mm square at z = 10, wide enough that the follower on the Z axis
  // meets it well inside its edges.
  const auto square = std::make_shared<const std::vector<Triangle>>(std::vector<Triangle>{
      {{{-50, -50, 10}, {50, -50, 10}, {50, 50, 10}}}, {{{-50, -50, 10}, {50, 50, 10}, {-50, 50, 10}}}});
  const MateProblem problem =
      driven({"cam", CamConstraint{false, 0, 2, square, point({}, 1.0)}},
             {plain("guide", MateType::kCoincident, 0, axis({}, kZ), 2, point({}))}, pose_at({0, 0, 30}));
  const MateSolution s = solve_mates(problem, std::nullopt);
  ASSERT_TRUE(s.solved);
  // The face at 10 plus the follower's 1.0 gives 11; the follower comes down to it from its start
  // at 30.
  EXPECT_NEAR(s.poses[2].apply({}).z, 11, 1e-9);
  EXPECT_NEAR(s.poses[2].apply({}).x, 0, 1e-9);
}

TEST(MateSolveKindsTest, SymmetricAndWidthCentreTheFollower) {
  const MateProblem mirrored =
      driven({"mirror", SymmetricConstraint{0, 2, 0, point({-4, 1, 2}), point({}), plane({}, kX)}}, {},
             pose_at({3, 3, 3}));
  const MateSolution s = solve_mates(mirrored, std::nullopt);
  ASSERT_TRUE(s.solved);
  // Mirroring (-4, 1, 2) in the plane x = 0 changes the sign of x alone. A single point is
  // mirrored, which leaves the follower's turn open, so its position is checked and not its pose.
  const Vec3 p = s.poses[2].apply({});
  EXPECT_NEAR(p.x, 4, 1e-9);
  EXPECT_NEAR(p.y, 1, 1e-9);
  EXPECT_NEAR(p.z, 2, 1e-9);

  // A 20 mm slot from x = 0 to 20 on the ground; the tab's faces at local
  // x = 0 and 6 end up from 7 to 13.
  const MateProblem slotted = driven(
      {"width", WidthConstraint{0, 0, 2, 2, plane({}, kX), plane({20, 0, 0}, {-1, 0, 0}), plane({}, {-1, 0, 0}),
                                plane({6, 0, 0}, kX)}},
      {}, pose_at({2, 0, 0}, rotation_z(5)));
  const MateSolution w = solve_mates(slotted, std::nullopt);
  ASSERT_TRUE(w.solved);
  // Centred faces lie at (20 - 6) / 2 = 7 and at 13, and 7 + 13 = 20 is twice the slot's middle.
  EXPECT_NEAR(w.poses[2].apply({}).x + w.poses[2].apply({6, 0, 0}).x, 20, 1e-9);
}

}  // namespace
}  // namespace vantorel::core::assembly::solver

namespace vantorel::core::assembly::solver {
namespace {

// Three point coincidences pin a free component to one placement; from
// starts turned up to about half a radian away and shifted, the solve finds
// it again. Fixed seeds, so every run sees the same cases.
TEST(MateSolveRecoveryTest, PinnedPlacementsAreFoundFromDistantStarts) {
  std::uint64_t state = 42;
  const auto next = [&state] {
    // Unsigned arithmetic wraps by definition, and the top 53 bits fit a double exactly, so the
    // sequence is the same on each run. The calls below sit in braced lists, which are evaluated
    // left to right; as plain function arguments their order would be unspecified and the cases
    // could differ between compilers.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;  // [-1, 1)
  };
  for (int trial = 0; trial < 20; ++trial) {
    const Pose target{rotation_from_vector({next(), next(), next()}), {20 * next(), 20 * next(), 20 * next()}};
    // Up to 0.3 on each axis gives a turn of at most 0.3 · √3 ≈ 0.52 radians, and up to 5 mm on
    // each axis a shift of at most about 8.7 mm.
    const Pose start{multiply(rotation_from_vector({0.3 * next(), 0.3 * next(), 0.3 * next()}), target.rotation),
                     target.translation + Vec3{5 * next(), 5 * next(), 5 * next()}};
    MateProblem problem;
    problem.scale = 40.0;
    problem.components = {component("ground", Pose{}, true), component("part", start, false, {5, 5, 5})};
    int k = 0;
    // The points must not lie on one line: the first fixes the position, the second two turns, and
    // the third the turn about the line through the other two. Their partners on the ground are
    // computed from the target pose, so an exact solution exists in every trial.
    for (const Vec3& local : {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{0, 10, 0}}) {
      problem.constraints.push_back(plain("p" + std::to_string(k++), MateType::kCoincident, 0,
                                          point(target.apply(local)), 1, point(local)));
    }
    const MateSolution s = solve_mates(problem, std::nullopt);
    ASSERT_TRUE(s.solved) << "trial " << trial;
    expect_pose_near(s.poses[1], target, 1e-7);
    EXPECT_EQ(s.dof, 0u) << "trial " << trial;
    // Nine rows for six freedoms: the third point only repeats what the
    // first two leave but one turn, so it is not redundant.
    EXPECT_TRUE(s.redundant.empty()) << "trial " << trial;
  }
}

}  // namespace
}  // namespace vantorel::core::assembly::solver
