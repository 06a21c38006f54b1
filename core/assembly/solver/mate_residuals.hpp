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
