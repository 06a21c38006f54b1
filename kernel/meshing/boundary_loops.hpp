#pragma once
// The trimming loops of a face from its projected boundary polylines.
//
// A polyline whose ends meet (within 0.001 in (u, v)) becomes a loop without
// its closing vertex; one that runs once around a periodic direction is cut
// open at the seam (periodic_seams.hpp); the open ones left are closed by
// seam_closing.hpp: a single one through its pole line or along the domain
// edge, two by joining them with seam segments; three or more are dropped.
// The loop of largest |area| becomes the counter-clockwise outer loop (u to
// the right, v up), all others run clockwise (orient_loops).
//
// Doubled signed area of a loop: Σ over its edges, the closing one included,
// of (v_next − v)·(u + u_next); positive counter-clockwise.
//
// A face whose boundary loops hold no counter-clockwise loop gets the
// domain rectangle around them when the domain is bounded: its loops are
// holes in the whole surface. That is only right when every boundary
// polyline made it into a loop. When some could not be closed and what is
// left has no counter-clockwise loop, the rectangle would mesh the face as
// its whole surface; build_poly_boundary then gives nothing, and the face
// goes without a mesh.
#include <optional>
#include <vector>

#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/meshing/periodic_seams.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

// Drops vertices within 1e-6 (in u and in v) of the last kept one and closes
// the rest with a copy of its first vertex when its ends differ; none when
// nothing is left.
std::optional<Polyline> close_uv_polyline(Polyline polyline);

double doubled_signed_area(const Polyline& loop);

// Reverses loops in place so that the outer loop (largest |area|, the last
// of equal ones) runs counter-clockwise and every other clockwise.
void orient_loops(std::vector<Polyline>& loops);

// Order of the loops: those taken over from closed polylines in input
// order, then the loop closed from the open ones, then the domain
// rectangle. Nothing when polylines were lost and no loop runs
// counter-clockwise (see above). The chord tolerance divides the segments
// the builder inserts.
template <TessellationSurface S>
std::optional<mesh::PolyBoundary> build_poly_boundary(std::vector<Polyline> polylines,
                                                      const S& surface, double tolerance);

extern template std::optional<mesh::PolyBoundary> build_poly_boundary(std::vector<Polyline>,
                                                                      const ModelSurface&, double);
extern template std::optional<mesh::PolyBoundary> build_poly_boundary(std::vector<Polyline>,
                                                                      const StepSurface&, double);

}  // namespace vantorel::kernel::meshing
