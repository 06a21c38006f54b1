#include "kernel/meshing/face_job.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "base/panic.hpp"
#include "base/trace.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/mesh/face_label.hpp"
#include "kernel/meshing/boundary_loops.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/parameter_division.hpp"
#include "kernel/meshing/tolerances.hpp"
#include "kernel/meshing/trimmed_face.hpp"
#include "kernel/meshing/wire_projection.hpp"

namespace vantorel::kernel::meshing {
namespace {

const char* flag(bool b) { return b ? "true" : "false"; }

bool is_planar(const topology::Face& face) {
  return face.surface_handle().read(
      [](const geometry::Surface& s) { return std::holds_alternative<geometry::Plane>(s.kind); });
}

topology::MeshedWire polyline_wire(const topology::Wire& wire, const EdgeMap& edges) {
  topology::MeshedWire out;
  for (const topology::Edge& use : wire) {
    const topology::MeshedEdge* found = edges.find(use.id());
    if (!found) base::panic("tessellation: a boundary edge of a face has no polyline edge");
    out.push_back(use.orientation() ? *found : found->inverse());
  }
  return out;
}

// A spline surface none of whose four sides collapses to a point (each
// side's ends and middle apart): the one kind on which a boundary point's
// search is a Newton walk from its start, and where no pole lets a search
// answer from anywhere along a line.
bool spline_without_collapsed_side(const ModelSurface& surface) {
  const bool spline = std::holds_alternative<geometry::NurbsSurface>(surface.kind) ||
                      std::holds_alternative<geometry::BsplineSurface<Point3>>(surface.kind);
  if (!spline) return false;
  const SurfaceDomain domain = surface_domain(surface);
  if (!domain.bounded()) return false;
  const ParameterInterval u = *domain.u, v = *domain.v;
  const auto apart = [](const Point3& a, const Point3& b) {
    return std::abs(a.x - b.x) > kPointTolerance || std::abs(a.y - b.y) > kPointTolerance ||
           std::abs(a.z - b.z) > kPointTolerance;
  };
  const auto side_collapses = [&](auto at) {
    const Point3 a = at(0.0), m = at(0.5), b = at(1.0);
    return !apart(a, m) && !apart(m, b);
  };
  for (const double fixed_u : {u.lo, u.hi})
    if (side_collapses([&](double f) { return surface_point(surface, fixed_u, v.lo + (v.hi - v.lo) * f); }))
      return false;
  for (const double fixed_v : {v.lo, v.hi})
    if (side_collapses([&](double f) { return surface_point(surface, u.lo + (u.hi - u.lo) * f, fixed_v); }))
      return false;
  return true;
}

// The surface's domain when the face's one wire has its corners on the
// domain's four corners and no vertex elsewhere (within the chord
// tolerance), as a cylinder's quarter between two planes across its axis
// has: a face whose boundary then most likely runs around the whole
// domain. A face the guess misses costs one division of the domain more,
// never another mesh; on a surface closed both ways, whose four corners are
// one point, the corners alone told nothing, and each quarter of a rational
// torus divided the whole torus in vain (70 % of its measurement).
std::optional<ParameterRect> spanned_domain(const topology::Face& face, const ModelSurface& surface,
                                            double tolerance) {
  if (face.boundaries().size() != 1 || face.boundaries().front().size() != 4) return std::nullopt;
  const SurfaceDomain domain = surface_domain(surface);
  if (!domain.bounded()) return std::nullopt;
  const ParameterRect box{domain.u->lo, domain.u->hi, domain.v->lo, domain.v->hi};
  const std::array<Point3, 4> corners{
      surface_point(surface, box.u_lo, box.v_lo), surface_point(surface, box.u_hi, box.v_lo),
      surface_point(surface, box.u_hi, box.v_hi), surface_point(surface, box.u_lo, box.v_hi)};
  for (const Point3& corner : corners) {
    bool met = false;
    for (const topology::Edge& edge : face.boundaries().front())
      met = met || core::distance(edge.vertices().first.point(), corner) <= tolerance ||
            core::distance(edge.vertices().second.point(), corner) <= tolerance;
    if (!met) return std::nullopt;
  }
  const auto on_a_corner = [&](const Point3& p) {
    return std::any_of(corners.begin(), corners.end(),
                       [&](const Point3& corner) { return core::distance(p, corner) <= tolerance; });
  };
  for (const topology::Edge& edge : face.boundaries().front())
    if (!on_a_corner(edge.vertices().first.point()) || !on_a_corner(edge.vertices().second.point()))
      return std::nullopt;
  return box;
}

std::optional<mesh::PolygonMesh> mesh_trimmed(const topology::Face& face,
                                              const ModelSurface& surface,
                                              const std::vector<topology::MeshedWire>& wires,
                                              std::uint64_t number, const FaceJobContext& context) {
  if (boundary_projection_trace_enabled()) mesh::set_current_face_label(number);
  const double tolerance = context.options.tolerance;
  // Measuring meshes (ruled strips: mass properties alone read them, and
  // the face-mesh cache keys them apart) of spline faces without a pole
  // start each boundary point's search where the last step leads; every
  // other mesh keeps its searches.
  const bool measuring = context.options.ruled_strips && spline_without_collapsed_side(surface);
  std::optional<mesh::PolyBoundary> boundary;
  const auto project = [&] {
    std::vector<Polyline> polylines;
    polylines.reserve(wires.size());
    for (const topology::MeshedWire& wire : wires) {
      std::optional<Polyline> p = project_boundary_wire(surface, wire, tolerance, context.search,
                                                        context.searches, measuring);
      if (!p) return;
      polylines.push_back(std::move(*p));
    }
    boundary = build_poly_boundary(std::move(polylines), surface, tolerance);
  };
  // The grid of a face that spans its surface's domain depends on the
  // surface and the tolerance alone, so another thread works it out while
  // this one projects the boundary: one after the other they took about
  // half and a third of a cylinder quarter's job. A grid that does not come
  // out (a stop, a failure) is left to the triangulation, which meets the
  // same where it divides the face.
  std::shared_ptr<const PreparedGrid> prepared;
  const std::optional<ParameterRect> spanned =
      measuring ? spanned_domain(face, surface, tolerance) : std::nullopt;
  if (spanned) {
    isolated([&] {
      fork_join(project, [&] {
        try {
          prepared = prepare_rectangle_face_grid(surface, *spanned, tolerance, context.options);
        } catch (...) {
          prepared.reset();
        }
      });
    });
  } else {
    project();
  }
  if (!boundary) return std::nullopt;
  return mesh_trimmed_face(surface, *boundary, tolerance, context.options, kModelFaceNumber,
                           prepared.get());
}

}  // namespace

std::string_view to_string(FaceDropReason reason) {
  switch (reason) {
    case FaceDropReason::kUnboundedDomain:
      return "unbounded-domain";
    case FaceDropReason::kBoundaryProjectionFailed:
      return "boundary-projection-failed";
    case FaceDropReason::kEmptyTessellation:
      break;
  }
  return "empty-tessellation";
}

std::optional<FaceDropReason> face_drop_reason(const std::optional<mesh::PolygonMesh>& mesh,
                                               bool untrimmed) {
  if (mesh) {
    if (!mesh->has_no_faces()) return std::nullopt;
    return FaceDropReason::kEmptyTessellation;
  }
  return untrimmed ? FaceDropReason::kUnboundedDomain : FaceDropReason::kBoundaryProjectionFailed;
}

template <TessellationSurface S>
std::string face_drop_line(const S& surface, std::uint64_t face, FaceDropReason reason,
                           std::size_t wires, std::size_t edges) {
  std::string line = "FACE_DROP face=" + std::to_string(face) + " reason=";
  line += to_string(reason);
  line += " surface=";
  line += surface_type_path(surface);
  line += " loops=" + std::to_string(wires) + " edges=" + std::to_string(edges) +
          " periodic_u=" + flag(periodic_by_kind(surface, 0)) +
          " periodic_v=" + flag(periodic_by_kind(surface, 1));
  return line;
}

template <TessellationSurface S>
void face_drop_trace(const S& surface, std::uint64_t face,
                     const std::optional<mesh::PolygonMesh>& mesh, bool untrimmed,
                     std::size_t wires, std::size_t edges) {
  const std::optional<FaceDropReason> reason = face_drop_reason(mesh, untrimmed);
  if (!reason || !face_drop_enabled()) return;
  base::trace_line(face_drop_line(surface, face, *reason, wires, edges));
}

topology::MeshedFace tessellate_face(const topology::Face& face, std::uint64_t number,
                                     const FaceJobContext& context) {
  cancel_checkpoint();
  std::vector<topology::MeshedWire> wires;
  wires.reserve(face.boundaries().size());
  std::size_t edge_uses = 0;
  for (const topology::Wire& wire : face.boundaries()) {
    wires.push_back(polyline_wire(wire, context.edges));
    edge_uses += wire.size();
  }
  // Traced runs mesh every face, so that each writes its lines.
  const bool remembered = context.remembered_meshes && !mesh_trace_enabled() &&
                          !boundary_projection_trace_enabled() && !face_drop_enabled();
  // A remembered mesh is shared, not copied: the face gets the cache's own
  // cell, and a fresh mesh is stored in the very cell the face holds.
  FaceMeshKey key;
  std::optional<SharedFaceMesh> cell;
  if (context.planar_faces_unmeshed && is_planar(face))
    cell.emplace(std::optional<mesh::PolygonMesh>{});
  else if (remembered)
    cell = find_face_mesh(face, context.options, context.search, key);
  if (!cell) {
    std::optional<mesh::PolygonMesh> mesh;
    const ModelSurface surface = face.surface();
    // Meshing places every boundary point on this copy, which nothing
    // changes until it is dropped.
    const geometry::PresearchTrust trust(std::get_if<geometry::NurbsSurface>(&surface.kind));
    const bool untrimmed = edge_uses == 0;
    if (untrimmed) {
      const SurfaceDomain domain = surface_domain(surface);
      if (domain.bounded())
        mesh = mesh_untrimmed_face(surface, {domain.u->lo, domain.u->hi, domain.v->lo, domain.v->hi},
                                   context.options.tolerance, context.options);
    } else {
      mesh = mesh_trimmed(face, surface, wires, number, context);
    }
    face_drop_trace(surface, number, mesh, untrimmed, wires.size(), edge_uses);
    cell.emplace(std::move(mesh));
    if (remembered) store_face_mesh(std::move(key), *cell);
  }
  topology::MeshedFace out = topology::MeshedFace::new_unchecked(std::move(wires), std::move(*cell));
  if (!face.orientation()) out.invert();
  out.set_stable_id(face.stable_id());
  return out;
}

template std::string face_drop_line(const ModelSurface&, std::uint64_t, FaceDropReason, std::size_t,
                                    std::size_t);
template std::string face_drop_line(const StepSurface&, std::uint64_t, FaceDropReason, std::size_t,
                                    std::size_t);
template void face_drop_trace(const ModelSurface&, std::uint64_t,
                              const std::optional<mesh::PolygonMesh>&, bool, std::size_t,
                              std::size_t);
template void face_drop_trace(const StepSurface&, std::uint64_t,
                              const std::optional<mesh::PolygonMesh>&, bool, std::size_t,
                              std::size_t);

}  // namespace vantorel::kernel::meshing
