#pragma once
// Boundary polylines on surfaces that close on themselves with period 2π.
//
// Notation. P is a polyline of BoundaryPoint (u, v, x, y, z); coordinate d
// of a vertex is u for d = 0 and v for d = 1; the extent of P in d is the
// largest minus the smallest coordinate d (NaN ignored). "Re-evaluated"
// means the vertex's 3-D point is set to the surface point at its (u, v).
// Among images x + k·period of a value, the one nearest a reference c is
// chosen with ties going to the lower image.
//
//   wrap_periodic_coordinate   one value into its period or range
//   unwrap_polyline_coordinate one coordinate of P made continuous
//   full_turn_direction        P runs once around d at constant 1 − d
//   repair_seam_crossing       a closed P that jumps across a seam, unwrapped
//                              from its best starting vertex
//   cut_full_turn_loop         a closed full turn opened at the seam
#include <cstddef>
#include <optional>
#include <utility>

#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

using Polyline = mesh::BoundaryLoop;

// Coordinate d of a boundary point.
inline double coordinate(const mesh::BoundaryPoint& p, int d) { return d == 0 ? p.u : p.v; }
inline double& coordinate(mesh::BoundaryPoint& p, int d) { return d == 0 ? p.u : p.v; }

// Largest minus smallest coordinate d, NaN ignored; 0 for no values.
double polyline_extent(const Polyline& p, int d);

// First and last vertex within 1e-6 in u and in v.
bool ends_agree(const Polyline& p);

// The image of x nearest c among x' − period, x', x' + period, where
// x' = x − round((x − c) / period)·period; ties go to the lower image.
double nearest_image(double x, double c, double period);

// None for a non-finite value. With a previous value: the image nearest it
// in a periodic direction; otherwise snapped onto a range end it misses by
// less than 1e-6. Without one: folded into the range of a periodic
// direction (lo when the range is empty within 1e-6), snapped onto a range
// end within 1e-6 otherwise.
std::optional<double> wrap_periodic_coordinate(double value, std::optional<double> previous,
                                               bool periodic, double period,
                                               std::optional<ParameterInterval> range);

// Makes coordinate d continuous from the second vertex on (3-D points stay).
void unwrap_polyline_coordinate(Polyline& p, int d, double period);

template <TessellationSurface S>
void reevaluate(const S& surface, mesh::BoundaryPoint& p) {
  const Point3 x = surface_point(surface, p.u, p.v);
  p.x = x.x;
  p.y = x.y;
  p.z = x.z;
}

// The first periodic direction (u before v) in which P spans at least 3π/2
// (within 1e-6) while its other coordinate stays within 1e-6; needs 2
// vertices.
template <TessellationSurface S>
std::optional<int> full_turn_direction(const Polyline& p, const S& surface);
// The same for a closed P: at least 4 vertices and ends_agree.
template <TessellationSurface S>
std::optional<int> full_turn_loop_direction(const Polyline& p, const S& surface);

// The n = len − 1 vertices of P from k on, cyclically, each coordinate d
// wrapped toward its predecessor (the first into the range) and
// re-evaluated, with the candidate's extent in d; none when a wrap fails.
template <TessellationSurface S>
std::optional<std::pair<double, Polyline>> unwrap_candidate(const Polyline& p, std::size_t k, int d,
                                                            const PeriodicInfo& info,
                                                            const S& surface);

// For a closed P (4 vertices, ends agree, no full turn) crossing a seam:
// the candidate of least extent (lowest start on ties), closed with a copy
// of its first vertex, when it spans at most one period (+1e-6); else P.
template <TessellationSurface S>
Polyline repair_seam_crossing(Polyline p, const S& surface);

// A closed full turn in d, opened: continuous and closed by a vertex one
// period on when it has no jump; otherwise started right after its largest
// jump (the later of equal ones) and bounded by two vertices on the seam.
template <TessellationSurface S>
Polyline cut_full_turn_loop(Polyline p, int d, const S& surface);

#define VANTOREL_PERIODIC_SEAMS_EXTERN(S)                                                  \
  extern template std::optional<int> full_turn_direction(const Polyline&, const S&);      \
  extern template std::optional<int> full_turn_loop_direction(const Polyline&, const S&); \
  extern template std::optional<std::pair<double, Polyline>> unwrap_candidate(            \
      const Polyline&, std::size_t, int, const PeriodicInfo&, const S&);                  \
  extern template Polyline repair_seam_crossing(Polyline, const S&);                      \
  extern template Polyline cut_full_turn_loop(Polyline, int, const S&);
VANTOREL_PERIODIC_SEAMS_EXTERN(ModelSurface)
VANTOREL_PERIODIC_SEAMS_EXTERN(StepSurface)
#undef VANTOREL_PERIODIC_SEAMS_EXTERN

}  // namespace vantorel::kernel::meshing
