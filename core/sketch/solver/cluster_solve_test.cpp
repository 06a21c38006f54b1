/*
 * Builds small sketch systems by hand and checks how they split into clusters, where the solved
 * values end up, and what the iteration count and converged flag report. A test fills the
 * variables first, then attaches equations, then passes a weight per variable and an active flag
 * per group. The residual structs name their operands by position in the equation's own input
 * list, not by variable index.
 */
#include "core/sketch/solver/cluster_solve.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorel::core::sketch {
namespace {

// A system of `n` free variables and one group; equations added by the test.
SketchSystem free_system(std::vector<double> values) {
  SketchSystem s;
  s.variables = std::move(values);
  s.geometry_variable_count = s.variables.size();
  // Group 1 lets a test hold an equation back through the mask {true, false}.
  s.groups = {EquationGroup{"g", false}, EquationGroup{"h", false}};
  return s;
}

void add(SketchSystem& s, std::size_t group, std::vector<EquationInput> inputs, Residual r) {
  EquationInputs in;
  for (const EquationInput& i : inputs) in.push(i);
  push_equation(s, group, in, r);
}

EquationInput var(std::size_t i) { return EquationInput::variable(i); }

TEST(ClusterSolveTest, NoActiveEquationLeavesTheValuesAlone) {
  SketchSystem s = free_system({1, 2, 3});
  add(s, 1, {var(0)}, InputOffsetResidual{0, 9});
  // The equation asking for x0 = 9 sits in inactive group 1, so the values must come back bit for
  // bit.
  const auto r = solve_clusters(s, s.variables, std::vector<double>(3, 1.0), {true, false});
  EXPECT_EQ(r.values, s.variables);
  EXPECT_EQ(r.iterations, 0u);
  EXPECT_TRUE(r.converged);
}

TEST(ClusterSolveTest, IndependentPiecesSolveApartAndReportTheLongerCount) {
  // x0 = 3 (linear: one step) and a point (x1, x2) onto the circle of radius 5.
  SketchSystem s = free_system({0, 1, 1});
  add(s, 0, {var(0)}, InputOffsetResidual{0, 3});
  // Positions 0 and 2 are where the moving point and the fixed origin start in this list.
  add(s, 0, {var(1), var(2), EquationInput::fixed(0), EquationInput::fixed(0)},
      PointDistanceResidual{0, 2, 5});
  const auto clusters = find_clusters(s, {true, true});
  ASSERT_EQ(clusters.size(), 2u);
  EXPECT_EQ(clusters[0].unknowns, (std::vector<std::size_t>{0}));
  EXPECT_EQ(clusters[1].unknowns, (std::vector<std::size_t>{1, 2}));
  const auto r = solve_clusters(s, s.variables, std::vector<double>(3, 1.0), {true, true});
  EXPECT_TRUE(r.converged);
  EXPECT_NEAR(r.values[0], 3, 1e-9);
  EXPECT_NEAR(std::hypot(r.values[1], r.values[2]), 5, 1e-9);
  EXPECT_GT(r.iterations, 1u);
}

TEST(ClusterSolveTest, ConstantOnlyEquationFailsConvergenceAndMovesNothing) {
  SketchSystem s = free_system({4});
  // The residual is a constant of size 1, which no unknown can reduce.
  add(s, 0, {EquationInput::fixed(1), EquationInput::fixed(0)}, InputDifferenceResidual{0, 1});
  const auto clusters = find_clusters(s, {true, true});
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_TRUE(clusters[0].unknowns.empty());
  const auto r = solve_clusters(s, s.variables, std::vector<double>(1, 1.0), {true, true});
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(r.values[0], 4);
}

TEST(ClusterSolveTest, StiffUnknownsGiveWayLeast) {
  // x0 + x1 = 10 (as x0 − (−x1)) from (0, 0): the weight-0.01 unknown barely moves.
  SketchSystem s = free_system({0, 0});
  add(s, 0, {var(0), var(1)}, AxisDistanceResidual{0, 1, 1.0, 10});  // x0 − x1 − 10
  // Steps scale with the squared weights, here 0.0001 to 1, so x0 ends near 0.001 and x1 near
  // −9.999.
  const auto r = solve_clusters(s, s.variables, std::vector<double>{0.01, 1.0}, {true, true});
  EXPECT_TRUE(r.converged);
  EXPECT_LT(std::fabs(r.values[0]), 0.01);
  EXPECT_NEAR(r.values[1], -10, 0.01);
}

TEST(ClusterSolveTest, NonFiniteStartStopsTheClusterAtOnce) {
  SketchSystem s = free_system({NAN});
  add(s, 0, {var(0)}, InputOffsetResidual{0, 1});
  const auto r = solve_clusters(s, s.variables, std::vector<double>(1, 1.0), {true, true});
  EXPECT_EQ(r.iterations, 0u);
  EXPECT_FALSE(r.converged);
}

TEST(ClusterSolveTest, ToleranceScalesWithTheSketch) {
  SketchSystem s = free_system({0.9999995});
  s.scale = 1000;
  add(s, 0, {var(0)}, InputOffsetResidual{0, 1});
  // The tolerance is 1000 × 1e-9 = 1e-6 and the starting residual is 5e-7, so the start already
  // counts as solved.
  const auto r = solve_clusters(s, s.variables, std::vector<double>(1, 1.0), {true, true});
  EXPECT_EQ(r.iterations, 0u);
  EXPECT_TRUE(r.converged);
}

}  // namespace
}  // namespace vantorel::core::sketch
