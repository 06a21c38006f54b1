#pragma once
// The (u, v) loop of an imported face's wire built from its edges' parameter
// curves, edge by edge, instead of searching every boundary point.
//
// Records: per usable edge of the wire (taken back to front, each inverted,
// when the face runs against its surface), its (u, v) polyline on the face's
// surface when it has one and its 3-D polyline (the shell's shared one at
// the shell's polyline tolerance, resampled at any other tolerance), both in
// wire direction.
//
// Per-edge route (tried first; its loop wins): starting at the first edge
// with a parameter curve, every edge becomes a chunk of records that
// continues from where the previous chunk ended (edge_pieces.hpp): on a
// periodic surface its points are projected first and its parameter curve
// resampled to its points only when that fails; elsewhere the other way
// round; last, the parameter curve as it is. Chunks are joined dropping a
// duplicate first record (same (u, v) within 1e-9, or a different 3-D point);
// a seam crossing (same point, different (u, v)) keeps both.
// Concatenation route (the fallback): all edges' parameter curves joined as
// they are, wrapped into the domain, as one loop; none when one is missing.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "kernel/meshing/boundary_projection.hpp"
#include "kernel/meshing/edge_pieces.hpp"
#include "kernel/meshing/periodic_seams.hpp"
#include "kernel/meshing/tessellation_surface.hpp"
#include "kernel/meshing/wire_projection.hpp"

namespace vantorel::kernel::meshing {

using StepCurve = geometry::step_geometry::Curve;

// (edge curve, face surface, tolerance) → the edge's (u, v) polyline on the
// surface in the curve's own direction, or none. The imported-geometry layer
// provides it; an empty function gives none for every edge.
using EdgeUvPolyline = std::function<std::optional<std::vector<Point2>>(
    const StepCurve& curve, const StepSurface& surface, double tolerance)>;

// What the boundary of one imported wire is built from.
struct StepWireContext {
  std::span<const StepEdgeUse> wire;
  bool face_orientation = true;
  std::span<const StepCurve> edge_curves;
  std::span<const std::vector<Point3>> edge_polylines;
  double polyline_tolerance = 0.0;
  std::optional<double> angle_limit;
  const StepSurface* surface = nullptr;
  BoundaryPointSearch search;
  EdgeUvPolyline edge_uv;
};

struct EdgeCurves {
  std::optional<std::vector<Point2>> uv;
  std::vector<Point3> points;
  std::uint64_t edge = 0;
  bool forward = true;
};

// The wire's edge uses in boundary order (reversed and inverted when the
// face runs against its surface).
std::vector<StepEdgeUse> oriented_uses(std::span<const StepEdgeUse> wire, bool face_orientation);

// None when the edge number lies beyond the curve table, or (at the shell's
// polyline tolerance) beyond the polyline table.
std::optional<EdgeCurves> edge_curves(const StepWireContext& context, std::uint64_t edge,
                                      bool forward, double tolerance);

// The (u, v) polyline resampled by (u, v) arc length to one pair per 3-D
// point (the last pair the polyline's last), each wrapped toward its
// predecessor (the first toward the cursor); the records with the advanced
// cursor, none when either list is empty or a wrap fails.
std::optional<std::pair<VertexRun, PieceCursor>> resample_parameter_curve(
    const StepSurface& surface, std::span<const Point2> uv, std::span<const Point3> points,
    const PieceCursor& cursor);

// The wire's closed loop (first record repeated at the end), or none.
std::optional<Polyline> boundary_from_parameter_curves(const StepWireContext& context,
                                                       double tolerance);

}  // namespace vantorel::kernel::meshing
