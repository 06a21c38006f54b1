// Notation: J the cluster's Jacobian, rows of unit norm, R rows × m columns.
//
// First the Gram factor: G = J·Jᵀ (R × R, each entry the overlap of two
// rows) and its LDLᵀ with a fill-reducing order (AMD), whose pivot D_i is the
// squared remainder of one row against the rows before it in that order.
// D_i ≥ kWellPosedGramPivot proves the row independent with a wide margin
// over the QR's own test; |D_i| < kDependentGramPivot (a remainder below
// kIndependenceNorm) proves it dependent, and the row is dropped and G
// refactored without it. With every kept pivot proven, N·g = g − J1ᵀ·G1⁻¹·J1·g
// (J1 the kept rows, applied twice, which removes the rounding the first
// pass leaves in the row space) gives the determined unknowns as below, and
// each dropped row's expansion in the kept rows is one left null vector. The
// factor of a ring or chain keeps a few entries per row, where the QR's
// reflectors of a ring fill in quadratically. A pivot between the two
// bounds, more than kOrderedDependencyLimit dropped rows or too many entries
// in G send the cluster to the QR, whose judgement then stands alone.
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

// Re-picks the dependent rows from a basis of the left null space, each
// vector scaled to a largest entry of at most 1: reduced from the last row
// up, each vector's last non-zero entry is the latest row of its dependency,
// which a pass in row order finds dependent.
void mark_latest_dependencies(std::vector<Eigen::VectorXd> nulls, std::vector<bool>& dependent) {
  for (Eigen::Index p = static_cast<Eigen::Index>(dependent.size()); p-- > 0 && !nulls.empty();) {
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
      const double scale = p > 0 ? u.head(p).cwiseAbs().maxCoeff() : 0.0;
      if (scale > 0.0) u.head(p) /= scale;
    }
  }
}

// The left null space from the QR: the columns of P·[−R11⁻¹R12; I].
std::vector<Eigen::VectorXd> qr_left_null_space(const SparseQr& qr, Eigen::Index rank, Eigen::Index rows) {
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
    const double scale = std::fmax(v.cwiseAbs().maxCoeff(), 1.0);
    nulls.push_back(v / scale);
  }
  return nulls;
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

using GramFactor = Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>>;

// The columns `kept` of Jᵀ, in that order.
Eigen::SparseMatrix<double> kept_columns(const Eigen::SparseMatrix<double>& jt, const std::vector<std::size_t>& kept) {
  std::vector<Eigen::Triplet<double, int>> triplets;
  for (std::size_t c = 0; c < kept.size(); ++c)
    for (Eigen::SparseMatrix<double>::InnerIterator it(jt, static_cast<Eigen::Index>(kept[c])); it; ++it)
      triplets.emplace_back(static_cast<int>(it.row()), static_cast<int>(c), it.value());
  Eigen::SparseMatrix<double> out(jt.rows(), static_cast<Eigen::Index>(kept.size()));
  out.setFromTriplets(triplets.begin(), triplets.end());
  return out;
}

// The first position of the factor order whose pivot does not prove its row
// independent; none when every pivot does. A factor that stopped at a zero
// pivot holds valid pivots only up to it, and that one is found first.
std::optional<Eigen::Index> first_weak_pivot(const GramFactor& factor) {
  const Eigen::VectorXd pivots = factor.vectorD();
  for (Eigen::Index k = 0; k < pivots.size(); ++k)
    if (!(pivots[k] >= kWellPosedGramPivot) || !std::isfinite(pivots[k])) return k;
  return std::nullopt;
}

// The profile from the LDLᵀ of G; none when its pivots do not settle it.
// A pivot that is rounding-sized (below kDependentGramPivot in magnitude)
// marks its row dependent on those before it in the factor order: the row is
// dropped and G refactored without it, up to kOrderedDependencyLimit times.
// The dependencies found are then re-picked in row order as the QR's are.
std::optional<RankProfile> gram_profile(std::span<const RankRow> rows, std::size_t columns,
                                        const Eigen::SparseMatrix<double>& jt) {
  if (rows.empty() || columns == 0) return std::nullopt;
  if (rows.size() > columns + kOrderedDependencyLimit || gram_entry_bound(rows, columns) > kGramEntryLimit)
    return std::nullopt;
  std::vector<std::size_t> kept(rows.size());
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = i;
  std::vector<std::size_t> dropped;
  Eigen::SparseMatrix<double> jk = jt;
  GramFactor factor;
  for (;;) {
    const Eigen::SparseMatrix<double> gram = jk.transpose() * jk;
    factor.compute(gram);
    kernel::cancel_checkpoint();
    const std::optional<Eigen::Index> weak = first_weak_pivot(factor);
    if (!weak) break;
    if (!(std::fabs(factor.vectorD()[*weak]) < kDependentGramPivot) || dropped.size() == kOrderedDependencyLimit)
      return std::nullopt;
    const auto local = static_cast<std::size_t>(factor.permutationPinv().indices()[*weak]);
    dropped.push_back(kept[local]);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(local));
    jk = kept_columns(jt, kept);
  }
  if (factor.info() != Eigen::Success) return std::nullopt;
  RankProfile out;
  out.rank = kept.size();
  out.dependent.assign(rows.size(), false);
  if (!dropped.empty()) {
    // Row d = Σ c_i·(kept row i) with G_kept·c = J_kept·(row d).
    std::vector<Eigen::VectorXd> nulls;
    for (std::size_t d : dropped) {
      const Eigen::VectorXd row = jt.col(static_cast<Eigen::Index>(d));
      const Eigen::VectorXd c = factor.solve(Eigen::VectorXd(jk.transpose() * row));
      Eigen::VectorXd v = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(rows.size()));
      for (std::size_t i = 0; i < kept.size(); ++i) v[static_cast<Eigen::Index>(kept[i])] = -c[static_cast<Eigen::Index>(i)];
      v[static_cast<Eigen::Index>(d)] = 1.0;
      const double scale = std::fmax(v.cwiseAbs().maxCoeff(), 1.0);
      nulls.push_back(v / scale);
    }
    mark_latest_dependencies(std::move(nulls), out.dependent);
  }
  Eigen::MatrixXd x = null_samples(jt.rows());
  for (int pass = 0; pass < 2; ++pass) {
    const Eigen::MatrixXd w = factor.solve(Eigen::MatrixXd(jk.transpose() * x));
    x -= jk * w;
    kernel::cancel_checkpoint();
  }
  out.determined = determined_columns(x);
  return out;
}

}  // namespace

std::optional<RankProfile> gram_rank_profile(std::span<const RankRow> rows, std::size_t columns) {
  return gram_profile(rows, columns, transposed_rows(rows, columns));
}

RankProfile sparse_rank_profile(std::span<const RankRow> rows, std::size_t columns) {
  RankProfile out;
  out.dependent.assign(rows.size(), false);
  out.determined.assign(columns, false);
  if (rows.empty() || columns == 0) return out;
  const auto m = static_cast<Eigen::Index>(columns);
  const auto n = static_cast<Eigen::Index>(rows.size());
  const Eigen::SparseMatrix<double> jt = transposed_rows(rows, columns);
  if (std::optional<RankProfile> quick = gram_profile(rows, columns, jt)) return std::move(*quick);
  SparseQr qr;
  qr.setPivotThreshold(kIndependenceNorm);
  qr.compute(jt);
  kernel::cancel_checkpoint();
  const Eigen::Index rank = qr.rank();
  out.rank = static_cast<std::size_t>(rank);
  if (static_cast<std::size_t>(n - rank) <= kOrderedDependencyLimit) {
    mark_latest_dependencies(qr_left_null_space(qr, rank, n), out.dependent);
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
