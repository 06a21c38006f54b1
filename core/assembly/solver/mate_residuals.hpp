#pragma once
// Residual rows of a mate problem, their finite-difference Jacobian, and the
// step in pose space that the damped least-squares iteration takes.
//
// Rows are appended constraint by constraint in index order (a constraint
// switched off in the mask gives none), then three rows per drag target.
// Every row is zero exactly when its constraint holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/assembly/solver/mate_problem.hpp"

namespace vantorel::core::assembly::solver {

ResidualSet mate_residuals(const MateProblem& problem, const std::vector<Pose>& poses,
                           const ActiveMask& mask, const DragTerm& drag);

// The residuals at `poses` and the Jacobian, row-major, one row per residual
// row and 6 columns per free component. A column whose perturbed
// evaluations change the number of rows (a geometry that fails under the
// perturbation) stays zero. A column evaluates only the constraints and drag
// targets that name its component; every other entry is an exact zero.
struct JacobianSet {
  ResidualSet base;
  std::vector<double> jacobian;
  std::size_t columns = 0;
};
JacobianSet residual_jacobian(const MateProblem& problem, const std::vector<Pose>& poses,
                              const std::vector<std::size_t>& free, const ActiveMask& mask,
                              const DragTerm& drag);

// The rows of one active constraint (constraint ≥ 0) or of one drag target
// (constraint −1, `target` its index), as laid out in a residual set.
struct ResidualBlock {
  long constraint = -1;
  std::size_t target = 0;
  std::size_t start = 0;  // first row
  std::size_t count = 0;
};

// The same Jacobian kept by rows: row i holds the entries of the columns of
// the free components its constraint or drag target names, ascending
// (entries row_begin[i] … row_begin[i + 1] − 1 of `column` and `value`);
// every entry left out is an exact zero. It is rebuilt in place, so a run
// that fills one again and again reuses its buffers, and it keeps the
// blocks its rows are made of for `step_changes_no_row`.
struct SparseJacobian {
  ResidualSet base;
  std::size_t columns = 0;
  std::vector<std::size_t> row_begin;
  std::vector<std::size_t> column;
  std::vector<double> value;
  std::vector<ResidualBlock> blocks;
  std::vector<std::pair<std::size_t, std::size_t>> naming;  // (component, block), sorted
  std::vector<std::size_t> slot;                            // per component: its free index, or npos
};
void residual_jacobian(const MateProblem& problem, const std::vector<Pose>& poses,
                       const std::vector<std::size_t>& free, const ActiveMask& mask, const DragTerm& drag,
                       SparseJacobian& out);

// Whether the rows of `j` (taken at `poses` with `mask` and `drag`) stay
// within `tolerance` of their values when only free component k moves by
// `step` (its six step entries), every other free component taking a zero
// step, as `apply_pose_step` would move them. Only the blocks naming
// component k are evaluated: the others keep their inputs.
bool step_changes_no_row(const MateProblem& problem, const std::vector<Pose>& poses,
                         const std::vector<std::size_t>& free, std::size_t k, const double (&step)[6],
                         const ActiveMask& mask, const DragTerm& drag, const SparseJacobian& j,
                         double tolerance);

// How many constraint or drag-target evaluations the Jacobians of this
// thread have made so far (two per naming block and column).
std::uint64_t jacobian_block_evaluations();

// New poses after `step` (6 entries per free component): each free
// component moves by d and turns by ω = (L·ω)/L about its world pivot.
std::vector<Pose> apply_pose_step(const MateProblem& problem, const std::vector<Pose>& poses,
                                  const std::vector<std::size_t>& free, const std::vector<double>& step);

// The ascending indices of the components that are not fixed.
std::vector<std::size_t> free_components(const std::vector<SolverComponent>& components);

// The components a constraint names (a, b and, where it has them, c and d),
// each once, in that order.
std::vector<std::size_t> constraint_components(const MateConstraint& constraint);

// The ascending indices of the free components that an active constraint or
// a drag target names: the only ones a solve moves. The others have no rows
// and keep their placements exactly.
std::vector<std::size_t> moving_components(const MateProblem& problem, const ActiveMask& mask,
                                           const DragTerm& drag);

// The signed angle (−π to π) by which a component turned about its own axis
// u since its reference rotation.
double rotation_about_axis(const Pose& pose, const Rotation& reference, const Vec3& axis);

// The labels of the listed constraints, in list order.
std::vector<std::string> constraint_labels(const MateProblem& problem,
                                           const std::vector<std::size_t>& indices);

// A mask with every constraint active.
ActiveMask full_mask(const MateProblem& problem);

}  // namespace vantorel::core::assembly::solver
