#pragma once
// Surface points of one face's boundary construction, evaluated once per
// exact parameter pair, and the sampling of straight parameter segments
// through them (the sides of a face's parameter rectangle, seam segments).
//
// The cache (mesh::SurfacePointCache) is keyed by the bit patterns of u and v:
// 0.0 and −0.0 are different keys, as are values one bit apart. It belongs to
// one face's boundary construction, only grows, and is never shared between
// threads. Samples that share a pair therefore share bit-identical points.
#include <vector>

#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

// The sample (u, v, S(u, v)): the point stored for (u, v), or S evaluated
// and stored on a miss.
template <GridSurface S>
mesh::BoundaryPoint get_or_evaluate(mesh::SurfacePointCache& cache, const S& surface, double u,
                                    double v);

// The samples of the segment a → b: the adaptive division (hashed probe,
// depth 100, 65536 splits) of t ↦ S(a + t·(b − a)) over [0, 1] with the
// chord tolerance, and for each parameter t in order the cached sample at
// ((b.u − a.u)·t + a.u, (b.v − a.v)·t + a.v). At least two samples; the
// last may differ from b in the last bit. Stops with "tolerance must be no
// less than 1e-6" below that floor (NaN included).
template <GridSurface S>
std::vector<mesh::BoundaryPoint> divide_parameter_segment(const S& surface, const Point2& a,
                                                          const Point2& b, double tolerance,
                                                          mesh::SurfacePointCache& cache);

#define VANTOREL_SURFACE_POINT_CACHE_EXTERN(S)                                              \
  extern template mesh::BoundaryPoint get_or_evaluate(mesh::SurfacePointCache&, const S&,  \
                                                      double, double);                     \
  extern template std::vector<mesh::BoundaryPoint> divide_parameter_segment(               \
      const S&, const Point2&, const Point2&, double, mesh::SurfacePointCache&);
VANTOREL_SURFACE_POINT_CACHE_EXTERN(ModelSurface)
VANTOREL_SURFACE_POINT_CACHE_EXTERN(StepSurface)
#undef VANTOREL_SURFACE_POINT_CACHE_EXTERN

}  // namespace vantorel::kernel::meshing
