// Notation: J the cluster's Jacobian, rows of unit norm, R rows × m columns.
// The QR of Jᵀ with a fill-reducing column order P (COLAMD) and pivots
// below kIndependenceNorm pushed to the end reads Jᵀ·P = Q·[R11 R12; 0 0],
// R11 of size r × r (r the rank). Positions ≥ r of P are the rows the QR
// found dependent; the columns of P·[−R11⁻¹R12; I] span the left null space
// of J, each vector one dependency among the rows. Q's first r columns span
// the row space, so unknown v's squared projection on it is ‖Q1ᵀ·e_v‖².
#include "core/sketch/solver/sparse_rank.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/SparseCore>
#include <Eigen/SparseQR>

#include "core/sketch/solver/limits.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::sketch {
namespace {

using SparseQr = Eigen::SparseQR<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>>;

// Unknowns whose projections are formed together: Qᵀ applied to a dense
// block of this many unit vectors (m × 64 doubles).
constexpr Eigen::Index kProjectionBlock = 64;

// Re-picks the dependent rows from the left null space: reduced from the
// last row up, each vector's last non-zero entry is the latest row of its
// dependency, which a pass in row order finds dependent.
void mark_latest_dependencies(const SparseQr& qr, Eigen::Index rank, Eigen::Index rows,
                              std::vector<bool>& dependent) {
  const Eigen::Index k = rows - rank;
  const auto& perm = qr.colsPermutation().indices();
  const Eigen::SparseMatrix<double> r = qr.matrixR();
  Eigen::MatrixXd coefficients = Eigen::MatrixXd(r.block(0, rank, rank, k));
  if (rank > 0) {
    const Eigen::SparseMatrix<double> r11 = r.topLeftCorner(rank, rank);
    coefficients = r11.triangularView<Eigen::Upper>().solve(coefficients);
  }
  std::vector<Eigen::VectorXd> nulls;
  for (Eigen::Index j = 0; j < k; ++j) {
    Eigen::VectorXd v = Eigen::VectorXd::Zero(rows);
    for (Eigen::Index i = 0; i < rank; ++i) v[perm[i]] = -coefficients(i, j);
    v[perm[rank + j]] = 1.0;
    nulls.push_back(std::move(v) / std::fmax(v.cwiseAbs().maxCoeff(), 1.0));
  }
  for (Eigen::Index p = rows; p-- > 0 && !nulls.empty();) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < nulls.size(); ++i)
      if (std::fabs(nulls[i][p]) > std::fabs(nulls[best][p])) best = i;
    const double pivot = nulls[best][p];
    if (!(std::fabs(pivot) > kIndependenceNorm)) continue;
    dependent[static_cast<std::size_t>(p)] = true;
    Eigen::VectorXd used = std::move(nulls[best]);
    nulls.erase(nulls.begin() + static_cast<std::ptrdiff_t>(best));
    for (Eigen::VectorXd& u : nulls) {
      u.head(p + 1) -= (u[p] / pivot) * used.head(p + 1);
      u[p] = 0.0;
      const double scale = u.head(p).cwiseAbs().maxCoeff();
      if (scale > 0.0) u.head(p) /= scale;
    }
  }
}

}  // namespace

RankProfile sparse_rank_profile(std::span<const RankRow> rows, std::size_t columns) {
  RankProfile out;
  out.dependent.assign(rows.size(), false);
  out.determined.assign(columns, false);
  if (rows.empty() || columns == 0) return out;
  const auto m = static_cast<Eigen::Index>(columns);
  const auto n = static_cast<Eigen::Index>(rows.size());
  std::vector<Eigen::Triplet<double, int>> triplets;
  for (std::size_t j = 0; j < rows.size(); ++j)
    for (const auto& [column, value] : rows[j])
      triplets.emplace_back(static_cast<int>(column), static_cast<int>(j), value);
  Eigen::SparseMatrix<double> jt(m, n);
  jt.setFromTriplets(triplets.begin(), triplets.end());
  jt.makeCompressed();
  SparseQr qr;
  qr.setPivotThreshold(kIndependenceNorm);
  qr.compute(jt);
  kernel::cancel_checkpoint();
  const Eigen::Index rank = qr.rank();
  out.rank = static_cast<std::size_t>(rank);
  if (static_cast<std::size_t>(n - rank) <= kOrderedDependencyLimit) {
    mark_latest_dependencies(qr, rank, n, out.dependent);
  } else {
    const auto& perm = qr.colsPermutation().indices();
    for (Eigen::Index i = rank; i < n; ++i) out.dependent[static_cast<std::size_t>(perm[i])] = true;
  }
  for (Eigen::Index first = 0; first < m; first += kProjectionBlock) {
    kernel::cancel_checkpoint();
    const Eigen::Index width = std::min(kProjectionBlock, m - first);
    Eigen::MatrixXd block = Eigen::MatrixXd::Zero(m, width);
    for (Eigen::Index c = 0; c < width; ++c) block(first + c, c) = 1.0;
    const Eigen::MatrixXd projected = qr.matrixQ().adjoint() * block;
    for (Eigen::Index c = 0; c < width; ++c)
      out.determined[static_cast<std::size_t>(first + c)] =
          projected.col(c).head(rank).squaredNorm() > kDeterminedProjection;
  }
  return out;
}

}  // namespace vantorel::core::sketch
