#pragma once
// Euclidean derivatives of rational curves and surfaces from their
// homogeneous ones (Leibniz rule solved for the highest term).
//
// Notation: A(k) is the homogeneous derivative of order k of a curve, A.xyz
// its leading components (two for a parameter-plane curve), w(k) its weight
// component; C(k) is the Euclidean derivative sought:
//   C(k) = (A(k).xyz − Σ_{i<k} binom(k, i)·w(k − i)·C(i)) / w(0).
// For a surface A(i, j), w(i, j) and S(i, j) likewise, the sum running over
// every (i, j) ≤ (k, l) except (k, l) itself, with binom(k, i)·binom(l, j).
// Binomials are exact 64-bit integers, converted to double where they
// multiply. A zero weight is not caught: it yields infinities or NaN.
//
// The fixed-capacity arrays CurveDerivatives / SurfaceDerivatives are those
// of kernel/core/derivatives.hpp; rational_curve_derivatives there is the
// array form of the curve rule.
#include <cstddef>
#include <span>

#include "kernel/core/derivatives.hpp"
#include "kernel/geometry/control_point.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::geometry {

// The Euclidean derivative of order ders.size() − 1 (at least one entry).
// Orders 0, 1 and 2 are closed forms; higher orders run the curve rule in a
// 32-entry stack buffer, or in a heap buffer from 32 entries on.
template <HomogeneousVector V>
EuclideanVector<V> rational_derivative(std::span<const V> ders);

// evals[k] := C(k) for k = 0 … ders.size() − 1. A buffer shorter than ders
// stops with "evals must be no shorter than ders.".
template <HomogeneousVector V>
void rational_derivatives_into(std::span<const V> ders, std::span<EuclideanVector<V>> evals);

// S(m, n) from the homogeneous table: rows[i][j] = A(i, j), m + 1 = number
// of rows, n + 1 = length of row 0 (every row must hold that many entries,
// checked). An empty row 0 gives the zero vector.
Vector3 rational_surface_derivative(std::span<const std::span<const Vector4>> rows);

// The Euclidean partial derivative of order m in u and n in v of a rational
// surface at (u, v); (0, 0) is the point as a vector. No allocation while
// both orders are below 7.
Vector3 nurbs_surface_derivative_mn(const NurbsSurface& surface, std::size_t m, std::size_t n,
                                    double u, double v);

extern template Vector3 rational_derivative<Vector4>(std::span<const Vector4>);
extern template Vector2 rational_derivative<Vector3>(std::span<const Vector3>);
extern template void rational_derivatives_into<Vector4>(std::span<const Vector4>,
                                                        std::span<Vector3>);
extern template void rational_derivatives_into<Vector3>(std::span<const Vector3>,
                                                        std::span<Vector2>);

}  // namespace vantorel::kernel::geometry
