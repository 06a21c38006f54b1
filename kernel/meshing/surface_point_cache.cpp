/*
 * Gives out boundary samples whose 3-D points come from a per-face cache, so that equal parameter
 * pairs yield equal points. A segment is first divided with uncached evaluations, then its chosen
 * parameters go through the cache one by one.
 */
#include "kernel/meshing/surface_point_cache.hpp"

#include "kernel/traits/curve_division.hpp"

namespace vantorel::kernel::meshing {

template <GridSurface S>
mesh::BoundaryPoint get_or_evaluate(mesh::SurfacePointCache& cache, const S& surface, double u,
                                    double v) {
  // The returned sample carries the caller's u and v, while its point comes from the map entry,
  // found or just stored.
  const mesh::UvBits key = mesh::UvBits::of(u, v);
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(key, surface_point(surface, u, v)).first;
  const Point3& p = found->second;
  return {u, v, p.x, p.y, p.z};
}

template <GridSurface S>
std::vector<mesh::BoundaryPoint> divide_parameter_segment(const S& surface, const Point2& a,
                                                          const Point2& b, double tolerance,
                                                          mesh::SurfacePointCache& cache) {
  // The probe forms the same sums as the loop below, so the points tested against the tolerance
  // are those sampled. Probes leave no entries in the cache.
  const auto along = [&](double t) {
    return surface_point(surface, a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
  };
  const traits::Division<Point3> division =
      traits::adaptive_curve_division(along, 0.0, 1.0, tolerance);
  std::vector<mesh::BoundaryPoint> samples;
  samples.reserve(division.params.size());
  // With a.x = 0.7, b.x = 0.1 and t = 1 this gives u = 0.09999999999999998, so a segment starting
  // at b looks up a different key, 0.1.
  for (const double t : division.params)
    samples.push_back(
        get_or_evaluate(cache, surface, (b.x - a.x) * t + a.x, (b.y - a.y) * t + a.y));
  return samples;
}

#define VANTOREL_SURFACE_POINT_CACHE_INSTANCES(S)                                       \
  template mesh::BoundaryPoint get_or_evaluate(mesh::SurfacePointCache&, const S&,     \
                                               double, double);                        \
  template std::vector<mesh::BoundaryPoint> divide_parameter_segment(                  \
      const S&, const Point2&, const Point2&, double, mesh::SurfacePointCache&);
VANTOREL_SURFACE_POINT_CACHE_INSTANCES(ModelSurface)
VANTOREL_SURFACE_POINT_CACHE_INSTANCES(StepSurface)
#undef VANTOREL_SURFACE_POINT_CACHE_INSTANCES

}  // namespace vantorel::kernel::meshing
