#include "core/sketch/solver/cluster_solve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vantorel::core::sketch {
namespace {

struct UnionFind {
  std::vector<std::size_t> parent;
  explicit UnionFind(std::size_t n) : parent(n) {
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  }
  std::size_t find(std::size_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  void unite(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a < b) parent[b] = a;
    else parent[a] = b;
  }
};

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
  std::vector<double> a(m * m), damped(m * m), g(m), b(m), y(m), z(m), saved(m);
  std::vector<std::size_t> first(m);
  std::vector<RowEntry> row;
  row.reserve(kMaxEquationInputs);
  while (count < static_cast<std::size_t>(kIterationCap)) {
    if (max_abs_ignoring_nan(r) <= tolerance || !std::isfinite(s)) break;
    std::fill(a.begin(), a.end(), 0.0);
    std::fill(g.begin(), g.end(), 0.0);
    for (std::size_t e = 0; e < cluster.equations.size(); ++e) {
      const Equation& eq = system.equations[cluster.equations[e]];
      const Dual d = evaluate_equation(eq, work);
      row.clear();
      for (std::size_t i = 0; i < eq.inputs.size(); ++i) {
        const EquationInput& in = eq.inputs[i];
        if (!in.is_variable || d.partial(i) == 0.0) continue;
        const std::size_t c = local_column[in.index];
        auto it = std::find_if(row.begin(), row.end(), [c](const RowEntry& x) { return x.column == c; });
        if (it == row.end()) row.push_back({c, d.partial(i)});
        else it->partial += d.partial(i);
      }
      for (const RowEntry& x : row) {
        g[x.column] += r[e] * x.partial * w[x.column];
        for (const RowEntry& x2 : row)
          a[x.column * m + x2.column] += x.partial * w[x.column] * x2.partial * w[x2.column];
      }
    }
    ++count;
    double diag = 0.0;
    for (std::size_t k = 0; k < m; ++k) diag = std::fmax(diag, a[k * m + k]);
    const double dmax = std::fmax(diag, kDiagonalFloor);
    const double lambda_min = dmax * kDampingFloor;
    const double lambda_max = dmax * kDampingCeiling;
    lambda = lambda ? std::fmax(*lambda, lambda_min) : dmax * kInitialDamping;
    bool accepted = false;
    bool stalled = false;
    for (int attempt = 0; attempt < kAttemptCap; ++attempt) {
      damped = a;
      for (std::size_t k = 0; k < m; ++k) {
        damped[k * m + k] += *lambda;
        b[k] = -g[k];
      }
      if (cholesky_solve(damped, m, first, b, z, y)) {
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
          lambda = std::fmax(0.2 * *lambda, lambda_min);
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
  UnionFind uf(n);
  std::vector<bool> used(n, false);
  for (const Equation& eq : system.equations) {
    if (!active_groups[eq.group]) continue;
    std::optional<std::size_t> anchor;
    for (const EquationInput& in : eq.inputs.view()) {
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
    const auto inputs = eq.inputs.view();
    const auto first = std::find_if(inputs.begin(), inputs.end(),
                                    [](const EquationInput& in) { return in.is_variable; });
    if (first == inputs.end()) constant_only.push_back(e);
    else clusters[cluster_of_root[uf.find(first->index)]].equations.push_back(e);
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
