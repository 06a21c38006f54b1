#pragma once
// What a B-spline needs of its control-point type. Polynomial curves and
// surfaces use points (Point2, Point3); rational ones use homogeneous vectors
// (Vector3 = (u·w, v·w, w) in a parameter plane, Vector4 = (x·w, y·w, z·w, w)
// in space), and a few algorithms run on plain vectors (Vector2, Vector3).
//
// A spline is a weighted sum of control points; for points that sum is taken
// on their coordinates (the weights of a point combination sum to one), so
// every control point is handled through its coordinate vector:
//   ControlVector<P>   the vector type with P's coordinates (Point3 -> Vector3)
//   coordinates(p)     p's coordinates as that vector
//   from_coordinates   back to P
//   zero_point<P>()    the origin (for Vector4 all four components zero)
// The derivative of a spline over P has the type ControlVector<P>.
#include <type_traits>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::geometry {

using core::Matrix3;
using core::Matrix4;
using core::Point2;
using core::Point3;
using core::Vector2;
using core::Vector3;
using core::Vector4;

template <class P>
concept ControlPoint = core::PointType<P> || core::VectorType<P>;

// Homogeneous control points of rational geometry.
template <class V>
concept HomogeneousVector = std::is_same_v<V, Vector3> || std::is_same_v<V, Vector4>;

namespace control_point_detail {
template <class P>
struct VectorOf {
  using type = P;
};
template <core::PointType P>
struct VectorOf<P> {
  using type = typename P::Diff;
};
}  // namespace control_point_detail

template <ControlPoint P>
using ControlVector = typename control_point_detail::VectorOf<P>::type;

template <ControlPoint P>
constexpr ControlVector<P> coordinates(const P& p) {
  if constexpr (core::PointType<P>) {
    return p.to_vec();
  } else {
    return p;
  }
}

template <ControlPoint P>
constexpr P from_coordinates(const ControlVector<P>& v) {
  if constexpr (core::PointType<P>) {
    return P::from_vec(v);
  } else {
    return v;
  }
}

template <ControlPoint P>
constexpr P zero_point() {
  return P{};
}

// a·p + (1 − a)·q computed as p − (1 − a)·(p − q), the form knot insertion
// uses (kept exactly: shapes are compared bit for bit downstream).
template <ControlPoint P>
constexpr P blend(const P& p, const P& q, double a) {
  const ControlVector<P> pv = coordinates(p);
  return from_coordinates<P>(pv - (pv - coordinates(q)) * (1.0 - a));
}

// The Euclidean point and vector of a homogeneous vector type:
// Vector4 -> (Point3, Vector3), Vector3 -> (Point2, Vector2).
namespace control_point_detail {
template <class V>
struct Euclidean;
template <>
struct Euclidean<Vector4> {
  using Point = Point3;
  using Vector = Vector3;
};
template <>
struct Euclidean<Vector3> {
  using Point = Point2;
  using Vector = Vector2;
};
}  // namespace control_point_detail

template <HomogeneousVector V>
using EuclideanPoint = typename control_point_detail::Euclidean<V>::Point;
template <HomogeneousVector V>
using EuclideanVector = typename control_point_detail::Euclidean<V>::Vector;

// The weight (last coordinate) of a homogeneous vector.
template <HomogeneousVector V>
constexpr double weight(const V& h) {
  return h[V::kDim - 1];
}

}  // namespace vantorel::kernel::geometry
