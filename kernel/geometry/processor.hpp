#pragma once
// Placed geometry: an entity in its own coordinates, a placement matrix and
// an orientation flag.
//
// Every operation on a Processor works on the entity first and then carries
// its results across the placement by fixed rules:
//   point      M·(x, y, z, 1), the first three components divided by the fourth
//   vector     M·(x, y, z, 0), first three components, no division
//   curve      orientation false: the processor's t is the entity's r0 + r1 − t,
//              (r0, r1) the entity's range
//   surface    orientation false: the processor's (u, v) is the entity's (v, u)
//   tolerance  a distance tol in space is tol / max_scale(M) on the entity
// For placed conics of a parameter plane the matrix is a Matrix3, applied to
// (x, y, 1) as an affine map (first two rows, no division).
//
// The decomposition M = q·d·u (Gram–Schmidt on the four columns, in order,
// dot products over all four components) is also the system's invertibility
// test: a matrix whose columns are linearly dependent has none.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

template <class Entity, class Matrix = core::Matrix4>
struct Processor {
  Entity entity;
  Matrix transform = Matrix::identity();
  bool orientation = true;

  // ---- surfaces: the entity's parameters of the processor's (u, v)
  std::pair<double, double> entity_parameters(double u, double v) const {
    return orientation ? std::pair{u, v} : std::pair{v, u};
  }
  // Derivative orders (m in u, n in v) as the entity sees them.
  std::pair<std::size_t, std::size_t> entity_orders(std::size_t m, std::size_t n) const {
    return orientation ? std::pair{m, n} : std::pair{n, m};
  }

  // ---- curves over an entity range (r0, r1)
  double entity_parameter(double t, double r0, double r1) const {
    return orientation ? t : (r0 + r1) - t;
  }
  // The entity's part of the processor's range (a, b).
  std::pair<double, double> entity_range(double a, double b, double r0, double r1) const {
    return orientation ? std::pair{a, b} : std::pair{(r0 + r1) - b, (r0 + r1) - a};
  }
  // Parameters (and the points beside them) that the entity gave back, in
  // the processor's parameter and in increasing processor order.
  template <class P>
  void restore_division(std::vector<double>& parameters, std::vector<P>& points, double r0,
                        double r1) const {
    if (orientation) return;
    for (double& t : parameters) t = (r0 + r1) - t;
    std::reverse(parameters.begin(), parameters.end());
    std::reverse(points.begin(), points.end());
  }

  friend bool operator==(const Processor& a, const Processor& b) {
    return a.entity == b.entity && a.transform == b.transform && a.orientation == b.orientation;
  }
};

// Rule for points and vectors of space geometry.
inline core::Point3 place_point(const core::Matrix4& m, const core::Point3& p) {
  return core::transform_point(m, p);
}
inline core::Vector3 place_vector(const core::Matrix4& m, const core::Vector3& v) {
  return core::transform_vector(m, v);
}
// Placed conics of a parameter plane: the first two rows of M·(x, y, 1) and
// M·(x, y, 0); the third row takes no part.
inline core::Point2 place_point(const core::Matrix3& m, const core::Point2& p) {
  const core::Vector3 h = m * core::Vector3(p.x, p.y, 1.0);
  return {h.x, h.y};
}
inline core::Vector2 place_vector(const core::Matrix3& m, const core::Vector2& v) {
  return (m * core::Vector3(v.x, v.y, 0.0)).truncate();
}

// M = q·d·u: q orthonormal columns, d diagonal with the orthogonalised
// column lengths (each > 0), u unit upper triangular (the shear).
struct QduDecomposition {
  core::Matrix4 q;
  core::Matrix4 d;
  core::Matrix4 u;
};

// Nothing when a squared orthogonalised column length is ≤ 0 (a NaN length
// is not ≤ 0: such a matrix decomposes into NaN entries).
std::optional<QduDecomposition> decompose_qdu(const core::Matrix4& m);
// max(|d00|, |d11|, |d22|) / |d33| (a NaN operand loses the maximum); stops
// with "transform matrix must be invertible!" when there is no decomposition.
double max_scale(const core::Matrix4& m);
// Affine last row, three equally long and mutually perpendicular columns of
// non-zero length (within 1e-6, 1e-9·max(L, 1) and 1e-9·L²).
bool is_similarity(const core::Matrix4& m);
// A distance tolerance in space as a tolerance on the entity: tol / s with
// s = max_scale(m) (with its stop).
double entity_tolerance(const core::Matrix4& m, double tolerance);

}  // namespace vantorel::kernel::geometry
