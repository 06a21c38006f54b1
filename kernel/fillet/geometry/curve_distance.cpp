/*
 * Both measurements step through evenly spaced parameters of the curve, both ends included, and
 * fold one distance per sample into a running extreme. Nothing is refined between samples, so an
 * extreme lying between two of them is missed. The two functions share no state.
 */
#include "kernel/fillet/geometry/curve_distance.hpp"

#include <cstddef>
#include <limits>

#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::fillet {
namespace {

constexpr std::size_t kSurfaceSamples = 16;
constexpr std::size_t kSurfaceTrials = 50;
constexpr std::size_t kPointSamples = 24;

}  // namespace

double max_distance_to_surface(const FilletCurve& curve, const NurbsSurface& surface) {
  const auto [a, b] = curve.parameter_range();
  const auto [u_range, v_range] = surface.parameter_range();
  const double steps = static_cast<double>(kSurfaceSamples);
  // Starting at 0 also fixes the answer for a curve none of whose samples finds a foot.
  double m = 0.0;
  for (std::size_t i = 0; i <= kSurfaceSamples; ++i) {
    // Each sample runs a full grid presearch on the surface.
    cancel_checkpoint();
    // Over a range 2 … 5 the step is 3/16, and i = 16 gives 16·3/16 + 2 = 5, so the end point is
    // measured too.
    const double t = static_cast<double>(i) * (b - a) / steps + a;
    const Point3 p = curve.evaluate(t);
    // The foot search only refines locally, so it needs a grid node near the point to begin from.
    const Point2 start = surface.nearest_parameter_presearch(p, u_range.first, u_range.second,
                                                             v_range.first, v_range.second);
    const auto uv = surface.search_nearest_parameter(p, start, kSurfaceTrials);
    if (!uv) continue;
    const double d =
        distance(core::to_point(surface.homogeneous_derivative(0, 0, uv->x, uv->y)), p);
    if (d > m) m = d;
  }
  return m;
}

double min_squared_distance_to_point(const FilletCurve& curve, const Point3& point) {
  const auto [a, b] = curve.parameter_range();
  const double steps = static_cast<double>(kPointSamples);
  double m = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i <= kPointSamples; ++i) {
    const double t = i < kPointSamples ? static_cast<double>(i) * (b - a) / steps + a
                                       : (b - a) * steps / steps + a;
    // Squared distances keep the order of true distances, so no root is taken. A NaN fails the
    // comparison below and leaves m as it was.
    const double d = distance2(curve.evaluate(t), point);
    if (d < m) m = d;
  }
  return m;
}

}  // namespace vantorel::kernel::fillet
