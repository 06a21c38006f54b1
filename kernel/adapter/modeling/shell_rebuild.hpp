#pragma once
// A shell rebuilt with some of its faces on new surfaces. Every vertex that
// touches a replaced face moves to where the surfaces of all its faces meet
// (check_moved_faces_meet, starting at its old place with the (u, v) of the
// old point on each face's old surface); every edge that changed is cut
// again between its new end vertices; everything else is copied. The draft
// passes tilted planes; a shell's inner wall passes offset surfaces with
// their deviations from the exact offset.
//
// Where two of a vertex's surfaces run tangent along a line (a plane and a
// cylinder along it, or two cylinders side by side), the meeting point is
// polished onto the line where they touch: the solver alone leaves it off
// that line by up to the square root of its tolerance.
//
// rebuild_shell_on_surfaces(faces, replacements, face_deviations, model_size)
//   faces            the faces of one shell, in shell order (only read)
//   replacements     one entry per face: its new surface, or none to keep its
//                    own (copied, so the caller keeps them)
//   face_deviations  per face, how far its new surface may lie from the exact
//                    one; may be shorter (missing entries count 0) or empty.
//                    A vertex or edge is solved within twice the largest
//                    entry among its faces (NaN entries skipped); with none
//                    the solvers use their own floors.
//   model_size       the body's size, which scales the solvers' tolerances
//
// Per edge (each distinct edge once, in the order the walk first meets it):
//   unchanged (no replaced face, both ends unmoved)  a copy of its curve;
//   changed, not used by exactly two faces  "an edge is shared by <k> faces;
//       only manifold solids can be modified" (a seam counts its face once);
//   changed line between two planes  the line between the new ends, or, when
//       the ends meet or pass each other, "the edge from (x, y, z) to (x, y,
//       z) collapses" (old ends, two decimals);
//   a changed line or NURBS curve whose copy by the similarity taking its
//       old ends (the curve's own, also where collapsed rounds merged its
//       vertices into others) to the new ones lies on both new surfaces
//       (within the trace's split tolerance, at 15 inner points)  that copy;
//   a changed edge between a plane and a NURBS cylinder across it  the
//       exact section (the circle's arc carried onto the plane along the
//       axis, an ellipse), where it lies on both as a copy must;
//   any other changed edge  traced on its two faces' new surfaces
//       (trace_edge_curve along the old curve displaced by its end moves);
//       an edge whose ends pass each other gives "an edge near (x, y, z)
//       collapses", a trace failing without a text "an edge near (x, y, z)
//       degenerates" (old front, two decimals); other trace texts unchanged.
// The edge pass runs on the kernel's pool, one result slot per edge, each
// job under the caller's cancel token (the worker's own put back afterwards,
// also when the job unwinds); the first failing edge in edge order is the
// answer. The vertex pass runs first, on the calling thread, one checkpoint
// per vertex; its first failure (the solver's text) ends the rebuild before
// any edge is cut. Lists of different lengths: "internal: face count
// mismatch".
//
// The result is fresh topology: every vertex, edge and face a new handle with
// stable id 0; new edges run from the old edge's stored front to its stored
// back with orientation true, and a wire uses them the way the old wire used
// the old edges; faces keep their orientation flags, wire structure and
// order. An edge whose new ends are one vertex stops with the edge
// constructor's text (the caller's guard reports it).
//
// For the shell operation's inner wall: edge_map and vertex_map lead from the
// old topology (by handle identity) to the new, and edge_faces gives each old
// edge's face indices in the order the walk met them, so the rims of open
// faces can be joined to the outer wall.
//
// Stand-ins: a face that keeps its own surface may be taken to lie on
// another one along some of its edges. Along such an edge the stand-in takes
// the face's place for the edge's new curve, and at the edge's end vertices
// a face with stand-ins on its edges there is represented by all of them
// instead of its own surface. The inner wall uses this where a round runs
// tangent into an opening: the round's offset never reaches the opening's
// own surface, but it meets the band swept from their common edge along
// the normal.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct ShellRebuild {
  std::vector<topology::Face> faces;  // one per input face, in order
  std::unordered_map<topology::EdgeId, topology::Edge> edge_map;
  std::unordered_map<topology::VertexId, topology::Vertex> vertex_map;
  std::unordered_map<topology::EdgeId, std::vector<std::size_t>> edge_faces;
  // Per face, whether it collapsed (its entry in faces is then empty); empty
  // when none did. Dropped edges have no entry in edge_map.
  std::vector<bool> collapsed;
};

// Collapsed faces: a round whose inner offset would be no wider than nothing
// (a wall at least as thick as its radius) leaves the rebuilt shell. Its
// vertices are merged into the representative given for each (vertices
// whose round's centres coincide: the two ends of an arc across it, or a
// ball corner's three), every edge of it whose ends merge is dropped, and
// edges of it with the same merged ends become one edge between its
// neighbours, whose offsets then meet directly at a sharp inner corner.
struct FaceCollapse {
  std::vector<bool> faces;  // per face; empty when none collapses
  std::unordered_map<topology::VertexId, topology::Vertex> merged_into;
};

struct EdgeStandIn {
  topology::EdgeId edge;
  std::size_t face;
  geometry::Surface surface;
};

base::Result<ShellRebuild, std::string> rebuild_shell_on_surfaces(
    std::span<const topology::Face> faces,
    std::span<const std::optional<geometry::Surface>> replacements,
    std::span<const double> face_deviations, double model_size,
    std::span<const EdgeStandIn> stand_ins = {}, const FaceCollapse* collapse = nullptr);

}  // namespace vantorel::kernel::adapter
