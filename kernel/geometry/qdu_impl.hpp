#pragma once
// The decomposition M = q·d·u of a square matrix by classical Gram–Schmidt
// on its columns c_0 … c_{n−1}, in order (used by processor.cpp for Matrix4
// and matrix3_qdu.cpp for Matrix3; folder-internal).
//
// o_j = c_j − Σ_{i<j} o_i·u_ij, with u_ij = (c_j · o_i) / s_i and s_i = o_i · o_i,
// the sum taken left to right from i = 0 (o_0 = c_0). q's columns are
// o_j / √s_j, d = diag(√s_j), u unit upper triangular. Nothing as soon as an
// s_j ≤ 0 (a NaN s_j is not ≤ 0: such a matrix decomposes into NaN entries).
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <tuple>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry::qdu_detail {

// Decomposition: a struct of three Matrix members q, d and u.
template <class Decomposition, class Matrix>
std::optional<Decomposition> decompose(const Matrix& m) {
  using Columns = decltype(Matrix::cols);
  using Column = typename Columns::value_type;
  constexpr std::size_t n = std::tuple_size_v<Columns>;

  std::array<Column, n> o{};
  std::array<double, n> s{};
  Matrix u = Matrix::identity();
  for (std::size_t j = 0; j < n; ++j) {
    const Column& c = m.cols[j];
    Column e = c;
    for (std::size_t i = 0; i < j; ++i) {
      u(i, j) = core::dot(c, o[i]) / s[i];
      e = e - o[i] * u(i, j);
    }
    o[j] = e;
    s[j] = core::dot(e, e);
    if (s[j] <= 0.0) return std::nullopt;
  }

  Decomposition out{Matrix{}, Matrix{}, u};
  for (std::size_t j = 0; j < n; ++j) {
    const double r = std::sqrt(s[j]);
    out.q.cols[j] = o[j] / r;
    out.d(j, j) = r;
  }
  return out;
}

}  // namespace vantorel::kernel::geometry::qdu_detail
