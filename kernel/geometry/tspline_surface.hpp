#pragma once
// T-spline surfaces: a T-mesh whose control points blend with bicubic
// functions of their own local knot vectors.
//
// For control point i with s-knots S_i and t-knots T_i (five each, inferred
// by the mesh), B_i(u, v) = N(u; S_i)·N(v; T_i), N the cubic B-spline basis
// function over five knots. The surface is the rational sum
//   S(u, v) = Σ_i P_i·B_i(u, v) / Σ_i B_i(u, v),
// so no control point carries a weight. Supports are half-open, [t0, t4);
// where no support holds (u, v) the supports are closed at their far ends
// instead, so that the far border of a clamped mesh (u = 1 on the usual
// [0, 1] domain) evaluates to its limit from inside. Beyond that nothing is
// clamped: outside every support the result is not finite.
#include <cstddef>
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/tmesh.hpp"

namespace vantorel::kernel::geometry {

// The cubic basis function over the first five knots (t0 ≤ … ≤ t4), with
// half-open support [t0, t4). Fewer than five knots stop the operation.
double cubic_basis(double x, std::span<const double> knots);
// Its derivative of the given order: 0 the value, 1 the first derivative,
// 2 and above the second derivative.
double cubic_basis_derivative(double x, std::span<const double> knots, std::size_t order);

// Cubic Greville abscissae: g_k = (t_{k+1} + t_{k+2} + t_{k+3}) / 3, four
// fewer than the knots (none for four knots or fewer).
std::vector<double> greville_abscissae(std::span<const double> knots);

class TsplineSurface {
 public:
  TsplineSurface() = default;
  explicit TsplineSurface(Tmesh mesh) : mesh_(std::move(mesh)) {}

  const Tmesh& mesh() const { return mesh_; }
  Tmesh& mesh() { return mesh_; }

  // The point at (u, v). The first evaluation fills the mesh's knot-vector
  // cache; an inference failure is returned (try_) or stops the operation
  // with "T-mesh evaluation failed: <error name>". An empty mesh gives NaNs.
  GeometryResult<core::Point3> try_evaluate(double u, double v) const;
  core::Point3 evaluate(double u, double v) const;

  // ∂^(m+n)S / ∂u^m ∂v^n in closed form, m and n at most 2 each (larger
  // orders stop the operation); (0, 0) is the point as a vector.
  core::Vector3 evaluate_derivative(std::size_t m, std::size_t n, double u, double v) const;

  // Any orders: closed forms up to 2, central differences (h = 1e-6) of
  // lower orders beyond, u first. Each order above 2 doubles the work.
  core::Vector3 partial_derivative(std::size_t m, std::size_t n, double u, double v) const;

  // The bicubic B-spline surface over the knots 0, 0, 0, 0, ¼, ½, ¾, 1, 1, 1, 1
  // in both directions that interpolates this surface at the 7 × 7 Greville
  // points of [0, 1]². Failures stop the operation.
  BsplineSurface<core::Point3> to_bspline_surface() const;

  // Maps every control point by M as a point (under its own write lock) and
  // drops the knot-vector cache. Every holder of the same mesh sees it.
  void transform_by(const core::Matrix4& m);

 private:
  Tmesh mesh_;
};

}  // namespace vantorel::kernel::geometry
