// Collocation rows and the Gauss–Jordan solve of interpolation. The solve
// never exchanges rows: a zero pivot skips its column, and a zero left on
// the diagonal afterwards means no solution. Comparisons with 0 are exact,
// so a NaN entry counts as non-zero.
#include "kernel/geometry/collocation.hpp"

#include <string>
#include <utility>

#include "base/panic.hpp"

namespace vantorel::kernel::geometry {

GeometryResult<std::vector<std::vector<double>>> collocation_matrix(
    const KnotVec& knot_vec, std::size_t degree, std::span<const double> parameters) {
  std::vector<std::vector<double>> rows;
  rows.reserve(parameters.size());
  for (double t : parameters) {
    // Order 0 asks for the basis values themselves; into_dense spreads them over a full row, so
    // that column j belongs to the same control point in every row.
    GeometryResult<BasisFunctions> basis = knot_vec.try_basis_functions(degree, 0, t);
    if (!basis.has_value()) return base::Err(basis.error());
    rows.push_back(basis.value().into_dense());
  }
  return rows;
}

// The rows are taken by value because the elimination overwrites them. For {2, 1}, {1, 3} the
// forward pass records factor 1/2 and leaves 2.5 on the second diagonal; the backward pass records
// 1/2.5 = 0.4. Replayed on (3, 5) this gives 5 − 1.5 = 3.5, then 3 − 1.4 = 1.6, and division by
// (2, 2.5) yields (0.8, 1.4).
std::optional<RecordedElimination> RecordedElimination::record(
    std::vector<std::vector<double>> rows, std::size_t n) {
  if (n == 0 || rows.size() < n) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i)
    if (rows[i].size() < n) return std::nullopt;

  RecordedElimination out;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double pivot = rows[i][i];
    // No later step changes this diagonal entry, so a zero skipped here is still there for the
    // final check.
    if (pivot == 0.0) continue;
    for (std::size_t l = i + 1; l < n; ++l) {
      if (rows[l][i] == 0.0) continue;
      const double f = rows[l][i] / pivot;
      // The factor is taken first because j = i overwrites the entry it came from. Rounding may
      // leave a small residue there, which nothing reads again: the backward pass looks only above
      // the diagonal.
      for (std::size_t j = i; j < n; ++j) rows[l][j] -= f * rows[i][j];
      out.steps_.push_back({l, i, f});
    }
  }
  // n is at least 1 here, so n − 1 cannot wrap, and stopping at e = 1 keeps the unsigned counter
  // from passing below 0.
  for (std::size_t e = n - 1; e >= 1; --e) {
    const double pivot = rows[e][e];
    if (pivot != 0.0) {
      for (std::size_t k = e; k-- > 0;) {
        if (rows[k][e] == 0.0) continue;
        const double f = rows[k][e] / pivot;
        for (std::size_t j = n; j-- > e;) rows[k][j] -= f * rows[e][j];
        out.steps_.push_back({k, e, f});
      }
    }
  }
  out.diagonal_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (rows[i][i] == 0.0) return std::nullopt;
    out.diagonal_[i] = rows[i][i];
  }
  return out;
}

void RecordedElimination::solve(std::span<double> values) const {
  if (values.size() != size())
    base::panic("a recorded elimination of " + std::to_string(size()) + " rows cannot solve " +
                std::to_string(values.size()) + " values");
  // Steps must run in recorded order, since a source value has to be in the state it had when the
  // elimination used it.
  for (const Step& s : steps_) values[s.target] -= s.factor * values[s.source];
  // Multiplying by a stored reciprocal instead could change the last bit and break the agreement
  // with the augmented solve.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = values[i] / diagonal_[i];
}

void RecordedElimination::solve(std::span<core::Point3> values) const {
  if (values.size() != size())
    base::panic("a recorded elimination of " + std::to_string(size()) + " rows cannot solve " +
                std::to_string(values.size()) + " points");
  // Source and target are always different rows, so the two references never name the same point.
  for (const Step& s : steps_) {
    core::Point3& target = values[s.target];
    const core::Point3& source = values[s.source];
    target.x -= s.factor * source.x;
    target.y -= s.factor * source.y;
    target.z -= s.factor * source.z;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i].x = values[i].x / diagonal_[i];
    values[i].y = values[i].y / diagonal_[i];
    values[i].z = values[i].z / diagonal_[i];
  }
}

std::optional<std::vector<double>> gaussian_elimination(std::vector<std::vector<double>>& rows,
                                                        std::size_t n) {
  // Every row is checked, not only the first: a short row from a caller's
  // mistake must not be read past its end.
  if (n == 0 || rows.size() < n) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i)
    if (rows[i].size() != n + 1) return std::nullopt;
  std::vector<double> x(n);
  // The right-hand sides must be copied out before the rows are moved away; record ignores column
  // n.
  for (std::size_t i = 0; i < n; ++i) x[i] = rows[i][n];
  const std::optional<RecordedElimination> steps = RecordedElimination::record(std::move(rows), n);
  if (!steps) return std::nullopt;
  steps->solve(x);
  return x;
}

}  // namespace vantorel::kernel::geometry
