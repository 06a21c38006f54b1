// Collocation rows and the Gauss–Jordan solve of interpolation. The solve
// never exchanges rows: a zero pivot skips its column, and a zero left on
// the diagonal afterwards means no solution. Comparisons with 0 are exact,
// so a NaN entry counts as non-zero.
#include "kernel/geometry/collocation.hpp"

namespace vantorel::kernel::geometry {

GeometryResult<std::vector<std::vector<double>>> collocation_matrix(
    const KnotVec& knot_vec, std::size_t degree, std::span<const double> parameters) {
  std::vector<std::vector<double>> rows;
  rows.reserve(parameters.size());
  for (double t : parameters) {
    GeometryResult<BasisFunctions> basis = knot_vec.try_basis_functions(degree, 0, t);
    if (!basis.has_value()) return base::Err(basis.error());
    rows.push_back(basis.value().into_dense());
  }
  return rows;
}

std::optional<std::vector<double>> gaussian_elimination(std::vector<std::vector<double>>& rows,
                                                        std::size_t n) {
  // Every row is checked, not only the first: a short row from a caller's
  // mistake must not be read past its end.
  if (n == 0 || rows.size() < n) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i)
    if (rows[i].size() != n + 1) return std::nullopt;

  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double pivot = rows[i][i];
    if (pivot == 0.0) continue;
    for (std::size_t l = i + 1; l < n; ++l) {
      if (rows[l][i] == 0.0) continue;
      const double f = rows[l][i] / pivot;
      for (std::size_t j = i; j <= n; ++j) rows[l][j] -= f * rows[i][j];
    }
  }
  for (std::size_t e = n - 1; e >= 1; --e) {
    const double pivot = rows[e][e];
    if (pivot != 0.0) {
      for (std::size_t k = e; k-- > 0;) {
        if (rows[k][e] == 0.0) continue;
        const double f = rows[k][e] / pivot;
        for (std::size_t j = n + 1; j-- > e;) rows[k][j] -= f * rows[e][j];
      }
    }
  }
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (rows[i][i] == 0.0) return std::nullopt;
    x[i] = rows[i][n] / rows[i][i];
  }
  return x;
}

}  // namespace vantorel::kernel::geometry
