#pragma once
// Closing the boundary polylines that are still open after the per-polyline
// seam work: through a pole line, along the edge of the parameter domain, or
// by joining two of them; and the seam segments those closings insert.
//
// A seam segment from a to b (parameter pairs) is the straight (u, v)
// segment divided within the chord tolerance (divide_parameter_segment of
// surface_point_cache.hpp); its vertices take their 3-D points from the
// build's SurfacePointCache, so equal parameter pairs get identical points.
#include <cstddef>
#include <optional>
#include <tuple>

#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/meshing/periodic_seams.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

// None for an empty polyline; −1 when first[d] > last[d], else +1.
std::optional<double> polyline_direction_sign(const Polyline& p, int d);

// Brings P (not empty) into [lo, hi] in coordinate d by whole range lengths,
// rotating it where it crosses hi.
void fold_into_range(Polyline& p, int d, double lo, double hi);

struct PoleLine {
  double residual;
  double distance;
  double value;
};

// One secant step from the mean line towards the line (constant coordinate
// 1 − s_dir) on which the derivative along s_dir vanishes.
template <TessellationSurface S>
std::optional<PoleLine> find_pole_line(int s_dir, double mean, double first_value,
                                       double base_length, double step, const S& surface);

// The loop through a single open polyline: over its pole line when it is a
// full turn with one, else along the domain edge to its left; none when
// neither applies.
template <TessellationSurface S>
std::optional<Polyline> close_single_polyline(Polyline a, const S& surface,
                                              mesh::SurfacePointCache& cache, double tolerance);

// Rewrites a full turn in d as a monotone run from `start` to
// start + sign·period; false (unchanged) for fewer than 2 vertices.
template <TessellationSurface S>
bool straighten_full_turn_polyline(Polyline& a, int d, double period, double start, double sign,
                                   const S& surface);

// Shifts B by the whole turn (−4 … 4) that brings it nearest A in d.
void align_polyline_period(const Polyline& a, Polyline& b, int d);

// Readies two open polylines for their join.
template <TessellationSurface S>
void prepare_polyline_pair(Polyline& a, Polyline& b, const S& surface);

#define VANTOREL_SEAM_CLOSING_EXTERN(S)                                                      \
  extern template std::optional<PoleLine> find_pole_line(int, double, double, double, double, \
                                                         const S&);                           \
  extern template std::optional<Polyline> close_single_polyline(                             \
      Polyline, const S&, mesh::SurfacePointCache&, double);                                 \
  extern template bool straighten_full_turn_polyline(Polyline&, int, double, double, double, \
                                                     const S&);                              \
  extern template void prepare_polyline_pair(Polyline&, Polyline&, const S&);
VANTOREL_SEAM_CLOSING_EXTERN(ModelSurface)
VANTOREL_SEAM_CLOSING_EXTERN(StepSurface)
#undef VANTOREL_SEAM_CLOSING_EXTERN

}  // namespace vantorel::kernel::meshing
