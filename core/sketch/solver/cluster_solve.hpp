#pragma once
// The numerical core: the active equations split into clusters that share no
// variable, each solved by damped Gauss–Newton (Levenberg–Marquardt) on the
// weight-scaled Jacobian.
//
// Notation, per cluster of m unknowns: J the Jacobian (one row per equation,
// exact partials from duals), W the diagonal of the unknowns' weights,
// A = (JW)ᵀ(JW) the normal matrix, g = (JW)ᵀr the gradient, λ the damping.
// A step solves (A + λI)·y = −g by Cholesky (dense up to
// kDenseClusterUnknowns, else sparse with a fill-reducing order) and moves
// unknown k by w_k·y_k;
// it is accepted only if the sum of squares S = Σr² strictly decreases.
// A small weight therefore makes an unknown stiff: the damping penalises a
// change dx_k as (dx_k / w_k)².
#include <cstddef>
#include <span>
#include <vector>

#include "core/sketch/solver/system.hpp"

namespace vantorel::core::sketch {

struct Cluster {
  std::vector<std::size_t> unknowns;   // geometry variables, ascending
  std::vector<std::size_t> equations;  // system equations, ascending
};

struct ClusterSolveResult {
  std::vector<double> values;
  std::size_t iterations = 0;  // the most any one cluster used
  bool converged = false;
};

// Clusters ordered by their smallest unknown; equations without a variable
// input form one last cluster without unknowns.
std::vector<Cluster> find_clusters(const SketchSystem& system, const std::vector<bool>& active_groups);

std::vector<double> cluster_residuals(const SketchSystem& system,
                                      std::span<const std::size_t> equations,
                                      std::span<const double> values);

ClusterSolveResult solve_clusters(const SketchSystem& system, std::span<const double> values,
                                  std::span<const double> weights,
                                  const std::vector<bool>& active_groups);

// t = scale × 1e-9.
inline double solve_tolerance(const SketchSystem& system) { return system.scale * kToleranceFactor; }

}  // namespace vantorel::core::sketch
