// Constraint diagnosis of a solved system.
//
// Rows are the active equations' Jacobian rows at the solved values. The
// rank is found per cluster by classical Gram–Schmidt with one
// re-orthogonalisation: a row whose remainder after projecting out the basis
// so far is tiny is dependent (it adds nothing); otherwise its normalised
// remainder joins the cluster's orthonormal basis. A variable is determined
// when its unit vector lies in the row space (squared projection near 1).
// Basis vectors and the row being reduced carry their non-zero range
// [lo, hi): a basis vector whose range misses the row's contributes an exact
// zero and is skipped. Clusters beyond kDenseDiagnosisUnknowns are judged
// by the sparse factors of sparse_rank.hpp instead, whose basis is never
// formed; those beyond kGramDiagnosisUnknowns try its Gram factor first and
// take this pass only when the factor leaves the rank open.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "base/number_text.hpp"
#include "core/sketch/solver/cluster_solve.hpp"
#include "core/sketch/solver/sketch_solver.hpp"
#include "core/sketch/solver/sparse_rank.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::sketch {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Row {
  double residual = 0.0;
  std::size_t group = 0;
  std::size_t owner = kNone;
  bool dependent = false;
};

struct BasisVector {
  std::vector<double> v;
  std::size_t lo = 0;
  std::size_t hi = 0;
};

// A cluster judged once all its rows are known: its unit rows, their
// indices among all rows, and the factors' verdict. Kept only for such
// clusters: a drawing of many small shapes has as many clusters as shapes.
struct LaterCluster {
  std::vector<RankRow> rows;
  std::vector<std::size_t> row_index;
  std::optional<RankProfile> profile;
};

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  return out;
}

void add_unique(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// Reduces v (non-zero in [lo, hi)) against the basis; true when the
// remainder is independent, then normalised and appended.
bool reduce_and_append(std::vector<BasisVector>& basis, std::vector<double> v, std::size_t lo,
                       std::size_t hi) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const BasisVector& b : basis) {
      if (b.hi <= lo || hi <= b.lo) continue;  // disjoint: d is an exact zero
      double d = 0.0;
      for (std::size_t i = std::max(lo, b.lo); i < std::min(hi, b.hi); ++i) d += v[i] * b.v[i];
      for (std::size_t i = b.lo; i < b.hi; ++i) v[i] -= d * b.v[i];
      lo = std::min(lo, b.lo);
      hi = std::max(hi, b.hi);
    }
  }
  double nu2 = 0.0;
  for (std::size_t i = lo; i < hi; ++i) nu2 += v[i] * v[i];
  const double nu = std::sqrt(nu2);
  if (!(nu > kIndependenceNorm)) return false;
  for (std::size_t i = lo; i < hi; ++i) v[i] /= nu;
  // Trim exact zeros at both ends so later ranges stay tight.
  while (lo < hi && v[lo] == 0.0) ++lo;
  while (hi > lo && v[hi - 1] == 0.0) --hi;
  basis.push_back(BasisVector{std::move(v), lo, hi});
  return true;
}

}  // namespace

void SketchSolver::diagnose(const SketchSystem& system, std::span<const double> solved,
                            const std::vector<bool>& active_groups, std::span<const double> working,
                            std::span<const double> weights, SketchSolveResult& result) {
  const double t = solve_tolerance(system);
  // 1. Clusters and local columns.
  const std::vector<Cluster> clusters = find_clusters(system, active_groups);
  std::vector<std::size_t> cluster_of(system.geometry_variable_count, kNone);
  std::vector<std::size_t> column(system.geometry_variable_count, 0);
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    for (std::size_t k = 0; k < clusters[c].unknowns.size(); ++k) {
      cluster_of[clusters[c].unknowns[k]] = c;
      column[clusters[c].unknowns[k]] = k;
    }
  }
  // 2. Rows, each judged (4) as soon as it is known: their entries are
  // needed by the rank alone, so only one row's are held at a time. Mid-sized
  // and large clusters are judged after all their rows are known: by the
  // Gram factor first, then by the dense pass (mid-sized) or the QR (large)
  // when it declines.
  auto judged_sparsely = [&](std::size_t cluster) {
    return clusters[cluster].unknowns.size() > kDenseDiagnosisUnknowns;
  };
  auto judged_later = [&](std::size_t cluster) {
    return clusters[cluster].unknowns.size() > kGramDiagnosisUnknowns;
  };
  std::vector<std::vector<BasisVector>> basis(clusters.size());
  std::map<std::size_t, LaterCluster> later;
  for (std::size_t c = 0; c < clusters.size(); ++c)
    if (judged_later(c)) later.emplace(c, LaterCluster{});
  std::size_t rank = 0;
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(std::count_if(
      system.equations.begin(), system.equations.end(), [&](const Equation& eq) { return active_groups[eq.group]; })));
  std::vector<std::pair<std::size_t, double>> entries;  // (local column, summed partial) of the row
  for (const Equation& eq : system.equations) {
    if (!active_groups[eq.group]) continue;
    const Dual d = evaluate_equation(eq, solved);
    Row r;
    r.residual = d.value();
    r.group = eq.group;
    entries.clear();
    for (std::size_t i = 0; i < eq.inputs.size(); ++i) {
      const EquationInput& in = eq.inputs[i];
      if (!in.is_variable) continue;
      r.owner = cluster_of[in.index];
      const std::size_t c = column[in.index];
      auto it = std::find_if(entries.begin(), entries.end(), [c](const auto& e) { return e.first == c; });
      if (it == entries.end()) entries.emplace_back(c, d.partial(i));
      else it->second += d.partial(i);
    }
    const std::size_t i = rows.size();
    rows.push_back(r);
    if (i % 256 == 0) kernel::cancel_checkpoint();
    double norm2 = 0.0;
    for (const auto& e : entries) norm2 += e.second * e.second;
    const double norm = std::sqrt(norm2);
    if (!(norm >= kZeroRowNorm) || r.owner == kNone) {
      rows[i].dependent = true;
      continue;
    }
    if (judged_later(r.owner)) {
      RankRow unit;
      for (const auto& e : entries) unit.emplace_back(e.first, e.second / norm);
      LaterCluster& held = later.at(r.owner);
      held.rows.push_back(std::move(unit));
      held.row_index.push_back(i);
      continue;
    }
    const std::size_t m = clusters[r.owner].unknowns.size();
    std::vector<double> v(m, 0.0);
    std::size_t lo = m;
    std::size_t hi = 0;
    for (const auto& e : entries) {
      v[e.first] += e.second / norm;
      lo = std::min(lo, e.first);
      hi = std::max(hi, e.first + 1);
    }
    if (reduce_and_append(basis[r.owner], std::move(v), lo, hi)) ++rank;
    else rows[i].dependent = true;
  }
  // 3. Solved and the largest residual.
  result.solved = true;
  result.max_residual = 0.0;
  for (const Row& r : rows) {
    if (std::isnan(r.residual) || std::fabs(r.residual) > t) result.solved = false;
    result.max_residual = std::fmax(result.max_residual, std::fabs(r.residual));
  }
  for (auto& [c, held] : later) {
    const std::size_t m = clusters[c].unknowns.size();
    if (judged_sparsely(c)) held.profile = sparse_rank_profile(held.rows, m);
    else held.profile = gram_rank_profile(held.rows, m);
    if (held.profile) {
      rank += held.profile->rank;
      for (std::size_t k = 0; k < held.row_index.size(); ++k)
        if (held.profile->dependent[k]) rows[held.row_index[k]].dependent = true;
      continue;
    }
    // The dense pass over the same unit rows in their order.
    for (std::size_t k = 0; k < held.rows.size(); ++k) {
      if (k % 256 == 0) kernel::cancel_checkpoint();
      std::vector<double> v(m, 0.0);
      std::size_t lo = m;
      std::size_t hi = 0;
      for (const auto& [col, value] : held.rows[k]) {
        v[col] += value;
        lo = std::min(lo, col);
        hi = std::max(hi, col + 1);
      }
      if (reduce_and_append(basis[c], std::move(v), lo, hi)) ++rank;
      else rows[held.row_index[k]].dependent = true;
    }
  }
  // 5, 6. Determined variables and the entities that can still move.
  std::vector<bool> determined(system.geometry_variable_count, false);
  for (std::size_t var = 0; var < system.geometry_variable_count; ++var) {
    if (cluster_of[var] == kNone) continue;
    const std::size_t c = column[var];
    if (const auto held = later.find(cluster_of[var]); held != later.end() && held->second.profile) {
      determined[var] = held->second.profile->determined[c];
      continue;
    }
    double s = 0.0;
    for (const BasisVector& b : basis[cluster_of[var]])
      if (c >= b.lo && c < b.hi) s += b.v[c] * b.v[c];
    determined[var] = s > kDeterminedProjection;
  }
  // Counted first: the names of a drawing's free entities are as many as
  // its entities.
  std::vector<bool> moves(system.entity_vars.size(), false);
  std::size_t moving = 0;
  for (std::size_t k = 0; k < system.entity_vars.size(); ++k) {
    for (std::size_t v : entity_variable_listing(system.entity_vars[k])) {
      if (!determined[v]) {
        moves[k] = true;
        ++moving;
        break;
      }
    }
  }
  result.under_constrained.clear();
  result.under_constrained.reserve(moving);
  for (std::size_t k = 0; k < system.entity_vars.size(); ++k)
    if (moves[k]) result.under_constrained.push_back(system_entity_id(system, k));
  // 7, 8. Degrees of freedom and redundant relations.
  result.dof = system.geometry_variable_count - rank;
  result.redundant.clear();
  for (const Row& r : rows) {
    if (r.dependent && !system.groups[r.group].auxiliary)
      add_unique(result.redundant, system.groups[r.group].name);
  }
  result.conflicting.clear();
  result.message.reset();
  // 9. A solved sketch.
  if (result.solved) {
    result.status = result.dof == 0 ? SketchSolveStatus::kFullyConstrained
                                    : SketchSolveStatus::kUnderConstrained;
    if (!result.redundant.empty()) {
      result.status = SketchSolveStatus::kOverConstrained;
      result.message = "redundant constraints: " + joined(result.redundant) +
                       " (satisfied, but they over-define the sketch)";
    }
    return;
  }
  // 10. Isolate the conflict: re-solve without one candidate at a time.
  std::vector<std::size_t> candidates;
  for (std::size_t i = rows.size(); i-- > 0;) {
    const Row& r = rows[i];
    if (system.groups[r.group].auxiliary) continue;
    if (std::find(candidates.begin(), candidates.end(), r.group) != candidates.end()) continue;
    if (r.dependent || std::fabs(r.residual) > t) candidates.push_back(r.group);
  }
  for (std::size_t i = 0; i < candidates.size() && i < kConflictTrialLimit; ++i) {
    std::vector<bool> mask = active_groups;
    mask[candidates[i]] = false;
    if (solve_clusters(system, working, weights, mask).converged)
      result.conflicting.push_back(system.groups[candidates[i]].name);
  }
  if (!result.conflicting.empty()) {
    std::reverse(result.conflicting.begin(), result.conflicting.end());
  } else {
    for (const Row& r : rows) {
      if (std::fabs(r.residual) > t && !system.groups[r.group].auxiliary)
        add_unique(result.conflicting, system.groups[r.group].name);
    }
  }
  std::erase_if(result.redundant, [&](const std::string& name) {
    return std::find(result.conflicting.begin(), result.conflicting.end(), name) !=
           result.conflicting.end();
  });
  if (!result.conflicting.empty()) {
    result.status = SketchSolveStatus::kOverConstrained;
    result.message = "conflicting constraints: " + joined(result.conflicting) +
                     "; remove or change one of them";
  } else {
    result.status = SketchSolveStatus::kFailed;
    result.message = "the sketch constraints cannot be satisfied (max residual " +
                     base::fixed_number(result.max_residual, 3) + " mm)";
  }
}

}  // namespace vantorel::core::sketch
