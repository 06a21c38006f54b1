/*
 * Evaluates rational curves by running the wrapped homogeneous B-spline curve and projecting what
 * it returns: points are divided by their weight, derivatives go through the quotient rule.
 * Construction errors pass through unchanged from the wrapped curve.
 */
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::geometry {

template <HomogeneousVector V>
GeometryResult<NurbsCurve<V>> NurbsCurve<V>::try_new(KnotVec knot_vec,
                                                     std::vector<V> control_points) {
  GeometryResult<BsplineCurve<V>> curve =
      BsplineCurve<V>::try_new(std::move(knot_vec), std::move(control_points));
  if (!curve.has_value()) return base::Err(curve.error());
  return NurbsCurve(std::move(curve).value());
}

template <HomogeneousVector V>
typename NurbsCurve<V>::Point NurbsCurve<V>::evaluate(double t) const {
  return core::to_point(curve_.evaluate(t));
}

template <HomogeneousVector V>
std::pair<typename NurbsCurve<V>::Point, typename NurbsCurve<V>::Vector>
NurbsCurve<V>::evaluate_with_derivative(double t) const {
  V point{}, der{};
  curve_.for_each_derivative(1, t, [&](std::size_t k, const V& value) {
    (k == 0 ? point : der) = value;
  });
  const double w = weight(point);
  const double dw = weight(der);
  // The derivative of p/w needs both p′ and w′. With x·w = 2, w = 2 and derivatives 4 and 1, the x
  // component is (4·2 − 2·1)/2² = 1.5.
  return {core::to_point(point), (der.truncate() * w - point.truncate() * dw) / (w * w)};
}

template <HomogeneousVector V>
typename NurbsCurve<V>::Vector NurbsCurve<V>::derivative(double t) const {
  return evaluate_with_derivative(t).second;
}

template class NurbsCurve<Vector3>;
template class NurbsCurve<Vector4>;

}  // namespace vantorel::kernel::geometry
