// Notation: J the cluster's Jacobian, rows of unit norm, R rows × m columns.
// The QR of Jᵀ with a fill-reducing column order P (COLAMD) and pivots
// below kIndependenceNorm pushed to the end reads Jᵀ·P = Q·[R11 R12; 0 0],
// R11 of size r × r (r the rank). Positions ≥ r of P are the rows the QR
// found dependent; the columns of P·[−R11⁻¹R12; I] span the left null space
// of J, each vector one dependency among the rows. Q's first r columns Q1
// span the row space; N = I − Q1·Q1ᵀ projects on the null space, and unknown
// v is determined when ‖N·e_v‖² = 1 − (its squared projection on the row
// space) is below 1 − kDeterminedProjection. For x = N·g with g a standard
// normal vector, E[x_v²] = ‖N·e_v‖², so the mean over kNullSamples fixed-
// seed samples measures it: an exact zero for a determined unknown (up to
// rounding), while a free one's chance of coming out 100× below its value is
// about 1e-20. N·g = g − J1ᵀ·w with R11ᵀ·R11·w = J1·g (J1 the rows at the
// first r positions of P): two solves with R11, never Q, whose reflectors
// fill far more than R.
#include "core/sketch/solver/sparse_rank.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include <Eigen/SparseCore>
#include <Eigen/SparseQR>

#include "core/sketch/solver/limits.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::sketch {
namespace {

using SparseQr = Eigen::SparseQR<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>>;

// Samples of the null-space projection; with 16, a free unknown's estimate
// falls below 1% of its true value with probability about 1e-20.
constexpr Eigen::Index kNullSamples = 16;
constexpr std::uint64_t kNullSampleSeed = 0x5eed;

// R11 with its rows in ascending order, rebuilt from R's columns (which need
// not list them in order).
Eigen::SparseMatrix<double> leading_triangle(const SparseQr& qr, Eigen::Index rank) {
  const Eigen::SparseMatrix<double>& r = qr.matrixR();
  std::vector<Eigen::Triplet<double, int>> upper;
  for (Eigen::Index j = 0; j < rank && j < r.outerSize(); ++j)
    for (Eigen::SparseMatrix<double>::InnerIterator it(r, j); it; ++it)
      if (it.row() < rank) upper.emplace_back(static_cast<int>(it.row()), static_cast<int>(j), it.value());
  Eigen::SparseMatrix<double> r11(rank, rank);
  r11.setFromTriplets(upper.begin(), upper.end());
  return r11;
}

// Re-picks the dependent rows from the left null space: reduced from the
// last row up, each vector's last non-zero entry is the latest row of its
// dependency, which a pass in row order finds dependent.
void mark_latest_dependencies(const SparseQr& qr, Eigen::Index rank, Eigen::Index rows,
                              std::vector<bool>& dependent) {
  const Eigen::Index k = rows - rank;
  const auto& perm = qr.colsPermutation().indices();
  // R's columns need not list their rows in order: R11 is rebuilt sorted.
  const Eigen::SparseMatrix<double>& r = qr.matrixR();
  Eigen::MatrixXd coefficients = Eigen::MatrixXd::Zero(rank, k);
  std::vector<Eigen::Triplet<double, int>> upper;
  for (Eigen::Index j = 0; j < rank + k && j < r.outerSize(); ++j) {
    for (Eigen::SparseMatrix<double>::InnerIterator it(r, j); it; ++it) {
      if (it.row() >= rank) continue;
      if (j < rank) upper.emplace_back(static_cast<int>(it.row()), static_cast<int>(j), it.value());
      else coefficients(it.row(), j - rank) += it.value();
    }
  }
  if (rank > 0) {
    Eigen::SparseMatrix<double> r11(rank, rank);
    r11.setFromTriplets(upper.begin(), upper.end());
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

const Eigen::VectorXi& perm_of(const SparseQr& qr) { return qr.colsPermutation().indices(); }


Eigen::SparseMatrix<double> transposed_rows(std::span<const RankRow> rows, std::size_t columns) {
  std::vector<Eigen::Triplet<double, int>> triplets;
  for (std::size_t j = 0; j < rows.size(); ++j)
    for (const auto& [column, value] : rows[j])
      triplets.emplace_back(static_cast<int>(column), static_cast<int>(j), value);
  Eigen::SparseMatrix<double> jt(static_cast<Eigen::Index>(columns), static_cast<Eigen::Index>(rows.size()));
  jt.setFromTriplets(triplets.begin(), triplets.end());
  jt.makeCompressed();
  return jt;
}

}  // namespace

RankProfile sparse_rank_profile(std::span<const RankRow> rows, std::size_t columns) {
  RankProfile out;
  out.dependent.assign(rows.size(), false);
  out.determined.assign(columns, false);
  if (rows.empty() || columns == 0) return out;
  const auto m = static_cast<Eigen::Index>(columns);
  const auto n = static_cast<Eigen::Index>(rows.size());
  const Eigen::SparseMatrix<double> jt = transposed_rows(rows, columns);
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
  // J1ᵀ: the independent rows as columns, in their order along P.
  std::vector<Eigen::Triplet<double, int>> independent;
  for (Eigen::Index i = 0; i < rank; ++i)
    for (const auto& [column, value] : rows[static_cast<std::size_t>(perm_of(qr)[i])])
      independent.emplace_back(static_cast<int>(column), static_cast<int>(i), value);
  Eigen::SparseMatrix<double> j1t(m, rank);
  j1t.setFromTriplets(independent.begin(), independent.end());
  const Eigen::SparseMatrix<double> r11 = leading_triangle(qr, rank);
  std::mt19937_64 random(kNullSampleSeed);
  std::normal_distribution<double> normal;
  Eigen::MatrixXd g(m, kNullSamples);
  for (Eigen::Index c = 0; c < kNullSamples; ++c)
    for (Eigen::Index v = 0; v < m; ++v) g(v, c) = normal(random);
  kernel::cancel_checkpoint();
  Eigen::MatrixXd w = j1t.transpose() * g;
  if (rank > 0) {
    r11.transpose().triangularView<Eigen::Lower>().solveInPlace(w);
    r11.triangularView<Eigen::Upper>().solveInPlace(w);
  }
  const Eigen::MatrixXd x = g - j1t * w;
  const double free_floor = (1.0 - kDeterminedProjection) * static_cast<double>(kNullSamples);
  for (Eigen::Index v = 0; v < m; ++v)
    out.determined[static_cast<std::size_t>(v)] = x.row(v).squaredNorm() < free_floor;
  return out;
}

}  // namespace vantorel::core::sketch
