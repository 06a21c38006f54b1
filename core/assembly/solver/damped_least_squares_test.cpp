/*
 * Checks the damped solver at two levels: the Cholesky solve on small matrices whose solution is
 * known beforehand, then whole runs on problems with one held and one movable component. Each run
 * test builds its own problem and takes the start placements from it through start_of, so poses
 * and components share their indices. The runs are judged by the satisfied flag, bounds on the
 * iteration count and the final placements. Exact comparison is kept for what must not change at
 * all, such as a repeated run or a fixed component.
 */
#include "core/assembly/solver/damped_least_squares.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/assembly/solver/mate_residuals.hpp"
#include "core/assembly/solver/testing/solver_test_support.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::assembly::solver {
namespace {

using testing::component;
using testing::plane;
using testing::point;
using testing::pose_at;

// The damping is added inside solve_damped, so the matrix is passed undamped: 5·1 + 2·2 = 9 and
// 2·1 + 4·2 = 10.
TEST(DampedLeastSquaresTest, CholeskySolvesTheDampedSystemAndRefusesBadPivots) {
  // [[4, 2], [2, 3]] + 1·I = [[5, 2], [2, 4]]; x = (1, 2) gives b = (9, 10).
  const auto x = solve_damped({4, 2, 2, 3}, 2, 1.0, {9, 10});
  // An ASSERT, since the next lines dereference the optional.
  ASSERT_TRUE(x.has_value());
  EXPECT_NEAR((*x)[0], 1, 1e-14);
  EXPECT_NEAR((*x)[1], 2, 1e-14);
  // With λ = 0 the first pivot is 0, which is not positive.
  EXPECT_FALSE(solve_damped({0, 0, 0, 0}, 2, 0.0, {1, 1}).has_value());
  // The first pivot is 1, but the second is 1 − 2·2 = −3: a positive diagonal alone does not make
  // the matrix positive definite.
  EXPECT_FALSE(solve_damped({1, 2, 2, 1}, 2, 0.0, {1, 1}).has_value());
  // Adding λ leaves NaN as it is, and NaN compares false with everything, so a bare `pivot <= 0`
  // test would let it through.
  EXPECT_FALSE(solve_damped({NAN, 0, 0, 1}, 2, 1.0, {1, 1}).has_value());
}

// Rows whose first nonzero lies far left or right of the diagonal (a band,
// a row that starts late, a last row and column that are full): the factor
// fills in only inside each row's envelope, and the solve is the dense one's.
TEST(DampedLeastSquaresTest, CholeskyOfBandedAndArrowMatricesSolvesExactly) {
  const std::size_t n = 9;
  std::vector<double> a(n * n, 0.0);
  // Writes both halves, so the matrix stays symmetric whichever triangle the factorisation reads.
  const auto put = [&](std::size_t i, std::size_t j, double v) { a[i * n + j] = a[j * n + i] = v; };
  // The diagonal runs from 10 to 18 and outweighs the sum of the other entries in its row (in the
  // last row 4.5 against 18), so the matrix is positive definite even with λ = 0.
  for (std::size_t i = 0; i < n; ++i) put(i, i, 10.0 + static_cast<double>(i));
  // Stops before the last row, which is filled in full further down.
  for (std::size_t i = 1; i + 1 < n; ++i) put(i, i - 1, -1.0 - 0.25 * static_cast<double>(i));
  put(5, 1, 0.5);  // row 5 starts at column 1, left of its band
  put(3, 0, 0.0);  // a stored zero changes nothing
  for (std::size_t j = 0; j + 1 < n; ++j) put(n - 1, j, 0.125 * static_cast<double>(j + 1));
  const std::vector<double> truth = {1, -2, 3, 0.5, -1, 2, 0, 4, -3};
  // Zero tests the bare factor and 0.75 the damped diagonal. The right side is built with the same
  // λ, so `truth` solves both systems.
  for (const double lambda : {0.0, 0.75}) {
    std::vector<double> b(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) b[i] += (a[i * n + j] + (i == j ? lambda : 0.0)) * truth[j];
    }
    const auto x = solve_damped(a, n, lambda, b);
    ASSERT_TRUE(x.has_value()) << lambda;
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR((*x)[i], truth[i], 1e-13) << lambda << " " << i;
  }
}

// The mate pins the origin of "m" to (1, 1, 1) on the fixed "f", so `start` alone sets the initial
// gap: (4, 0, 0) begins (3, −1, −1) away and (1, 1, 1) begins solved.
MateProblem point_to_point(Vec3 start) {
  MateProblem problem;
  problem.scale = 10.0;
  problem.components = {component("f", Pose{}, true), component("m", pose_at(start), false)};
  problem.constraints = {testing::plain("p", MateType::kCoincident, 0, point({1, 1, 1}), 1, point({}))};
  return problem;
}

std::vector<Pose> start_of(const MateProblem& problem) {
  std::vector<Pose> poses;
  for (const SolverComponent& c : problem.components) poses.push_back(c.pose);
  return poses;
}

// Covers three reasons to stop at once: residuals that are already zero, no component left to
// move, and a mask that leaves no row.
TEST(DampedLeastSquaresTest, RunsNoIterationWithoutRowsOrFreeComponentsOrWhenAlreadyExact) {
  const MateProblem held = point_to_point({1, 1, 1});
  const SolveOutcome exact = levenberg_marquardt(held, start_of(held), full_mask(held), DragTerm{}, false);
  EXPECT_EQ(exact.iterations, 0u);
  EXPECT_TRUE(exact.satisfied);

  MateProblem frozen = point_to_point({4, 0, 0});
  // With both components fixed the gap cannot close, so the run must report failure and hand back
  // the start placements unchanged.
  frozen.components[1].fixed = true;
  const SolveOutcome stuck = levenberg_marquardt(frozen, start_of(frozen), full_mask(frozen), DragTerm{}, false);
  EXPECT_EQ(stuck.iterations, 0u);
  EXPECT_FALSE(stuck.satisfied);
  EXPECT_EQ(stuck.poses, start_of(frozen));

  const MateProblem idle = point_to_point({4, 0, 0});
  // The mask switches off the single mate. The gap is still there, but no counted row is violated,
  // so the outcome is satisfied.
  const SolveOutcome masked = levenberg_marquardt(idle, start_of(idle), {false}, DragTerm{}, false);
  EXPECT_EQ(masked.iterations, 0u);
  EXPECT_TRUE(masked.satisfied);
}

TEST(DampedLeastSquaresTest, ConvergesAndRepeatsBitForBit) {
  const MateProblem problem = point_to_point({7, -3, 12});
  const SolveOutcome first = levenberg_marquardt(problem, start_of(problem), full_mask(problem), DragTerm{}, false);
  EXPECT_TRUE(first.satisfied);
  EXPECT_GE(first.iterations, 1u);
  EXPECT_LE(first.iterations, 10u);
  EXPECT_NEAR(first.poses[1].translation.x, 1, 1e-9);
  // Compared exactly: a fixed component must not pick up even rounding error.
  EXPECT_EQ(first.poses[0], Pose{});
  const SolveOutcome again = levenberg_marquardt(problem, start_of(problem), full_mask(problem), DragTerm{}, false);
  EXPECT_EQ(again.poses, first.poses);
  EXPECT_EQ(again.iterations, first.iterations);
}

TEST(DampedLeastSquaresTest, ADragWithoutStrictRunsPastTheMatesUntilItStalls) {
  // The point may slide on the plane z = 0; the drag pulls it to (5, 5, 0).
  MateProblem problem;
  problem.scale = 10.0;
  problem.components = {component("f", Pose{}, true), component("m", pose_at({0, 0, 2}), false)};
  problem.constraints = {
      testing::plain("p", MateType::kCoincident, 0, plane({}, {0, 0, 1}), 1, point({}))};
  // The target lies on the plane, so mate and drag can be met together, and the same problem can
  // be satisfied with `strict` on and off.
  const DragTerm drag{{{DragTarget{1, {}, {5, 5, 0}}}}, 1.0};
  const SolveOutcome loose = levenberg_marquardt(problem, start_of(problem), full_mask(problem), drag, false);
  EXPECT_TRUE(loose.satisfied);
  EXPECT_GT(loose.iterations, 1u);
  EXPECT_LE(loose.iterations, 200u);
  EXPECT_NEAR(loose.poses[1].translation.x, 5, 1e-6);
  // Strict: the drag rows count, and the run stops once everything holds.
  const SolveOutcome strict = levenberg_marquardt(problem, start_of(problem), full_mask(problem), drag, true);
  EXPECT_TRUE(strict.satisfied);
  // The strict run may stop once the rows are within tolerance, while the loose one has to go on
  // until it stagnates, so it cannot be the shorter of the two.
  EXPECT_LE(strict.iterations, loose.iterations);
}

TEST(DampedLeastSquaresTest, RestartsTurnTheStartWhenTheFirstRunIsStuck) {
  // Perpendicular directions from parallel ones: the angle row has no
  // gradient at the start, so only a turned restart finds a solution.
  MateProblem problem;
  problem.scale = 10.0;
  problem.components = {component("f", Pose{}, true), component("m", Pose{}, false)};
  // The row starts at 10·(1 − cos 90°) = 10, and the derivative of the cosine is zero at parallel
  // directions, so the computed step is zero as well.
  problem.constraints = {testing::plain("a", MateType::kAngle, 0, plane({}, {1, 0, 0}), 1, plane({}, {1, 0, 0}), 90)};
  const SolveOutcome first = levenberg_marquardt(problem, start_of(problem), full_mask(problem), DragTerm{}, false);
  EXPECT_FALSE(first.satisfied);
  const SolveOutcome restarted = solve_with_restarts(problem, start_of(problem), full_mask(problem));
  EXPECT_TRUE(restarted.satisfied);
  // A count above that of the stuck run shows that further iterations took place.
  EXPECT_GT(restarted.iterations, first.iterations);
  const ResidualSet r = mate_residuals(problem, restarted.poses, full_mask(problem), DragTerm{});
  EXPECT_LE(std::abs(r.rows[0]), 1e-5);
}

// The problem converges in a plain run, so the exception can come only from the token, which is
// cancelled before the solve begins and made current for this thread by the scope.
TEST(DampedLeastSquaresTest, RestartsStopWhenTheOperationIsCancelled) {
  const MateProblem problem = point_to_point({7, -3, 12});
  const kernel::CancelToken token = kernel::CancelToken::make();
  token.cancel();
  const kernel::CancelScope scope(token);
  EXPECT_THROW((void)solve_with_restarts(problem, start_of(problem), full_mask(problem)), kernel::Cancelled);
}

}  // namespace
}  // namespace vantorel::core::assembly::solver
