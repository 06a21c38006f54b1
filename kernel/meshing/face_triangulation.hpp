#pragma once
// The triangle mesh of one trimmed face, made in its parameter plane.
//
// Stages (each writes one mesh_trace line):
//   anisotropy         with an angle limit: g = Σ|S_v| / Σ|S_u| over 5 × 5
//                      samples of the loops' box; g ≥ 4 or g ≤ 0.25 runs the
//                      rest on the view (u, w = g·v) (StretchedSurface) with
//                      a stretched copy of the loops, and the mesh's v
//                      coordinates are divided by g at the end
//   convex_loop        in measuring meshes (no angle limit, `length_minimum`
//                      on, a bending `marking`), a planar patch whose one
//                      loop is convex is triangulated as a strip of its loop
//                      points (face_triangulation_grid.hpp), and no other
//                      stage runs
//   rectangle_grid     in measuring meshes, a face whose one loop runs once
//                      around its box along the box's sides and whose grid
//                      has nodes inside is triangulated on its grid directly
//                      (face_triangulation_grid.hpp) after the
//                      parameter_division line, and the stages below do not
//                      run; with `ruled_strips`, a direction the tolerance
//                      division found straight keeps only the first and
//                      last inner rows of the length minimum where every
//                      ruling is straight and neighbouring rulings lie in
//                      one plane (the strips between them measure alike),
//                      and where they do not (skew rulings) the grid's
//                      cells are fanned about their centres; side pieces
//                      whose ring triangles would stand off the surface by
//                      more than twice the tolerance get a vertex on every
//                      grid line they span; "prepared=true" on the
//                      parameter_division line marks a grid worked out
//                      ahead of the boundary (PreparedGrid below)
//   cdt_boundary       the loop points become vertices (coordinates below
//                      the predicates' range snapped to 0), consecutive loop
//                      points constraint edges (split at boundary vertices
//                      lying on them within 1e-9); a loop point the
//                      triangulation still refuses (non-finite, beyond
//                      2^200) ends the face here with an empty mesh
//                      ("refused_point=true" on the line), never with a
//                      corner cut off
//   parameter_division the tolerance division of the box, refined by length
//                      (unless `length_minimum` is off: a grid for the chord
//                      tolerance alone) and normals (skipped for a planar
//                      patch)
//   insert_surface     grid points inside the loops become vertices, grid
//                      neighbours constraints where they cross nothing; in
//                      display meshes (an angle limit), where a loop
//                      segment's (u, v) midpoint lies on the surface more
//                      than the tolerance off the segment's 3-D chord (beside
//                      a pole), only points also inside the admission loops
//                      (the loops with the (u, v) of such chords' points
//                      added) become vertices, here and in chord_refine
//   cdt_surface        (the vertex count)
//   chord_refine       with an angle limit: chord_refinement.hpp; without
//                      one but with `length_minimum` off on a grid that the
//                      minimum would have given more rows, the same at half
//                      the tolerance, so that the chord tolerance holds
// The mesh holds every vertex (position: the loop's 3-D point for boundary
// vertices, else the surface point; the surface normal; the (u, v)) and the
// triangles whose (u, v) centroid lies inside the loops and whose doubled
// (u, v) area exceeds 1e-12, counter-clockwise in (u, v). A checkpoint runs
// before every grid row and every refinement pass.
#include <cstdint>
#include <memory>
#include <optional>

#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

// The grid a measuring mesh (see rectangle_grid above) makes of the
// rectangle `box` on `surface` with these settings, worked out before the
// face's boundary is known: a face job divides its surface's whole domain
// while it projects the boundary of a face that spans it. A triangulation
// handed it takes it where the face's box and settings turn out to be the
// same, bit for bit, and divides afresh otherwise, so the mesh is the same
// either way.
struct PreparedGrid;

template <TessellationSurface S>
std::shared_ptr<const PreparedGrid> prepare_grid(const S& surface, const ParameterRect& box,
                                                 double tolerance, traits::GridMarking marking,
                                                 bool length_minimum, bool ruled_strips,
                                                 traits::RotationSteps rotation);

// A prepared grid's division (its u and v lines, each ascending): what a
// mesh on it costs, (nu − 1)(nv − 1) cells, read before any mesh is made.
const SurfaceDivision& prepared_grid_division(const PreparedGrid& grid);

template <TessellationSurface S>
mesh::PolygonMesh triangulate_face(
    const S& surface, const mesh::PolyBoundary& loops, double tolerance,
    std::optional<double> angle_limit, std::uint64_t face,
    traits::GridMarking marking = traits::GridMarking::kLongerExtent, bool length_minimum = true,
    bool ruled_strips = false, traits::RotationSteps rotation = traits::RotationSteps::kRootRule,
    const PreparedGrid* prepared = nullptr);

// The v stretch Σ|S_v| / Σ|S_u| over the 25 points (u_min + i·du·0.25,
// v_min + j·dv·0.25) of the loops' box.
template <TessellationSurface S>
double surface_anisotropy(const S& surface, const mesh::PolyBoundary& loops);

// Whether the normals at the box's four corners and at its centre all lie
// within a dot product of 0.999999 of the normal at the centre.
template <GridSurface S>
bool is_planar_patch(const S& surface, const mesh::PolyBoundary& loops);

extern template mesh::PolygonMesh triangulate_face(const ModelSurface&, const mesh::PolyBoundary&,
                                                   double, std::optional<double>, std::uint64_t,
                                                   traits::GridMarking, bool, bool,
                                                   traits::RotationSteps, const PreparedGrid*);
extern template mesh::PolygonMesh triangulate_face(const StepSurface&, const mesh::PolyBoundary&,
                                                   double, std::optional<double>, std::uint64_t,
                                                   traits::GridMarking, bool, bool,
                                                   traits::RotationSteps, const PreparedGrid*);
extern template std::shared_ptr<const PreparedGrid> prepare_grid(const ModelSurface&,
                                                                 const ParameterRect&, double,
                                                                 traits::GridMarking, bool, bool,
                                                                 traits::RotationSteps);
extern template std::shared_ptr<const PreparedGrid> prepare_grid(const StepSurface&,
                                                                 const ParameterRect&, double,
                                                                 traits::GridMarking, bool, bool,
                                                                 traits::RotationSteps);
extern template double surface_anisotropy(const ModelSurface&, const mesh::PolyBoundary&);
extern template double surface_anisotropy(const StepSurface&, const mesh::PolyBoundary&);
extern template bool is_planar_patch(const ModelSurface&, const mesh::PolyBoundary&);
extern template bool is_planar_patch(const StepSurface&, const mesh::PolyBoundary&);

}  // namespace vantorel::kernel::meshing
