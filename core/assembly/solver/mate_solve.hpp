#pragma once
// The entry point of the mate solver: solve the free components (with an
// optional drag), leave out mates that cannot hold together with the
// others, and diagnose the result: every mate's error, redundant mates, the
// remaining degrees of freedom of the assembly and of each component, a
// status and a message for the user.
//
// A solve is a pure function of the problem and the drag. It never fails:
// every outcome is described by the solution. The one exception is a
// cancelled operation, which unwinds with kernel::Cancelled between damped
// runs, so that a long conflict search stops when the user cancels.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/assembly/solver/mate_problem.hpp"

namespace vantorel::core::assembly::solver {

enum class MateSolveStatus { kFullyConstrained, kUnderConstrained, kOverConstrained, kFailed };

// "fully_constrained", "under_constrained", "over_constrained", "failed".
const char* mate_solve_status_name(MateSolveStatus status);

struct MateResidualRecord {
  double max_error = 0.0;  // mm, with every mate active; 0 without rows
  bool redundant = false;
  bool conflicting = false;
  friend bool operator==(const MateResidualRecord&, const MateResidualRecord&) = default;
};

// One group's share of a solution.
struct MateGroupOutcome {
  std::vector<std::size_t> constraints;  // its mates, ascending
  std::vector<std::size_t> conflicting;  // its mates left out, in the order found
  unsigned dof = 0;
  double max_residual = 0.0;
};

struct MateSolution {
  std::vector<Pose> poses;  // the input poses when the solve fails
  bool solved = false;
  MateSolveStatus status = MateSolveStatus::kFailed;
  unsigned dof = 0;
  unsigned iterations = 0;
  double max_residual = 0.0;  // mm, with the final active mates
  std::vector<std::string> redundant;          // mate ids, in constraint order
  std::vector<std::string> conflicting;        // mate ids, in the order found
  std::vector<std::string> under_constrained;  // component ids, ascending
  std::optional<std::string> message;
  std::vector<MateResidualRecord> mate_errors;  // one per constraint
  std::vector<unsigned> component_dof;          // one per component
  // The groups of components that mates tie together, each solved on its
  // own, in the order solved; empty when the problem was solved as a whole.
  std::vector<MateGroupOutcome> groups;
};

// Without `last`, every group is solved from the problem's poses. With
// `last`, the solution of this same problem without a drag, a drag solves
// only the group that holds the dragged component, from the problem's
// poses (the caller starts them at last's poses); every other group keeps
// last's outcome: its placements bit for bit, its mates' records, its
// freedom.
MateSolution solve_mates(const MateProblem& problem, const std::optional<DragTarget>& drag,
                         const MateSolution* last = nullptr);

}  // namespace vantorel::core::assembly::solver
