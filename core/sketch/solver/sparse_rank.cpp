// Notation: J the cluster's Jacobian, rows of unit norm, R rows × m columns.
//
// Well-posed clusters first (no row depends on others, the common case of a
// sketch that solves): then G = J·Jᵀ (R × R, each entry the overlap of two
// rows) is positive definite and its LDLᵀ with a fill-reducing order (AMD)
// has pivots D_i, each the squared remainder of one row against the rows
// before it in that order. Every D_i ≥ kWellPosedGramPivot proves rank R with
// a wide margin over the QR's own test, and N·g = g − Jᵀ·G⁻¹·J·g (applied
// twice, which removes the rounding the first pass leaves in the row space)
// gives the determined unknowns as below. The factor of a ring or chain
// keeps a few entries per row, where the QR's reflectors of a ring fill in
// quadratically. A smaller pivot, a failed factor or too many entries in G
// sends the cluster to the QR, whose judgement then stands alone.
//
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
#include <optional>
#include <random>

#include <Eigen/SparseCholesky>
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

// The fixed-seed standard normal samples g, m × kNullSamples.
Eigen::MatrixXd null_samples(Eigen::Index m) {
  std::mt19937_64 random(kNullSampleSeed);
  std::normal_distribution<double> normal;
  Eigen::MatrixXd g(m, kNullSamples);
  for (Eigen::Index c = 0; c < kNullSamples; ++c)
    for (Eigen::Index v = 0; v < m; ++v) g(v, c) = normal(random);
  return g;
}

// Unknown v is determined when the mean of x_v² over the samples is below
// its free floor.
std::vector<bool> determined_columns(const Eigen::MatrixXd& x) {
  const double free_floor = (1.0 - kDeterminedProjection) * static_cast<double>(kNullSamples);
  std::vector<bool> out(static_cast<std::size_t>(x.rows()));
  for (Eigen::Index v = 0; v < x.rows(); ++v) out[static_cast<std::size_t>(v)] = x.row(v).squaredNorm() < free_floor;
  return out;
}

// The entries of G = J·Jᵀ at most: rows sharing an unknown overlap, so each
// unknown touched by k rows adds at most k² entries.
std::size_t gram_entry_bound(std::span<const RankRow> rows, std::size_t columns) {
  std::vector<std::size_t> touching(columns, 0);
  for (const RankRow& row : rows)
    for (const auto& entry : row) ++touching[entry.first];
  std::size_t bound = 0;
  for (std::size_t k : touching) bound += k * k;
  return bound;
}

// The profile of a cluster whose rows are all independent, from the LDLᵀ of
// G; none when G's pivots do not prove it.
std::optional<RankProfile> well_posed_profile(std::span<const RankRow> rows, std::size_t columns,
                                              const Eigen::SparseMatrix<double>& jt) {
  if (rows.size() > columns || gram_entry_bound(rows, columns) > kGramEntryLimit) return std::nullopt;
  const Eigen::SparseMatrix<double> gram = jt.transpose() * jt;
  Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>> ldlt(gram);
  kernel::cancel_checkpoint();
  if (ldlt.info() != Eigen::Success) return std::nullopt;
  const Eigen::VectorXd pivots = ldlt.vectorD();
  for (Eigen::Index i = 0; i < pivots.size(); ++i)
    if (!(pivots[i] >= kWellPosedGramPivot) || !std::isfinite(pivots[i])) return std::nullopt;
  RankProfile out;
  out.rank = rows.size();
  out.dependent.assign(rows.size(), false);
  Eigen::MatrixXd x = null_samples(jt.rows());
  for (int pass = 0; pass < 2; ++pass) {
    const Eigen::MatrixXd w = ldlt.solve(Eigen::MatrixXd(jt.transpose() * x));
    x -= jt * w;
    kernel::cancel_checkpoint();
  }
  out.determined = determined_columns(x);
  return out;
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
  if (std::optional<RankProfile> quick = well_posed_profile(rows, columns, jt)) return std::move(*quick);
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
  const Eigen::MatrixXd g = null_samples(m);
  kernel::cancel_checkpoint();
  Eigen::MatrixXd w = j1t.transpose() * g;
  if (rank > 0) {
    r11.transpose().triangularView<Eigen::Lower>().solveInPlace(w);
    r11.triangularView<Eigen::Upper>().solveInPlace(w);
  }
  out.determined = determined_columns(g - j1t * w);
  return out;
}

}  // namespace vantorel::core::sketch
