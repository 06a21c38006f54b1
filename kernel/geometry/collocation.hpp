#pragma once
// The two building blocks of B-spline interpolation: the collocation matrix
// (row i = every basis function at parameter t_i) and a Gauss–Jordan solve of
// one augmented system, one coordinate at a time.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::geometry {

// One dense row of all knots − degree − 1 basis functions (order 0) per
// parameter, in the given order; the first failing evaluation's error is the
// result.
GeometryResult<std::vector<std::vector<double>>> collocation_matrix(
    const KnotVec& knot_vec, std::size_t degree, std::span<const double> parameters);

// Solves n augmented rows (n coefficients + right-hand side each), changed in
// place, by Gauss–Jordan elimination without pivoting or row exchange. None
// for n = 0, fewer than n rows, a row not of length n + 1, or a zero diagonal
// after elimination. Callers report none as GaussianEliminationFailure.
std::optional<std::vector<double>> gaussian_elimination(std::vector<std::vector<double>>& rows,
                                                        std::size_t n);

}  // namespace vantorel::kernel::geometry
