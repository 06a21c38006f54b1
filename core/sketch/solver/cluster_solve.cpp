#include "core/sketch/solver/cluster_solve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include "base/disjoint_sets.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::sketch {
namespace {

// A Jacobian row: (local column, summed partial), exact zeros skipped.
struct RowEntry {
  std::size_t column;
  double partial;
};

double max_abs_ignoring_nan(std::span<const double> r) {
  double m = 0.0;
  for (double v : r) m = std::fmax(m, std::fabs(v));
  return m;
}

double sum_of_squares(std::span<const double> r) {
  double s = 0.0;
  for (double v : r) s += v * v;
  return s;
}

// Cholesky of the dense m × m matrix `a`, factored in place into its lower
// triangle L, then L·Lᵀ·y = b solved. False when a pivot is not a positive
// finite number or the step is not finite. Row i of L is zero left of row
// i's first non-zero entry of `a` (its envelope `first`), so the sums skip
// only exact-zero terms: a banded matrix (a chain) factors in O(m·band²).
bool cholesky_solve(std::vector<double>& a, std::size_t m, std::vector<std::size_t>& first,
                    const std::vector<double>& b, std::vector<double>& z, std::vector<double>& y) {
  for (std::size_t i = 0; i < m; ++i) {
    std::size_t f = 0;
    while (f < i && a[i * m + f] == 0.0) ++f;
    first[i] = f;
  }
  // Row by row: L[i][j] replaces a[i][j] once read; earlier entries of row i
  // and all of rows j < i already hold L.
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t fi = first[i];
    for (std::size_t j = fi; j < i; ++j) {
      double s = a[i * m + j];
      for (std::size_t k = std::max(fi, first[j]); k < j; ++k) s -= a[i * m + k] * a[j * m + k];
      a[i * m + j] = s / a[j * m + j];
    }
    double d = a[i * m + i];
    for (std::size_t k = fi; k < i; ++k) d -= a[i * m + k] * a[i * m + k];
    if (!(d > 0) || !std::isfinite(d)) return false;
    a[i * m + i] = std::sqrt(d);
  }
  for (std::size_t i = 0; i < m; ++i) {
    double s = b[i];
    for (std::size_t k = first[i]; k < i; ++k) s -= a[i * m + k] * z[k];
    z[i] = s / a[i * m + i];
  }
  for (std::size_t i = m; i-- > 0;) {
    double s = z[i];
    for (std::size_t k = i + 1; k < m; ++k)
      if (first[k] <= i) s -= a[k * m + i] * y[k];
    y[i] = s / a[i * m + i];
  }
  return std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); });
}

// The normal matrix A and gradient g of one iteration, dense (row-major
// m × m) for a small cluster, as sparse triplets for a large one.
struct NormalEquations {
  std::size_t m = 0;
  bool sparse = false;
  std::vector<double> dense;
  std::vector<Eigen::Triplet<double, int>> triplets;
  std::vector<double> g;

  void clear() {
    if (sparse) triplets.clear();
    else std::fill(dense.begin(), dense.end(), 0.0);
    std::fill(g.begin(), g.end(), 0.0);
  }
  void add(std::size_t i, std::size_t j, double v) {
    if (sparse) triplets.emplace_back(static_cast<int>(i), static_cast<int>(j), v);
    else dense[i * m + j] += v;
  }
};

// Damped solves (A + λI)·y = b against one A. The sparse factor's pattern
// (every pair of unknowns that share an equation, plus the diagonal) is the
// same at every iteration, so it is ordered (AMD) and analysed once.
class DampedSolver {
 public:
  explicit DampedSolver(std::size_t m, bool sparse) : m_(m), sparse_(sparse) {
    if (!sparse_) {
      damped_.resize(m * m);
      first_.resize(m);
      z_.resize(m);
    }
  }

  // Takes A from `normal` (the triplets are consumed); returns max diag A.
  double load(NormalEquations& normal) {
    double diag = 0.0;
    if (!sparse_) {
      a_ = &normal.dense;
      for (std::size_t k = 0; k < m_; ++k) diag = std::fmax(diag, normal.dense[k * m_ + k]);
      return diag;
    }
    for (std::size_t k = 0; k < m_; ++k)
      normal.triplets.emplace_back(static_cast<int>(k), static_cast<int>(k), 0.0);
    sparse_a_.resize(static_cast<int>(m_), static_cast<int>(m_));
    sparse_a_.setFromTriplets(normal.triplets.begin(), normal.triplets.end());
    sparse_a_.makeCompressed();
    if (!analysed_) {
      llt_.analyzePattern(sparse_a_);
      analysed_ = true;
    }
    for (std::size_t k = 0; k < m_; ++k) diag = std::fmax(diag, sparse_a_.coeff(int(k), int(k)));
    return diag;
  }

  // False when a pivot is not a positive finite number or the step is not
  // finite, as for the dense factor.
  bool solve(double lambda, const std::vector<double>& b, std::vector<double>& y) {
    if (!sparse_) {
      damped_ = *a_;
      for (std::size_t k = 0; k < m_; ++k) damped_[k * m_ + k] += lambda;
      return cholesky_solve(damped_, m_, first_, b, z_, y);
    }
    damped_sparse_ = sparse_a_;
    damped_sparse_.diagonal().array() += lambda;
    llt_.factorize(damped_sparse_);
    if (llt_.info() != Eigen::Success) return false;
    const Eigen::Map<const Eigen::VectorXd> rhs(b.data(), static_cast<Eigen::Index>(m_));
    Eigen::Map<Eigen::VectorXd> out(y.data(), static_cast<Eigen::Index>(m_));
    out = llt_.solve(rhs);
    return llt_.info() == Eigen::Success &&
           std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); });
  }

 private:
  std::size_t m_;
  bool sparse_;
  const std::vector<double>* a_ = nullptr;
  std::vector<double> damped_, z_;
  std::vector<std::size_t> first_;
  Eigen::SparseMatrix<double> sparse_a_, damped_sparse_;
  Eigen::SimplicialLLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>> llt_;
  bool analysed_ = false;
};

// Fills A and g at `work`. A sparse build keeps an entry for every variable
// input, even one whose partial is exactly zero now, so that the pattern the
// factor was analysed for never changes.
void build_normal_equations(const SketchSystem& system, const Cluster& cluster,
                            std::span<const double> work, std::span<const double> w,
                            std::span<const double> r, std::span<const std::size_t> local_column,
                            NormalEquations& normal, std::vector<RowEntry>& row) {
  normal.clear();
  for (std::size_t e = 0; e < cluster.equations.size(); ++e) {
    const Equation& eq = system.equations[cluster.equations[e]];
    const Dual d = evaluate_equation(eq, work);
    row.clear();
    for (std::size_t i = 0; i < eq.inputs.size(); ++i) {
      const EquationInput& in = eq.inputs[i];
      if (!in.is_variable || (!normal.sparse && d.partial(i) == 0.0)) continue;
      const std::size_t c = local_column[in.index];
      auto it = std::find_if(row.begin(), row.end(), [c](const RowEntry& x) { return x.column == c; });
      if (it == row.end()) row.push_back({c, d.partial(i)});
      else it->partial += d.partial(i);
    }
    for (const RowEntry& x : row) {
      normal.g[x.column] += r[e] * x.partial * w[x.column];
      for (const RowEntry& x2 : row) {
        // The sparse factor reads the lower triangle only.
        if (normal.sparse && x2.column > x.column) continue;
        normal.add(x.column, x2.column, x.partial * w[x.column] * x2.partial * w[x2.column]);
      }
    }
  }
}

// Solves one cluster in place on `work`; returns the iterations used.
std::size_t solve_cluster(const SketchSystem& system, const Cluster& cluster,
                          std::vector<double>& work, std::span<const double> weights,
                          std::span<const std::size_t> local_column, double tolerance) {
  const std::size_t m = cluster.unknowns.size();
  std::vector<double> w(m);
  for (std::size_t k = 0; k < m; ++k) w[k] = weights[cluster.unknowns[k]];
  std::vector<double> r = cluster_residuals(system, cluster.equations, work);
  double s = sum_of_squares(r);
  std::optional<double> lambda;
  std::size_t count = 0;
  NormalEquations normal;
  normal.m = m;
  normal.sparse = m > kDenseClusterUnknowns;
  if (!normal.sparse) normal.dense.resize(m * m);
  normal.g.resize(m);
  DampedSolver solver(m, normal.sparse);
  std::vector<double> b(m), y(m), saved(m);
  std::vector<RowEntry> row;
  row.reserve(kMaxEquationInputs);
  while (count < static_cast<std::size_t>(kIterationCap)) {
    if (max_abs_ignoring_nan(r) <= tolerance || !std::isfinite(s)) break;
    kernel::cancel_checkpoint();
    build_normal_equations(system, cluster, work, w, r, local_column, normal, row);
    ++count;
    const double dmax = std::fmax(solver.load(normal), kDiagonalFloor);
    const double lambda_min = dmax * kDampingFloor;
    const double lambda_max = dmax * kDampingCeiling;
    lambda = lambda ? std::fmax(*lambda, lambda_min) : dmax * kInitialDamping;
    for (std::size_t k = 0; k < m; ++k) b[k] = -normal.g[k];
    bool accepted = false;
    bool stalled = false;
    for (int attempt = 0; attempt < kAttemptCap; ++attempt) {
      if (solver.solve(*lambda, b, y)) {
        // The trial point, in place: only the cluster's unknowns change.
        for (std::size_t k = 0; k < m; ++k) {
          saved[k] = work[cluster.unknowns[k]];
          work[cluster.unknowns[k]] = saved[k] + w[k] * y[k];
        }
        std::vector<double> rt = cluster_residuals(system, cluster.equations, work);
        const double st = sum_of_squares(rt);
        if (!(std::isfinite(st) && st < s)) {
          for (std::size_t k = 0; k < m; ++k) work[cluster.unknowns[k]] = saved[k];
        } else {
          r = std::move(rt);
          s = st;
          lambda = std::fmax(kDampingDecrease * *lambda, lambda_min);
          accepted = true;
          break;
        }
      }
      *lambda *= kDampingIncrease;
      if (*lambda > lambda_max) {
        stalled = true;
        break;
      }
    }
    if (!accepted || stalled) break;
  }
  return count;
}

}  // namespace

std::vector<Cluster> find_clusters(const SketchSystem& system, const std::vector<bool>& active_groups) {
  const std::size_t n = system.geometry_variable_count;
  base::DisjointSets<> uf(n);
  std::vector<bool> used(n, false);
  for (const Equation& eq : system.equations) {
    if (!active_groups[eq.group]) continue;
    std::optional<std::size_t> anchor;
    for (std::size_t i = 0; i < eq.inputs.size(); ++i) {
      const EquationInput in = eq.inputs[i];
      if (!in.is_variable) continue;
      used[in.index] = true;
      if (anchor) uf.unite(*anchor, in.index);
      else anchor = in.index;
    }
  }
  std::vector<Cluster> clusters;
  std::vector<std::size_t> cluster_of_root(n, std::numeric_limits<std::size_t>::max());
  for (std::size_t v = 0; v < n; ++v) {
    if (!used[v]) continue;
    const std::size_t root = uf.find(v);
    if (cluster_of_root[root] == std::numeric_limits<std::size_t>::max()) {
      cluster_of_root[root] = clusters.size();
      clusters.emplace_back();
    }
    clusters[cluster_of_root[root]].unknowns.push_back(v);
  }
  std::vector<std::size_t> constant_only;
  for (std::size_t e = 0; e < system.equations.size(); ++e) {
    const Equation& eq = system.equations[e];
    if (!active_groups[eq.group]) continue;
    std::size_t first = 0;
    while (first < eq.inputs.size() && !eq.inputs[first].is_variable) ++first;
    if (first == eq.inputs.size()) constant_only.push_back(e);
    else clusters[cluster_of_root[uf.find(eq.inputs[first].index)]].equations.push_back(e);
  }
  if (!constant_only.empty()) clusters.push_back(Cluster{{}, std::move(constant_only)});
  return clusters;
}

std::vector<double> cluster_residuals(const SketchSystem& system,
                                      std::span<const std::size_t> equations,
                                      std::span<const double> values) {
  std::vector<double> r;
  r.reserve(equations.size());
  for (std::size_t e : equations) r.push_back(evaluate_equation(system.equations[e], values).value());
  return r;
}

ClusterSolveResult solve_clusters(const SketchSystem& system, std::span<const double> values,
                                  std::span<const double> weights,
                                  const std::vector<bool>& active_groups) {
  ClusterSolveResult result;
  result.values.assign(values.begin(), values.end());
  const double tolerance = solve_tolerance(system);
  const std::vector<Cluster> clusters = find_clusters(system, active_groups);
  std::vector<std::size_t> local_column(system.geometry_variable_count, 0);
  for (const Cluster& cluster : clusters) {
    if (cluster.unknowns.empty()) continue;
    for (std::size_t k = 0; k < cluster.unknowns.size(); ++k) local_column[cluster.unknowns[k]] = k;
    const std::size_t used =
        solve_cluster(system, cluster, result.values, weights, local_column, tolerance);
    result.iterations = std::max(result.iterations, used);
  }
  result.converged = true;
  for (const Equation& eq : system.equations) {
    if (!active_groups[eq.group]) continue;
    const double r = evaluate_equation(eq, result.values).value();
    if (std::isnan(r) || std::fabs(r) > tolerance) {
      result.converged = false;
      break;
    }
  }
  return result;
}

}  // namespace vantorel::core::sketch
