#pragma once
// A shell's faces copied, and converted into the fillet engine's NURBS form.
//
// Both walks share per-shell maps from source identities to new records:
// the vertex map (source point handle → new vertex, stable id kept) and the
// edge map (source curve handle → new edge in its own direction). An edge
// that two faces use, or one face twice, therefore becomes one new edge used
// as often, each use with the flag of its source use; a shared vertex stays
// shared. Nothing here writes into a handle of the source: every point,
// curve and surface of the result lives in a new block.
//
// The conversion logs what it made next to a deep copy of what it came
// from (NurbsConversionRecord), so that the geometry the engine leaves
// unchanged can be put back exactly afterwards.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/fillet/shell/fillet_shell.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::fillet {

// Source vertex → its copy, and source edge → its copy in the edge's own
// direction, for the faces of one shell.
template <class C>
struct ShellCopyMaps {
  std::unordered_map<topology::VertexId, topology::Vertex> vertices;
  std::unordered_map<topology::EdgeId, topology::BasicEdge<C>> edges;
};

// An independent copy of the faces, same length and order: new points,
// curves and surfaces; faces and edges with stable id 0, vertices with
// theirs; orientation flags as in the source.
std::vector<topology::Face> copy_shell_faces(std::span<const topology::Face> faces,
                                             ShellCopyMaps<geometry::Curve>& maps);

// Each edge of the run copied through the maps (its curve unchanged, of
// whatever kind, in a new block at first meeting) and appended with its
// use's flag.
void copy_edge_shared(const topology::Wire& run, ShellCopyMaps<geometry::Curve>& maps,
                      std::vector<topology::Edge>& out);

// Row i of the sampling grid of a surface without an exact rational form:
// the n + 1 points at u = i·(ub − ua)/n + ua, v = j·(vb − va)/n + va,
// j = 0..n, appended to `rows`.
void sample_surface_grid_row(const geometry::Surface& surface, double ua, double ub, double va,
                             double vb, std::size_t n, std::size_t i,
                             std::vector<std::vector<Point3>>& rows);

// What a conversion made, in append order, each next to a deep copy of its
// source.
struct NurbsConversionRecord {
  std::vector<std::pair<RationalCurve, geometry::Curve>> curve_pairs;
  std::vector<std::pair<NurbsSurface, geometry::Surface>> surface_pairs;
};

// The shared state of one shell's conversion. `failed` is set by the first
// face that cannot be converted.
struct ShellConversion {
  explicit ShellConversion(NurbsConversionRecord& record_) : record(record_) {}
  ShellCopyMaps<FilletCurve> maps;
  NurbsConversionRecord& record;
  bool failed = false;
};

// The face in NURBS form: converted wires, a new rational surface, stable id
// 0 and the source flag. Nothing, with `failed` set, when an edge curve has
// no rational form (a parameter curve) or a surface that must be sampled
// has an unbounded parameter range. Exact forms for planes, B-spline and
// NURBS surfaces and, where they exist, revolutions, spheres and tori;
// otherwise a 65 × 65 degree-1 patch through the surface's points over its
// parameter range, with the domain [0, 1]².
std::optional<Face> convert_face_to_nurbs(const topology::Face& face, ShellConversion& conversion);

// Every face converted in order with one shared context; nothing when a face
// fails (the record keeps what was appended before).
std::optional<std::vector<Face>> convert_shell_to_nurbs(std::span<const topology::Face> faces,
                                                        NurbsConversionRecord& record);

// The derivative estimate at t used for intersection-curve edges: the
// difference quotient over [t − h, t + h] clamped to the curve's range,
// projected onto the direction in which the curve's two surfaces meet
// (unit normals crossed, when at least 1e-6 long); the plain quotient where
// the surfaces are tangent or a foot point is missing. Other curve kinds
// give their exact derivative.
core::Vector3 intersection_curve_tangent(const geometry::Curve& curve, double t, double h);

}  // namespace vantorel::kernel::fillet
