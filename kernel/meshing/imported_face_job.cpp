/*
 * Turns one face into a mesh in two steps: each wire becomes a (u, v) polyline, then the polylines
 * together form the boundary inside which the surface is meshed. tessellate_step_face drives this
 * and calls project_step_wire wire by wire, stopping at the first that yields none. A face without
 * edge uses skips the boundary when its surface domain is bounded. A failed boundary shows as an
 * empty mesh in the result, beside the face's wires and orientation. The options, geometry and
 * searches pointers of StepJobContext must be set before either function is called.
 */
#include "kernel/meshing/imported_face_job.hpp"

#include <string>
#include <utility>

#include "base/trace.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/step_surface_search.hpp"
#include "kernel/meshing/boundary_loops.hpp"
#include "kernel/meshing/face_job.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/parameter_division.hpp"
#include "kernel/meshing/tolerances.hpp"
#include "kernel/meshing/trimmed_face.hpp"

namespace vantorel::kernel::meshing {
namespace {

// The number of the wire's uses whose edge exists and has a (u, v) polyline
// on the surface, for the exact-boundary trace line.
std::size_t edges_with_parameter_curves(const StepWireContext& context, double tolerance) {
  std::size_t k = 0;
  for (const StepEdgeUse& use : context.wire) {
    // The number is compared at full width before it is narrowed to an index, and the edge_uv test
    // keeps an empty std::function from being called, which would throw.
    if (use.edge >= context.edge_curves.size() || !context.edge_uv) continue;
    if (context.edge_uv(context.edge_curves[static_cast<std::size_t>(use.edge)], *context.surface,
                        tolerance))
      ++k;
  }
  return k;
}

std::string uv_text(const Point2& p) { return "(" + fixed(p.x, 6) + "," + fixed(p.y, 6) + ")"; }

}  // namespace

SurfaceSearches<StepSurface> step_surface_searches() {
  return {
      [](const StepSurface& s, const Point3& p, std::optional<Point2> hint, std::size_t trials) {
        return geometry::step_geometry::find_parameter(s, p, hint, trials);
      },
      [](const StepSurface& s, const Point3& p, std::optional<Point2> hint, std::size_t trials) {
        return geometry::step_geometry::nearest_parameter(s, p, hint, trials);
      },
  };
}

std::vector<double> halving_ladder(double x) {
  std::vector<double> ladder{x};
  double rung = x;
  for (int k = 0; k < 4; ++k) {
    rung /= 2.0;
    // The negated test also stops on NaN. From 1e-5 the rungs 5e-6, 2.5e-6 and 1.25e-6 pass and
    // 6.25e-7 ends the ladder; x itself is kept whatever its size.
    if (!(rung > kMinTolerance)) break;
    ladder.push_back(rung);
  }
  return ladder;
}

std::optional<Polyline> project_step_wire(const StepFace& face, const StepWire& wire,
                                          std::uint64_t number, const StepJobContext& context) {
  const BoundaryPointSearch search = pass_search(context.search, *context.searches, face.surface);
  // wc holds spans and pointers into face, wire and context, so it must not outlive them.
  StepWireContext wc;
  wc.wire = wire;
  wc.face_orientation = face.orientation;
  wc.edge_curves = context.geometry->curves;
  wc.edge_polylines = context.edge_polylines;
  wc.polyline_tolerance = context.tolerance;
  wc.angle_limit = context.options->normal_angle_limit;
  wc.surface = &face.surface;
  wc.search = search;
  wc.edge_uv = context.edge_uv;
  const double t = context.tolerance;
  std::optional<Polyline> exact = boundary_from_parameter_curves(wc, t);
  // The count calls edge_uv again for the wire's edges, so it is made only when the line will be
  // written.
  if (mesh_trace_enabled())
    base::trace_line("mesh_trace face=" + std::to_string(number) + " stage=exact-boundary edges=" +
                     std::to_string(edges_with_parameter_curves(wc, t)) + "/" +
                     std::to_string(wire.size()) + " success=" + (exact ? "true" : "false"));
  if (exact) return exact;
  const std::vector<double> ladder = halving_ladder(t);
  // Rung 0 is t, which has just failed, so the retries start at rung 1. For t = 0.01 they run at
  // 0.005, 0.0025, 0.00125 and 0.000625, and the first loop found is returned.
  for (std::size_t k = 1; k < ladder.size(); ++k)
    if (std::optional<Polyline> finer = boundary_from_parameter_curves(wc, ladder[k])) return finer;
  const WirePoints points = collect_wire_points(wire, face.orientation, context.edge_polylines);
  return project_wire_points(face.surface, points, t, search);
}

StepFaceResult tessellate_step_face(const StepFace& face, std::uint64_t number,
                                    const StepJobContext& context) {
  cancel_checkpoint();
  const MeshClock::time_point face_start = MeshClock::now();
  const mesh::TessellationOptions& options = *context.options;
  StepFaceResult result{face.wires, std::nullopt, face.orientation};
  std::size_t edge_uses = 0;
  for (const StepWire& w : face.wires) edge_uses += w.size();
  // Edge uses are counted, not wires, so a face whose wires are all empty is untrimmed too.
  const bool untrimmed = edge_uses == 0;
  const SurfaceDomain domain = surface_domain(face.surface);
  // The four limits are read only once bounded() holds. An untrimmed face on an unbounded domain
  // goes on to the boundary path below.
  if (untrimmed && domain.bounded()) {
    result.mesh = mesh_untrimmed_face(
        face.surface, {domain.u->lo, domain.u->hi, domain.v->lo, domain.v->hi}, context.tolerance,
        options);
    mesh_trace(number, "untrimmed", "ok", face_start);
    face_drop_trace(face.surface, number, result.mesh, untrimmed, face.wires.size(), edge_uses);
    return result;
  }
  MeshClock::time_point start = MeshClock::now();
  std::vector<Polyline> polylines;
  std::size_t points = 0;
  bool failed = false;
  for (const StepWire& wire : face.wires) {
    std::optional<Polyline> p = project_step_wire(face, wire, number, context);
    if (!p) {
      // One lost wire fails the whole face: a mesh made from the others would ignore part of its
      // boundary.
      failed = true;
      break;
    }
    points += p->size();
    polylines.push_back(std::move(*p));
  }
  if (failed) {
    mesh_trace(number, "preboundary", "failed", start);
  } else {
    // The loop count must be read here, before polylines is moved into build_poly_boundary.
    mesh_trace(number, "preboundary",
               "loops=" + std::to_string(polylines.size()) + " points=" + std::to_string(points),
               start);
    // Restarting the clock gives each stage its own time, while face_start still covers the whole
    // face.
    start = MeshClock::now();
    const std::optional<mesh::PolyBoundary> boundary =
        build_poly_boundary(std::move(polylines), face.surface, context.tolerance);
    if (!boundary) {
      mesh_trace(number, "polyboundary", "failed", start);
    } else {
      mesh_trace(number, "polyboundary",
                 "closed_loops=" + std::to_string(boundary->loops().size()) +
                     " uv_min=" + uv_text(boundary->uv_min()) + " uv_max=" + uv_text(boundary->uv_max()),
                 start);
      start = MeshClock::now();
      result.mesh = mesh_trimmed_face(face.surface, *boundary, context.tolerance, options, number);
      mesh_trace(number, "trimmed",
                 "tris=" + std::to_string(result.mesh->tri_faces.size()) +
                     " quads=" + std::to_string(result.mesh->quad_faces.size()),
                 start);
    }
  }
  mesh_trace(number, "face", std::string("surface=") + (result.mesh ? "true" : "false"), face_start);
  face_drop_trace(face.surface, number, result.mesh, untrimmed, face.wires.size(), edge_uses);
  return result;
}

}  // namespace vantorel::kernel::meshing
