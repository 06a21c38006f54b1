// Notation: start = the components' poses in the problem; tol = 1e-6·L; the
// working mask switches off the mates found conflicting. The diagnosis works
// on the Jacobian J at the final poses: a global orthonormal basis of its
// rows (Gram–Schmidt, two passes) measures what the mates constrain; a mate
// that adds nothing to it is redundant; 6·free − |basis| is the assembly's
// remaining freedom, and the eigenvalues of I − BᵢᵀBᵢ (Bᵢ the basis columns
// of component i) count each component's free motions.
#include "core/assembly/solver/mate_solve.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/disjoint_sets.hpp"
#include "base/number_text.hpp"
#include "core/assembly/solver/damped_least_squares.hpp"
#include "core/assembly/solver/mate_residuals.hpp"
#include "core/assembly/solver/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::assembly::solver {
namespace {

// The outcome of the solve and conflict search.
struct SearchResult {
  bool satisfied = false;
  std::vector<Pose> poses;
  ActiveMask mask;
  std::vector<std::size_t> conflicting;
  unsigned iterations = 0;
};

// The first solve: a drag held exactly (strict), or pulled as far as the
// mates permit and then polished; otherwise, or when both fail, the solve
// without a drag.
SolveOutcome first_solve(const MateProblem& problem, const std::optional<DragTarget>& drag,
                         const ActiveMask& full) {
  const std::vector<Pose> start = [&] {
    std::vector<Pose> poses;
    for (const SolverComponent& c : problem.components) poses.push_back(c.pose);
    return poses;
  }();
  const bool drag_applies = drag && drag->component < problem.components.size() &&
                            !problem.components[drag->component].fixed;
  if (drag_applies) {
    kernel::cancel_checkpoint();
    SolveOutcome strict = levenberg_marquardt(problem, start, full, DragTerm{{{*drag}}, kDragWeight}, true);
    if (strict.satisfied) return strict;
    kernel::cancel_checkpoint();
    const SolveOutcome pulled =
        levenberg_marquardt(problem, start, full, DragTerm{{{*drag}}, kSoftDragWeight}, false);
    kernel::cancel_checkpoint();
    SolveOutcome polished = levenberg_marquardt(problem, pulled.poses, full, DragTerm{}, false);
    if (polished.satisfied) {
      polished.iterations += pulled.iterations;
      return polished;
    }
  }
  return solve_with_restarts(problem, start, full);
}

SearchResult search_conflicts(const MateProblem& problem, const std::vector<Pose>& start,
                              SearchResult current) {
  const double tol = kSatisfiedResidual * problem.scale;
  for (int cycle = 0; cycle < kConflictCycles; ++cycle) {
    const ResidualSet r = mate_residuals(problem, current.poses, current.mask, DragTerm{});
    std::vector<std::size_t> bad;
    for (std::size_t i = r.rows.size(); i-- > 0;) {
      if (!(std::abs(r.rows[i]) > tol) || r.owners[i] < 0) continue;
      const auto owner = static_cast<std::size_t>(r.owners[i]);
      if (std::find(bad.begin(), bad.end(), owner) == bad.end()) bad.push_back(owner);
    }
    std::vector<std::size_t> candidates = bad;
    for (std::size_t i = problem.constraints.size(); i-- > 0;) {
      if (current.mask[i] && std::find(bad.begin(), bad.end(), i) == bad.end()) candidates.push_back(i);
    }
    const std::size_t tried = std::min(candidates.size(), kConflictCandidates);
    for (std::size_t t = 0; t < tried; ++t) {
      ActiveMask mask = current.mask;
      mask[candidates[t]] = false;
      SolveOutcome o = solve_with_restarts(problem, start, mask);
      current.iterations += o.iterations;
      if (o.satisfied) {
        current.mask = std::move(mask);
        current.conflicting.push_back(candidates[t]);
        current.poses = std::move(o.poses);
        current.satisfied = true;
        return current;
      }
    }
    if (bad.empty()) return current;
    current.mask[bad.front()] = false;
    current.conflicting.push_back(bad.front());
    SolveOutcome o = solve_with_restarts(problem, start, current.mask);
    current.iterations += o.iterations;
    current.poses = std::move(o.poses);
    if (o.satisfied) {
      current.satisfied = true;
      return current;
    }
  }
  return current;
}

// An orthonormal set of row vectors, each with the index range [lo, hi)
// outside which its entries are zero: Jacobian rows touch two or three
// components, so dot products run over the overlap of two ranges only.
// Skipped terms are exact zeros, so sums keep their values.
struct SparseRow {
  std::vector<double> v;
  std::size_t lo = 0;
  std::size_t hi = 0;
};
using Basis = std::vector<SparseRow>;

void trim(SparseRow& row) {
  while (row.lo < row.hi && row.v[row.lo] == 0.0) ++row.lo;
  while (row.hi > row.lo && row.v[row.hi - 1] == 0.0) --row.hi;
}

// Gram–Schmidt of the unit row v against `basis`, the whole pass twice;
// true (and v / |v| appended) when enough of v is left.
bool extend_basis(Basis& basis, SparseRow v) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const SparseRow& b : basis) {
      const std::size_t lo = std::max(v.lo, b.lo);
      const std::size_t hi = std::min(v.hi, b.hi);
      if (lo >= hi) continue;
      double d = 0.0;
      for (std::size_t i = lo; i < hi; ++i) d += v.v[i] * b.v[i];
      for (std::size_t i = b.lo; i < b.hi; ++i) v.v[i] -= d * b.v[i];
      v.lo = std::min(v.lo, b.lo);
      v.hi = std::max(v.hi, b.hi);
    }
  }
  double squared = 0.0;
  for (std::size_t i = v.lo; i < v.hi; ++i) squared += v.v[i] * v.v[i];
  const double l = std::sqrt(squared);
  if (!(l > kIndependentRow)) return false;
  for (std::size_t i = v.lo; i < v.hi; ++i) v.v[i] /= l;
  trim(v);
  basis.push_back(std::move(v));
  return true;
}

// The row of J scaled to unit length, or none when it is numerically zero.
std::optional<SparseRow> unit_row(const JacobianSet& j, std::size_t row) {
  const double* begin = j.jacobian.data() + row * j.columns;
  double squared = 0.0;
  for (std::size_t i = 0; i < j.columns; ++i) squared += begin[i] * begin[i];
  const double l = std::sqrt(squared);
  if (!(l > kZeroRow)) return std::nullopt;
  SparseRow out{std::vector<double>(begin, begin + j.columns), 0, j.columns};
  for (double& x : out.v) x /= l;
  trim(out);
  return out;
}

// Eigenvalues above kFreeMotion of the symmetric 6×6 matrix n, by the cyclic
// Jacobi method.
unsigned free_motions(std::array<std::array<double, 6>, 6> n) {
  for (int sweep = 0; sweep < kJacobiSweeps; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < 6; ++p) {
      for (int q = 0; q < 6; ++q) {
        if (p != q) off += n[p][q] * n[p][q];
      }
    }
    if (off < kJacobiOffDiagonal) break;
    for (int p = 0; p < 6; ++p) {
      for (int q = p + 1; q < 6; ++q) {
        const double apq = n[p][q];
        if (!(std::abs(apq) >= kJacobiSkip)) continue;
        const double tau = (n[q][q] - n[p][p]) / (2.0 * apq);
        const double t = tau == 0.0 ? 1.0 : std::copysign(1.0, tau) / (std::abs(tau) + std::sqrt(tau * tau + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (int r = 0; r < 6; ++r) {
          if (r == p || r == q) continue;
          const double arp = n[r][p];
          const double arq = n[r][q];
          n[r][p] = n[p][r] = c * arp - s * arq;
          n[r][q] = n[q][r] = s * arp + c * arq;
        }
        n[p][p] -= t * apq;
        n[q][q] += t * apq;
        n[p][q] = n[q][p] = 0.0;
      }
    }
  }
  unsigned count = 0;
  for (int i = 0; i < 6; ++i) {
    if (n[i][i] > kFreeMotion) ++count;
  }
  return count;
}

std::string joined(const std::vector<std::string>& labels) {
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += ", ";
    out += labels[i];
  }
  return out;
}

// The status and message of a solution from its other fields.
void describe(MateSolution& out) {
  if (!out.solved) {
    out.status = MateSolveStatus::kFailed;
    out.message = "the mates cannot be satisfied (max error " + base::fixed_number(out.max_residual, 3) +
                  " mm); components keep their positions";
  } else if (!out.conflicting.empty()) {
    out.status = MateSolveStatus::kOverConstrained;
    out.message = "conflicting mates: " + joined(out.conflicting) + " (left out; change or remove them)";
  } else if (!out.redundant.empty()) {
    out.status = MateSolveStatus::kOverConstrained;
    out.message = "redundant mates: " + joined(out.redundant) + " (satisfied, but they over-define the assembly)";
  } else {
    out.status = out.dof > 0 ? MateSolveStatus::kUnderConstrained : MateSolveStatus::kFullyConstrained;
  }
}


void diagnose(const MateProblem& problem, const SearchResult& search, MateSolution& out) {
  const double tol = kSatisfiedResidual * problem.scale;
  const std::vector<std::size_t> free = free_components(problem.components);
  const ActiveMask& mask = search.mask;
  // Free components no active mate names have no rows: all six of their
  // motions stay free, so the basis is built over the named ones only.
  const std::vector<std::size_t> moving = moving_components(problem, mask, DragTerm{});
  const JacobianSet j = residual_jacobian(problem, out.poses, moving, mask, DragTerm{});

  const ResidualSet all = mate_residuals(problem, out.poses, full_mask(problem), DragTerm{});
  out.mate_errors.assign(problem.constraints.size(), MateResidualRecord{});
  for (std::size_t i = 0; i < all.rows.size(); ++i) {
    const double v = std::abs(all.rows[i]);
    double& e = out.mate_errors[static_cast<std::size_t>(all.owners[i])].max_error;
    if (v > e) e = v;
  }

  // The rows of each constraint, found in one pass.
  std::vector<std::vector<std::size_t>> rows_of(problem.constraints.size());
  for (std::size_t i = 0; i < j.base.owners.size(); ++i) {
    const long owner = j.base.owners[i];
    if (owner >= 0 && static_cast<std::size_t>(owner) < rows_of.size()) {
      rows_of[static_cast<std::size_t>(owner)].push_back(i);
    }
  }
  Basis global;
  std::vector<std::size_t> redundant;
  for (std::size_t c = 0; c < problem.constraints.size(); ++c) {
    if (!mask[c]) continue;
    const std::vector<std::size_t>& rows = rows_of[c];
    if (rows.empty()) continue;
    Basis own;
    for (const std::size_t i : rows) {
      if (auto v = unit_row(j, i)) extend_basis(own, std::move(*v));
    }
    bool added = false;
    for (const std::size_t i : rows) {
      if (auto v = unit_row(j, i)) added = extend_basis(global, std::move(*v)) || added;
    }
    if (std::holds_alternative<LimitConstraint>(problem.constraints[c].kind)) continue;
    const bool implied = !own.empty() && !added;
    const bool idle = own.empty() && out.mate_errors[c].max_error <= tol;
    if (implied || idle) {
      redundant.push_back(c);
      out.mate_errors[c].redundant = true;
    }
  }
  for (const std::size_t c : search.conflicting) out.mate_errors[c].conflicting = true;

  const std::size_t variables = 6 * free.size();
  out.dof = variables > global.size() ? static_cast<unsigned>(variables - global.size()) : 0;

  out.component_dof.assign(problem.components.size(), 0);
  for (const std::size_t index : free) out.component_dof[index] = 6;
  // Σ BᵢᵀBᵢ per moving component, over the basis rows that reach its columns
  // (the others add exact zeros), in basis order.
  std::vector<std::array<double, 36>> sums(moving.size(), std::array<double, 36>{});
  for (const SparseRow& b : global) {
    for (std::size_t k = b.lo / 6; 6 * k < b.hi; ++k) {
      for (std::size_t p = 0; p < 6; ++p) {
        for (std::size_t q = 0; q < 6; ++q) sums[k][6 * p + q] += b.v[6 * k + p] * b.v[6 * k + q];
      }
    }
  }
  for (std::size_t k = 0; k < moving.size(); ++k) {
    std::array<std::array<double, 6>, 6> n{};
    for (std::size_t p = 0; p < 6; ++p) {
      for (std::size_t q = 0; q < 6; ++q) n[p][q] = (p == q ? 1.0 : 0.0) - sums[k][6 * p + q];
    }
    out.component_dof[moving[k]] = free_motions(n);
  }

  out.max_residual = 0.0;
  for (const double v : j.base.rows) {
    if (std::abs(v) > out.max_residual) out.max_residual = std::abs(v);
  }
  for (const std::size_t index : free) {
    if (out.component_dof[index] > 0) out.under_constrained.push_back(problem.components[index].id);
  }
  out.redundant = constraint_labels(problem, redundant);
  out.conflicting = constraint_labels(problem, search.conflicting);
  out.solved = search.satisfied;
  describe(out);
}

MateSolution solve_jointly(const MateProblem& problem, const std::optional<DragTarget>& drag) {
  std::vector<Pose> start;
  for (const SolverComponent& c : problem.components) start.push_back(c.pose);
  const ActiveMask full = full_mask(problem);

  SolveOutcome first = first_solve(problem, drag, full);
  SearchResult search{first.satisfied, std::move(first.poses), full, {}, first.iterations};
  if (!search.satisfied) search = search_conflicts(problem, start, std::move(search));

  MateSolution out;
  if (search.satisfied) {
    out.poses = search.poses;
  } else {
    out.poses = start;
    search.mask = full;
  }
  out.iterations = search.iterations;
  diagnose(problem, search, out);
  return out;
}

// Free components tied together by mates, directly or through other free
// components (fixed ones tie nothing): each group with the ascending
// indices of its mates. None when the split does not apply: a mate that
// names no free component or a component out of range, or a drag on a free
// component that no mate names.
std::optional<std::vector<std::vector<std::size_t>>> mate_groups(const MateProblem& problem,
                                                                 const std::optional<DragTarget>& drag) {
  const std::size_t n = problem.components.size();
  base::DisjointSets<> tied(n);
  std::vector<std::size_t> anchor(problem.constraints.size());
  std::vector<bool> named(n, false);
  for (std::size_t c = 0; c < problem.constraints.size(); ++c) {
    std::optional<std::size_t> first;
    for (const std::size_t index : constraint_components(problem.constraints[c])) {
      if (index >= n) return std::nullopt;
      if (problem.components[index].fixed) continue;
      named[index] = true;
      if (!first) {
        first = index;
      } else {
        tied.unite(*first, index);
      }
    }
    if (!first) return std::nullopt;
    anchor[c] = *first;
  }
  if (drag && drag->component < n && !problem.components[drag->component].fixed && !named[drag->component]) {
    return std::nullopt;
  }
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> group_of(n, n);
  for (std::size_t c = 0; c < problem.constraints.size(); ++c) {
    const std::size_t r = tied.find(anchor[c]);
    if (group_of[r] == n) {
      group_of[r] = groups.size();
      groups.emplace_back();
    }
    groups[group_of[r]].push_back(c);
  }
  return groups;
}

// The components the group's mates name, in ascending index.
void members_of(const MateProblem& problem, const std::vector<std::size_t>& constraints,
                std::vector<std::size_t>& members) {
  members.clear();
  for (const std::size_t c : constraints) {
    for (const std::size_t index : constraint_components(problem.constraints[c])) members.push_back(index);
  }
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
}

// The problem of one group: the components its mates name (`members`, as
// members_of gives them) and its mates with their indices renumbered.
MateProblem group_problem(const MateProblem& problem, const std::vector<std::size_t>& constraints,
                          const std::vector<std::size_t>& members) {
  const auto local = [&](std::size_t index) {
    return static_cast<std::size_t>(std::lower_bound(members.begin(), members.end(), index) - members.begin());
  };
  MateProblem out;
  out.scale = problem.scale;
  for (const std::size_t index : members) out.components.push_back(problem.components[index]);
  for (const std::size_t c : constraints) {
    MateConstraint copy = problem.constraints[c];
    std::visit(
        [&](auto& k) {
          k.a = local(k.a);
          k.b = local(k.b);
          if constexpr (requires { k.c; }) k.c = local(k.c);
          if constexpr (requires { k.d; }) k.d = local(k.d);
        },
        copy.kind);
    out.constraints.push_back(std::move(copy));
  }
  return out;
}

}  // namespace

const char* mate_solve_status_name(MateSolveStatus status) {
  static constexpr const char* kNames[] = {"fully_constrained", "under_constrained", "over_constrained", "failed"};
  return kNames[static_cast<int>(status)];
}

// Groups of components that no mate ties together are solved one by one:
// each solve and its normal equations grow with its own group only.
// One group, or a split that does not apply, is solved as a whole; so is
// a problem where some group cannot be satisfied, since a failed solve
// leaves every component where it was. A drag moves only its own group:
// given the last solution, the other groups keep what it found.
MateSolution solve_mates(const MateProblem& problem, const std::optional<DragTarget>& drag,
                         const MateSolution* last) {
  std::optional<std::vector<std::vector<std::size_t>>> groups = mate_groups(problem, drag);
  // A free component that no mate names is dragged as a group of its own.
  bool lone = false;
  if (!groups && drag && last) {
    groups = mate_groups(problem, std::nullopt);
    lone = groups.has_value();
  }
  if (!groups || groups->size() <= 1) return solve_jointly(problem, drag);

  const bool keep_last = drag && last && last->groups.size() == groups->size() &&
                         last->poses.size() == problem.components.size() &&
                         last->component_dof.size() == problem.components.size() &&
                         last->mate_errors.size() == problem.constraints.size() &&
                         std::equal(groups->begin(), groups->end(), last->groups.begin(),
                                    [](const std::vector<std::size_t>& g, const MateGroupOutcome& o) {
                                      return g == o.constraints;
                                    });
  if (lone && !keep_last) return solve_jointly(problem, drag);

  MateSolution out;
  for (const SolverComponent& c : problem.components) out.poses.push_back(c.pose);
  out.solved = true;
  out.mate_errors.assign(problem.constraints.size(), MateResidualRecord{});
  out.component_dof.assign(problem.components.size(), 0);
  for (std::size_t i = 0; i < problem.components.size(); ++i) {
    if (!problem.components[i].fixed) out.component_dof[i] = 6;
  }
  std::vector<std::size_t> redundant;
  std::vector<std::size_t> conflicting;
  std::vector<std::size_t> members;
  std::size_t grouped = 0;
  for (std::size_t g = 0; g < groups->size(); ++g) {
    const std::vector<std::size_t>& constraints = (*groups)[g];
    members_of(problem, constraints, members);
    const auto at = drag ? std::lower_bound(members.begin(), members.end(), drag->component) : members.end();
    const bool dragged = at != members.end() && *at == drag->component;
    MateGroupOutcome record;
    if (keep_last && !dragged) {
      record = last->groups[g];
      for (const std::size_t index : members) {
        if (problem.components[index].fixed) continue;
        out.poses[index] = last->poses[index];
        out.component_dof[index] = last->component_dof[index];
      }
      for (const std::size_t c : constraints) {
        out.mate_errors[c] = last->mate_errors[c];
        if (out.mate_errors[c].redundant) redundant.push_back(c);
      }
    } else {
      const MateProblem sub = group_problem(problem, constraints, members);
      std::optional<DragTarget> sub_drag;
      if (dragged) {
        sub_drag = *drag;
        sub_drag->component = static_cast<std::size_t>(at - members.begin());
      }
      const MateSolution s = solve_jointly(sub, sub_drag);
      if (!s.solved) return solve_jointly(problem, drag);
      out.iterations += s.iterations;
      for (std::size_t k = 0; k < members.size(); ++k) {
        if (problem.components[members[k]].fixed) continue;
        out.poses[members[k]] = s.poses[k];
        out.component_dof[members[k]] = s.component_dof[k];
      }
      for (std::size_t i = 0; i < constraints.size(); ++i) {
        out.mate_errors[constraints[i]] = s.mate_errors[i];
        if (s.mate_errors[i].redundant) redundant.push_back(constraints[i]);
      }
      // In the order the group's search found them.
      for (const std::string& label : s.conflicting) {
        for (std::size_t i = 0; i < constraints.size(); ++i) {
          if (s.mate_errors[i].conflicting && sub.constraints[i].label == label &&
              std::find(record.conflicting.begin(), record.conflicting.end(), constraints[i]) ==
                  record.conflicting.end()) {
            record.conflicting.push_back(constraints[i]);
            break;
          }
        }
      }
      record.constraints = constraints;
      record.dof = s.dof;
      record.max_residual = s.max_residual;
    }
    for (const std::size_t c : record.conflicting) {
      if (std::find(conflicting.begin(), conflicting.end(), c) == conflicting.end()) conflicting.push_back(c);
    }
    out.max_residual = std::max(out.max_residual, record.max_residual);
    std::size_t free_members = 0;
    for (const std::size_t index : members) free_members += problem.components[index].fixed ? 0 : 1;
    out.dof += record.dof;
    grouped += free_members;
    out.groups.push_back(std::move(record));
  }
  if (lone) {
    MateProblem alone;
    alone.scale = problem.scale;
    alone.components = {problem.components[drag->component]};
    DragTarget pulled = *drag;
    pulled.component = 0;
    const MateSolution s = solve_jointly(alone, pulled);
    if (!s.solved) return solve_jointly(problem, drag);
    out.iterations += s.iterations;
    out.poses[drag->component] = s.poses[0];
  }
  std::sort(redundant.begin(), redundant.end());
  // Every free component in no group keeps all six motions.
  out.dof += static_cast<unsigned>(6 * (free_components(problem.components).size() - grouped));
  out.redundant = constraint_labels(problem, redundant);
  out.conflicting = constraint_labels(problem, conflicting);
  for (std::size_t i = 0; i < problem.components.size(); ++i) {
    if (!problem.components[i].fixed && out.component_dof[i] > 0) out.under_constrained.push_back(problem.components[i].id);
  }
  describe(out);
  return out;
}

}  // namespace vantorel::core::assembly::solver
