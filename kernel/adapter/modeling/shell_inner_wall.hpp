#pragma once
// The inner wall of a hollowed solid: the geometric core of the shell
// operation. Every face that stays closed is moved inward by the thickness
// (offset_face_surface) and re-trimmed against its moved neighbours
// (rebuild_shell_on_surfaces); the openings' faces keep their surfaces, and
// rim faces on them close the band between each opening's outer boundary
// and the boundary of its moved copy.
//
// Rounds. A ball or ring face moves to the concentric ball or ring, and so
// does a face turned from a circular arc (a dome's or bowl's ball, whose
// pole on the axis moves along it). A round of one radius no wider than
// the wall collapses: it leaves the inner wall, and its neighbours' offsets
// meet at the sharp corner it would have rounded (collapse in
// shell_rebuild.hpp). Where a closed face runs tangent into a planar
// opening along a straight edge or a circle, its offset never reaches the
// opening's plane: the rim there is the band swept from that edge along the
// normal by the thickness (a plane or a cylinder, a stand-in for the
// opening's surface along the edge). Where a straight such edge meets, at
// one corner, a planar face across the opening (or a collapsed round before
// one), the outer edge is split where that face's offset crosses it: the
// band starts there, a ledge along the band joins the inner corner to the
// split point, and the rim on the opening's plane rises to it; an offset
// through the corner itself leaves the inner wall on the outer edge across.
// A wall exactly as thick as the rounds around an opening leaves the moved
// boundary on the outer one: the inner wall then ends on the outer edges.
//
// hollow_solid(shells, thickness, open_faces, outer_mesh, model_size, extend)
//   shells      the input solid's boundary shells (only read; the result
//               shares the outer faces' handles)
//   thickness   wall thickness, finite and above 1e-6 (the caller checks)
//   open_faces  indices into the only shell's faces; repeated entries count
//               once
//   outer_mesh  a tessellation of the input solid: a new vertex that is not
//               on an opening must lie inside it (one ray, odd crossings)
//   model_size  the body's size, which scales the tolerances
//   extend      spline faces that reach an open end of their surface get
//               their parameter box pushed past it (by about half the
//               thickness, at most 3 % of the range) before the offset, so
//               that the inner wall still reaches its neighbours; not a face
//               that runs tangent into its neighbours across every edge (a
//               round's corner patch), whose offset meets theirs along its
//               own moved edges
// A spline face is first offset in its own spline space (a corner patch's
// arcs scaled about their centres, offset_face_surface's own_basis_first).
// The result, or the first failure as plain text (the shell operation adds
// its prefix and advice):
//   "only solids with a single boundary shell can be shelled (this one
//    already has voids)"
//   "face id <i> out of range (body has <n> faces)"
//   "face <i> has a pole (a sphere- or cone-like point); shelling such faces
//    is not supported yet"                    (closed non-planar faces other
//                                              than balls: a cone's apex)
//   the offset's message, the rebuild's message
//   "the thickness is too large: the inner wall crosses the outer wall near
//    (x, y, z)"                               (two decimals)
//   "face <i> is open where a round runs into it along an edge that is
//    neither straight nor a circle, near (x, y, z); such an opening cannot
//    be shelled yet"                          (two decimals)
//   "face <i> is open where a round runs into it beside a curved face that
//    meets it at an angle, at the corner near (x, y, z); such an opening
//    cannot be shelled yet"                   (two decimals)
//   "face <i> is open where a round runs into it along a curved edge beside
//    a face that meets it at an angle, at the corner near (x, y, z); such an
//    opening cannot be shelled yet"           (two decimals)
//   "faces <i> and <j> are open on both sides of a round no wider than the
//    wall, near (x, y, z); use a wall thinner than that round, or leave one
//    of them closed"                          (two decimals)
//   "the thickness is too large for the opening's edge near (x, y, z)"
//   "an open face's rim has zero width" (also a wall exactly as thick as a
//   round that runs into an opening, where only some of the opening's edges
//   are left on the outer ones), "an open face's rim degenerates",
//   or the rim curve trace's message
//   the closed-shell and validity test's message (label "shell").
//
// The shells of the result:
//   no openings  the outer shell (handles shared), then the moved faces,
//                each used from its other side, as a void;
//   openings     one shell: the closed outer faces (copies sharing every
//                handle, stable ids kept), then their moved faces used from
//                the other side, then the rim faces of each opening in
//                order. An opening whose boundary wire meets no other
//                opening gets one band face per wire (the outer wire and
//                the moved one as its hole); a wire that meets another
//                opening along an edge (or a seam of its own) gets one
//                four-sided face per edge it shares with a closed face,
//                joined by connecting edges from each outer vertex to its
//                moved copy, each made once and shared by the two rim
//                faces that meet there.
// Rim faces, connecting edges and moved faces have stable id 0. One
// cancellation checkpoint per moved face in the crossing test; the callees
// have their own.
//
// `fit_deviation`, when given, receives the largest distance measured
// between a fitted moved face's surface and the exact offset of its face (0
// when every face moved exactly, in closed form).
//
// For the shell operation that calls it: run it under the guard (the
// rebuild's edge pass and the rim traces may stop or unwind with a
// cancellation), first with extend true and, when that fails for another
// reason than cancellation, once more with extend false; the outer mesh can
// be mesh_solids_at_model_tolerance of the body's shells
// (bodies/tolerance_mesh.hpp). The solid comes back closed and tested by
// solid_from_shells_checked but neither oriented outward nor validated, and
// messages carry no operation prefix. The input's outer handles are shared
// with the result; the input solid is never changed.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/adapter/modeling/shell_rebuild.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

base::Result<topology::Solid, std::string> hollow_solid(std::span<const topology::Shell> shells,
                                                        double thickness,
                                                        std::span<const std::uint32_t> open_faces,
                                                        std::span<const Triangle> outer_mesh,
                                                        double model_size, bool extend,
                                                        double* fit_deviation = nullptr);

// Whether one of the wire's start vertices (edges as the face presents
// them) lies where a partial derivative of `surface` vanishes while the
// other does not.
bool wire_has_pole_vertex(const geometry::Surface& surface,
                          std::span<const topology::Edge> presented_edges);

// Whether some edge of the wire is used by open faces only (or by none).
bool wire_meets_open_face(
    std::span<const topology::Edge> edges,
    const std::unordered_map<topology::EdgeId, std::vector<std::size_t>>& edge_faces,
    std::span<const std::uint32_t> open_faces);

// A new face on a fresh handle holding a copy of `surface` (stable id 0)
// whose boundary, as the face presents it, is `wires`.
topology::Face face_on_surface_copy(bool orientation, const geometry::Surface& surface,
                                    const std::vector<topology::Wire>& wires);

// Each face used from its other side: same wires, surface handle and stable
// id, orientation flipped.
std::vector<topology::Face> inverted_face_copies(std::span<const topology::Face> faces);

}  // namespace vantorel::kernel::adapter
