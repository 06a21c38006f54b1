// Global interpolation: with k knots and m samples (t_i, Q_i) the degree is
// p = k − m − 1, so the curve has exactly m control points C_j and the
// collocation system N_j(t_i)·C_j = Q_i is square; it is solved once per
// coordinate of the control-point type.
#include "kernel/geometry/curve_interpolation.hpp"

#include "kernel/geometry/collocation.hpp"

namespace vantorel::kernel::geometry {

template <ControlPoint P>
GeometryResult<BsplineCurve<P>> interpolate_with_knots(KnotVec knots,
                                                       std::vector<std::pair<double, P>> samples) {
  const std::size_t k = knots.len();
  const std::size_t m = samples.size();
  if (m >= k) return base::Err(GeometryError::TooShortKnotVector(k, m));
  const std::size_t p = k - m - 1;

  std::vector<double> parameters;
  parameters.reserve(m);
  for (const auto& sample : samples) parameters.push_back(sample.first);
  GeometryResult<std::vector<std::vector<double>>> rows = collocation_matrix(knots, p, parameters);
  if (!rows) return base::Err(rows.error());

  std::vector<P> points(m, zero_point<P>());
  for (std::size_t c = 0; c < P::kDim; ++c) {
    std::vector<std::vector<double>> system = rows.value();
    for (std::size_t i = 0; i < m; ++i) system[i].push_back(samples[i].second[c]);
    const std::optional<std::vector<double>> solution = gaussian_elimination(system, m);
    if (!solution) return base::Err(GeometryError::GaussianEliminationFailure());
    for (std::size_t j = 0; j < m; ++j) points[j][c] = (*solution)[j];
  }
  return BsplineCurve<P>::try_new(std::move(knots), std::move(points));
}

NurbsCurve<Vector4> uv_segment_curve(const NurbsSurface& surface, const Point2& start,
                                     const Point2& end) {
  const std::size_t n = surface.u_degree() + surface.v_degree();
  std::vector<std::pair<double, Vector4>> samples;
  samples.reserve(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    // The last sample sits exactly on the end, whatever i / n rounds to.
    const double l = i == n ? 1.0 : static_cast<double>(i) / static_cast<double>(n);
    const double u = start.x + (end.x - start.x) * l;
    const double v = start.y + (end.y - start.y) * l;
    samples.emplace_back(l, surface.homogeneous_derivative(0, 0, u, v));
  }
  return NurbsCurve<Vector4>(
      unwrap_or_panic(interpolate_with_knots(KnotVec::bezier_knots(n), std::move(samples))));
}

#define VANTOREL_INTERPOLATION(P)                                  \
  template GeometryResult<BsplineCurve<P>> interpolate_with_knots( \
      KnotVec, std::vector<std::pair<double, P>>);
VANTOREL_INTERPOLATION(Point2)
VANTOREL_INTERPOLATION(Point3)
VANTOREL_INTERPOLATION(Vector2)
VANTOREL_INTERPOLATION(Vector3)
VANTOREL_INTERPOLATION(Vector4)
#undef VANTOREL_INTERPOLATION

}  // namespace vantorel::kernel::geometry
