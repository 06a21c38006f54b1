#pragma once
// The two building blocks of B-spline interpolation: the collocation matrix
// (row i = every basis function at parameter t_i) and a Gauss–Jordan solve of
// one augmented system, one coordinate at a time, or of one recorded
// elimination for many right-hand sides.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"

#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::geometry {

// One dense row of all knots − degree − 1 basis functions (order 0) per
// parameter, in the given order; the first failing evaluation's error is the
// result.
GeometryResult<std::vector<std::vector<double>>> collocation_matrix(
    const KnotVec& knot_vec, std::size_t degree, std::span<const double> parameters);

// Solves n augmented rows (n coefficients + right-hand side each), which it
// uses up, by Gauss–Jordan elimination without pivoting or row exchange. None
// for n = 0, fewer than n rows, a row not of length n + 1, or a zero diagonal
// after elimination. Callers report none as GaussianEliminationFailure.
std::optional<std::vector<double>> gaussian_elimination(std::vector<std::vector<double>>& rows,
                                                        std::size_t n);

// The elimination of gaussian_elimination on n coefficient rows, taken once
// and kept as its steps, so that one system is solved for many right-hand
// sides at the cost of a substitution each. Every factor of the elimination
// comes from the coefficients alone, so replaying the steps on a right-hand
// side does to it exactly what the elimination does to the last column of
// the augmented rows: the solutions are gaussian_elimination's bit for bit.
class RecordedElimination {
 public:
  // None where gaussian_elimination has no solution: n = 0, fewer than n
  // rows, a row shorter than n, or a zero on the diagonal after elimination.
  // Entries of a row beyond n are not read.
  static std::optional<RecordedElimination> record(std::vector<std::vector<double>> rows,
                                                   std::size_t n);

  std::size_t size() const { return diagonal_.size(); }
  // Replaces the size() right-hand sides by the solution, each coordinate
  // solved on its own (checked: the length must be size()).
  void solve(std::span<double> values) const;
  void solve(std::span<core::Point3> values) const;

 private:
  // values[target] −= factor · values[source], in the elimination's order.
  struct Step {
    std::size_t target, source;
    double factor;
  };
  std::vector<Step> steps_;
  std::vector<double> diagonal_;
};

}  // namespace vantorel::kernel::geometry
