/*
 * Turns derivatives of homogeneous curves and surfaces into derivatives of the Euclidean point by
 * solving the product rule A = w·E for the highest derivative of E. Lower Euclidean derivatives
 * must therefore be computed first, and the loops run in that order. Low orders use closed
 * formulas, and small tables live on the stack. The NURBS entry point fills a table of homogeneous
 * derivatives and passes it to the surface rule, which hands pure u or pure v derivatives to the
 * curve rule.
 */
#include "kernel/geometry/rational_derivatives.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "base/checked.hpp"
#include "base/panic.hpp"

namespace vantorel::kernel::geometry {
namespace {

// Orders that the rational curve rule handles in a stack buffer.
constexpr std::size_t kStackCurveEntries = 32;
// Side of the stack tables of the surface rule.
constexpr std::size_t kStackTableSide = 8;

// binom(k, i + 1) from binom(k, i); the division is exact at every step.
constexpr std::uint64_t next_binomial(std::uint64_t b, std::size_t k, std::size_t i) {
  // Multiplying before dividing keeps the division exact: from binom(4, 1) = 4 comes 4 · 3 / 2 =
  // 6. At i = k the result is 0, which the surface loops compute once at their end and do not use.
  return b * (k - i) / (i + 1);
}

// A (rows × columns) table of Euclidean values, on the stack when it fits the
// 8 × 8 buffer and on the heap otherwise.
class ScratchTable {
 public:
  ScratchTable(std::size_t rows, std::size_t columns, bool on_stack)
      : columns_(columns), on_stack_(on_stack) {
    if (!on_stack_) heap_.assign(rows * columns, Vector3::zero());
  }
  Vector3& at(std::size_t i, std::size_t j) {
    // The stack layout has a fixed stride of 8 whatever the column count, so a stack table must
    // have at most 8 rows and 8 columns.
    return on_stack_ ? stack_[i * kStackTableSide + j] : heap_[i * columns_ + j];
  }

 private:
  std::size_t columns_;
  bool on_stack_;
  std::array<Vector3, kStackTableSide * kStackTableSide> stack_{};
  std::vector<Vector3> heap_;
};

const Vector4& homogeneous_at(std::span<const std::span<const Vector4>> rows, std::size_t i,
                              std::size_t j) {
  const std::span<const Vector4>& row = base::checked_at(rows, i);
  return base::checked_at(row, j);
}

}  // namespace

// Writes the Euclidean derivatives of orders 0 to ders.size() − 1 into evals; entries beyond that
// are left untouched, so a larger buffer may be passed.
template <HomogeneousVector V>
void rational_derivatives_into(std::span<const V> ders, std::span<EuclideanVector<V>> evals) {
  using E = EuclideanVector<V>;
  if (evals.size() < ders.size()) base::panic("evals must be no shorter than ders.");
  if (ders.empty()) return;
  const double w0 = weight(ders[0]);
  for (std::size_t k = 0; k < ders.size(); ++k) {
    E sum = E::zero();
    std::uint64_t binomial = 1;
    for (std::size_t i = 0; i < k; ++i) {
      // Reads evals of lower order, written by earlier passes. The missing term i = k is the
      // unknown, whose factor is w0.
      sum += evals[i] * (static_cast<double>(binomial) * weight(ders[k - i]));
      binomial = next_binomial(binomial, k, i);
    }
    // One coordinate with derivatives 6, 4 and weights 2, 1 gives 6 / 2 = 3 and then (4 − 3 · 1) /
    // 2 = 0.5.
    evals[k] = (ders[k].truncate() - sum) / w0;
  }
}

// Returns only the highest derivative, whose order is the number of entries less one.
template <HomogeneousVector V>
EuclideanVector<V> rational_derivative(std::span<const V> ders) {
  using E = EuclideanVector<V>;
  if (ders.empty()) base::panic("rational_derivative needs at least the homogeneous point");
  const std::size_t order = ders.size() - 1;
  const double w0 = weight(ders[0]);
  switch (order) {
    case 0:
      return ders[0].truncate() / w0;
    case 1: {
      const double w1 = weight(ders[1]);
      return (ders[1].truncate() * w0 - ders[0].truncate() * w1) / (w0 * w0);
    }
    case 2: {
      const double w1 = weight(ders[1]);
      const double w2 = weight(ders[2]);
      const double w0_2 = w0 * w0;
      // This is the recurrence written out. Derivatives 6, 4, 5 with weights 2, 1, 0 give 2.5 − 2
      // + 1.5 = 2, as does (5 − 2 · 0.5 · 1) / 2.
      return ders[2].truncate() / w0 - ders[1].truncate() * (2.0 * w1 / w0_2) +
             ders[0].truncate() * (2.0 * w1 * w1 / (w0_2 * w0) - w2 / w0_2);
    }
    default:
      break;
  }
  if (ders.size() < kStackCurveEntries) {
    std::array<E, kStackCurveEntries> evals{};
    rational_derivatives_into<V>(ders, std::span<E>(evals.data(), evals.size()));
    return evals[order];
  }
  std::vector<E> evals(ders.size(), E::zero());
  rational_derivatives_into<V>(ders, std::span<E>(evals));
  return evals[order];
}

// rows[i][j] holds the derivative of order i in u and j in v. The number of rows and the length of
// the first row set the order returned. An empty table gives zero, whereas the curve rule panics
// on empty input.
Vector3 rational_surface_derivative(std::span<const std::span<const Vector4>> rows) {
  if (rows.empty() || rows[0].empty()) return Vector3::zero();
  const std::size_t m = rows.size() - 1;
  const std::size_t n = rows[0].size() - 1;
  auto a = [&](std::size_t i, std::size_t j) -> const Vector4& {
    return homogeneous_at(rows, i, j);
  };
  const double w = a(0, 0).w;

  // Shortcuts; each gives what the general rule gives.
  if (m == 0 && n == 0) return a(0, 0).truncate() / w;
  if (m == 1 && n == 0) {
    return (a(1, 0).truncate() * w - a(0, 0).truncate() * a(1, 0).w) / (w * w);
  }
  if (m == 1 && n == 1) {
    const double w2 = w * w;
    const double wu = a(1, 0).w, wv = a(0, 1).w;
    return a(1, 1).truncate() / w - a(1, 0).truncate() * (wv / w2) -
           a(0, 1).truncate() * (wu / w2) +
           a(0, 0).truncate() * (2.0 * wu * wv / (w2 * w) - a(1, 1).w / w2);
  }
  // With no u derivative the first row alone is a curve in v.
  if (m == 0) return rational_derivative<Vector4>(rows[0].first(n + 1));
  if (n == 0) {
    if (m < kStackCurveEntries) {
      std::array<Vector4, kStackCurveEntries> column{};
      // The entries of a column lie in separate rows, so they are copied together to form the
      // contiguous span the curve rule takes.
      for (std::size_t i = 0; i <= m; ++i) column[i] = a(i, 0);
      return rational_derivative<Vector4>(std::span<const Vector4>(column.data(), m + 1));
    }
    std::vector<Vector4> column(m + 1);
    for (std::size_t i = 0; i <= m; ++i) column[i] = a(i, 0);
    return rational_derivative<Vector4>(std::span<const Vector4>(column));
  }

  // General rule. The stack table is used only when the whole table fits it;
  // a tall table with few columns goes to the heap instead of past the end.
  const bool on_stack = n + 1 < kStackTableSide && m + 1 <= kStackTableSide;
  ScratchTable s(m + 1, n + 1, on_stack);
  for (std::size_t k = 0; k <= m; ++k) {
    for (std::size_t l = 0; l <= n; ++l) {
      Vector3 sum = Vector3::zero();
      std::uint64_t binomial_k = 1;
      for (std::size_t i = 0; i <= k; ++i) {
        std::uint64_t binomial_l = 1;
        for (std::size_t j = 0; j <= l; ++j) {
          // The skipped term is the entry being solved for. The others have i ≤ k and j ≤ l, and
          // the row by row order has already filled them. For k = l = 1 they are (0, 0), (0, 1)
          // and (1, 0).
          if (i != k || j != l) {
            const double c = static_cast<double>(binomial_k) * static_cast<double>(binomial_l) *
                             a(k - i, l - j).w;
            sum += s.at(i, j) * c;
          }
          binomial_l = next_binomial(binomial_l, l, j);
        }
        binomial_k = next_binomial(binomial_k, k, i);
      }
      s.at(k, l) = (a(k, l).truncate() - sum) / w;
    }
  }
  return s.at(m, n);
}

Vector3 nurbs_surface_derivative_mn(const NurbsSurface& surface, std::size_t m, std::size_t n,
                                    double u, double v) {
  // Orders up to 6 in both directions stay on the stack; one higher order in either sends the
  // whole table to the heap.
  if (m < kStackTableSide - 1 && n < kStackTableSide - 1) {
    std::array<std::array<Vector4, kStackTableSide>, kStackTableSide> table{};
    std::array<std::span<const Vector4>, kStackTableSide> rows{};
    for (std::size_t i = 0; i <= m; ++i) {
      for (std::size_t j = 0; j <= n; ++j) table[i][j] = surface.homogeneous_derivative(i, j, u, v);
      rows[i] = std::span<const Vector4>(table[i].data(), n + 1);
    }
    // The spans are cut to m + 1 rows of n + 1 entries because the surface rule reads the orders
    // from these lengths.
    return rational_surface_derivative(std::span<const std::span<const Vector4>>(rows.data(), m + 1));
  }
  std::vector<std::vector<Vector4>> table(m + 1, std::vector<Vector4>(n + 1));
  std::vector<std::span<const Vector4>> rows(m + 1);
  for (std::size_t i = 0; i <= m; ++i) {
    for (std::size_t j = 0; j <= n; ++j) table[i][j] = surface.homogeneous_derivative(i, j, u, v);
    // The inner vectors already have their final size, so the spans into them stay valid.
    rows[i] = std::span<const Vector4>(table[i]);
  }
  return rational_surface_derivative(std::span<const std::span<const Vector4>>(rows));
}

// The template bodies are in this source file, so other sources can link only against the types
// instantiated here: Vector4 for space, Vector3 for the plane.
template Vector3 rational_derivative<Vector4>(std::span<const Vector4>);
template Vector2 rational_derivative<Vector3>(std::span<const Vector3>);
template void rational_derivatives_into<Vector4>(std::span<const Vector4>, std::span<Vector3>);
template void rational_derivatives_into<Vector3>(std::span<const Vector3>, std::span<Vector2>);

}  // namespace vantorel::kernel::geometry
