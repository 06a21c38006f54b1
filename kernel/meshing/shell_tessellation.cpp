#include "kernel/meshing/shell_tessellation.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/meshing/edge_sampling.hpp"
#include "kernel/meshing/face_job.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/tolerances.hpp"
#include "kernel/topology/handle_id_table.hpp"

namespace vantorel::kernel::meshing {
namespace {

// The first use met of each vertex, by identity: its polyline edges keep
// that use's vertex object.
using VertexMap = topology::HandleIdTable<topology::VertexTag, const topology::Vertex*>;

// The distinct edges of the faces' wires, in the order they are first met,
// as the faces hold them: both passes of a measurement list the same edges
// at once, and copies of them raised and lowered each shared count twice
// more, in turn on two threads.
std::vector<const topology::Edge*> distinct_edges(std::span<const topology::Face> faces) {
  std::size_t uses = 0;
  for (const topology::Face& face : faces)
    for (const topology::Wire& wire : face.boundaries()) uses += wire.size();
  std::vector<const topology::Edge*> edges;
  edges.reserve(uses);
  topology::HandleIdSet<topology::EdgeTag> seen(uses);
  for (const topology::Face& face : faces)
    for (const topology::Wire& wire : face.boundaries())
      for (const topology::Edge& edge : wire)
        if (seen.insert(edge.id())) edges.push_back(&edge);
  return edges;
}

VertexMap vertex_map(std::span<const topology::Edge* const> edges) {
  VertexMap map(2 * edges.size());
  for (const topology::Edge* edge : edges) {
    map.try_emplace(edge->vertices().first.id(), &edge->vertices().first);
    map.try_emplace(edge->vertices().second.id(), &edge->vertices().second);
  }
  return map;
}

const topology::Vertex& mapped_vertex(const VertexMap& map, const topology::Vertex& v) {
  const topology::Vertex* const* found = map.find(v.id());
  if (!found) base::panic("tessellation: an edge vertex is missing from the vertex map");
  return **found;
}

EdgeMap polyline_edges(std::span<const topology::Edge* const> edges, const VertexMap& vertices,
                       const mesh::TessellationOptions& options, bool remembered,
                       const KnownPolylines* given) {
  // An edge's polyline edge, from its remembered points when `known` holds
  // them, else sampled (and remembered under `key`).
  const auto polyline_edge = [&](std::size_t i, std::shared_ptr<const std::vector<Point3>> known,
                                 FaceMeshKey& key) {
    const topology::Edge& edge = *edges[i];
    const topology::Vertex& front = mapped_vertex(vertices, edge.vertices().first);
    const topology::Vertex& back = mapped_vertex(vertices, edge.vertices().second);
    topology::PolylineCurve polyline;
    if (known) {
      polyline.points = *known;
    } else {
      const geometry::Curve curve = edge.curve();
      polyline.points = sample_edge_polyline(curve, options.tolerance, options.normal_angle_limit);
      snap_ends_to_vertices(polyline.points, front.point(), back.point(), options.tolerance);
      if (remembered)
        store_edge_polyline(std::move(key), std::make_shared<const std::vector<Point3>>(polyline.points));
    }
    topology::MeshedEdge out(front, back, topology::Shared<topology::PolylineCurve>(std::move(polyline)));
    out.set_stable_id(edge.stable_id());
    return out;
  };
  const auto found = [&](const topology::Edge& edge,
                         FaceMeshKey& key) -> std::shared_ptr<const std::vector<Point3>> {
    if (given) {
      const std::shared_ptr<const std::vector<Point3>>* points = given->find(edge.id());
      if (points && *points) return *points;
    }
    return remembered ? find_edge_polyline(edge, options.tolerance, options.normal_angle_limit, key)
                      : nullptr;
  };
  std::vector<topology::MeshedEdge> polylines;
  if (edges.size() < kPoolSmallJobsFrom) {
    // A few edges (a cylinder's twelve) are looked up on the calling
    // thread, where their look-ups cost less than a turn of the pool (both
    // passes of a measurement find every edge remembered); only those
    // missing are sampled on the pool.
    std::vector<FaceMeshKey> keys(edges.size());
    std::vector<std::shared_ptr<const std::vector<Point3>>> known(edges.size());
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      known[i] = found(*edges[i], keys[i]);
      if (!known[i]) missing.push_back(i);
    }
    std::vector<std::optional<topology::MeshedEdge>> sampled(edges.size());
    parallel_for_index(missing.size(), [&](std::size_t k) {
      const std::size_t i = missing[k];
      sampled[i].emplace(polyline_edge(i, nullptr, keys[i]));
    });
    polylines.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i)
      polylines.push_back(known[i] ? polyline_edge(i, known[i], keys[i]) : std::move(*sampled[i]));
  } else {
    polylines = parallel_map(edges.size(), [&](std::size_t i) {
      FaceMeshKey key;
      return polyline_edge(i, found(*edges[i], key), key);
    });
  }
  EdgeMap map(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) map.emplace(edges[i]->id(), std::move(polylines[i]));
  return map;
}

}  // namespace

void snap_ends_to_vertices(std::vector<Point3>& points, const Point3& front, const Point3& back,
                           double tolerance) {
  if (points.empty()) return;
  if (core::distance(points.front(), front) <= tolerance) points.front() = front;
  if (core::distance(points.back(), back) <= tolerance) points.back() = back;
}

std::string tolerance_stop_message() {
  return "tolerance must be no less than " + base::fixed_number(kMinTolerance, 6);
}

namespace {

// The faces' numbers, those whose boundary polylines hold the most points
// first (ties in face order); a planar face left to its boundary costs
// nothing unless `planar_free` is false (its job then sums over those
// points). Counted on the pool, a job per face, from kPoolSmallJobsFrom
// faces on.
std::vector<std::size_t> longest_boundaries_first(std::span<const topology::Face> faces,
                                                  const EdgeMap& polylines, bool planar_free) {
  const std::vector<std::size_t> points =
      parallel_map_from(kPoolSmallJobsFrom, faces.size(), [&](std::size_t i) -> std::size_t {
    const topology::Face& face = faces[i];
    if (planar_free && face.surface_handle().read([](const geometry::Surface& s) {
          return std::holds_alternative<geometry::Plane>(s.kind);
        }))
      return 0;
    std::size_t n = 0;
    for (const topology::Wire& wire : face.boundaries())
      for (const topology::Edge& edge : wire) {
        if (const topology::MeshedEdge* polyline = polylines.find(edge.id()))
          n += polyline->curve_handle().read([](const topology::PolylineCurve& c) { return c.points.size(); });
      }
    return n;
  });
  return largest_first(points);
}

// The polyline edges of the faces' edges.
EdgeMap polylines_of(std::span<const topology::Face> faces,
                     const mesh::TessellationOptions& options, bool remembered_meshes,
                     const KnownPolylines* given) {
  const std::vector<const topology::Edge*> edges = distinct_edges(faces);
  const VertexMap vertices = vertex_map(edges);
  // The edge jobs are short, and the thread that waits for them takes on
  // none of the other work on the pool meanwhile: a face job of another
  // pass running at the same time (the two passes of a measurement) held
  // this pass's faces back as long as that face took.
  return isolated(
      [&] { return polyline_edges(edges, vertices, options, remembered_meshes, given); });
}

MeshShell triangulate(std::span<const topology::Face> faces,
                      const mesh::TessellationOptions& options, const PointSearchSettings& search,
                      const SurfaceSearches<ModelSurface>& searches, bool remembered_meshes,
                      PlanarFaces planar = PlanarFaces::kMeshed, const PassAids& aids = {}) {
  if (!(options.tolerance >= kMinTolerance)) base::panic(tolerance_stop_message());
  // The faces from `first` on, as many as `part` holds, meshed on their
  // polylines.
  const auto mesh_part = [&](std::size_t first, std::span<const topology::Face> part,
                             const EdgeMap& polylines) {
    const FaceJobContext context{options,
                                 polylines,
                                 search,
                                 searches,
                                 remembered_meshes && aids.face_meshes_remembered,
                                 planar == PlanarFaces::kBoundaryOnly};
    // Face jobs differ in cost by a hundred times and more (the corner
    // patches of a rounded box against its planes); the longest boundaries,
    // which mostly go with the largest meshes, are started first, so that
    // none of the largest is left to start when the others are done.
    const std::vector<std::size_t> order = isolated([&] {
      return longest_boundaries_first(part, polylines,
                                      planar == PlanarFaces::kBoundaryOnly && !aids.meshed);
    });
    return parallel_map_in_order(order, [&](std::size_t k) {
      const std::size_t i = first + k;
      topology::MeshedFace face = tessellate_face(faces[i], static_cast<std::uint64_t>(i), context);
      if (aids.meshed) aids.meshed(i, face);
      if (aids.read_whole && aids.read_whole(i)) {
        topology::MeshedFace bare = topology::MeshedFace::new_unchecked({}, face.surface_handle());
        bare.set_stable_id(face.stable_id());
        if (!face.orientation()) bare.invert();
        return bare;
      }
      if (aids.meshes_released)
        face.set_surface_handle(topology::Shared<topology::FaceMesh>(topology::FaceMesh{}));
      return face;
    });
  };
  MeshShell shell;
  if (!aids.block_meshed) {
    const EdgeMap polylines = polylines_of(faces, options, remembered_meshes, aids.polylines);
    shell.faces = mesh_part(0, faces, polylines);
    return shell;
  }
  // Sampled once for the shell unless each block samples its own; a shell
  // of one block is sampled whole either way.
  std::optional<EdgeMap> shell_polylines;
  if (!aids.polylines_per_block || faces.size() <= kShellBlockFaces)
    shell_polylines.emplace(polylines_of(faces, options, remembered_meshes, aids.polylines));
  for (std::size_t first = 0; first < faces.size(); first += kShellBlockFaces) {
    const std::span<const topology::Face> part =
        faces.subspan(first, std::min(kShellBlockFaces, faces.size() - first));
    std::optional<EdgeMap> own_polylines;
    if (!shell_polylines)
      own_polylines.emplace(polylines_of(part, options, remembered_meshes, aids.polylines));
    std::vector<topology::MeshedFace> meshed =
        mesh_part(first, part, shell_polylines ? *shell_polylines : *own_polylines);
    aids.block_meshed(first, meshed);
  }
  return shell;
}

}  // namespace

MeshShell triangulate_shells_with(std::span<const topology::Face> faces,
                                  const mesh::TessellationOptions& options,
                                  const PointSearchSettings& search,
                                  const SurfaceSearches<ModelSurface>& searches) {
  return triangulate(faces, options, search, searches, false);
}

MeshShell triangulate_shells(std::span<const topology::Face> faces,
                             const mesh::TessellationOptions& options, PlanarFaces planar,
                             const PassAids& aids) {
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  return triangulate(
      faces, options,
      PointSearchSettings{PointSearchKind::kFirstPass, options.search_trials, options.size_tolerance},
      searches, true, planar, aids);
}

MeshShell triangulate_shells_retry(std::span<const topology::Face> faces,
                                   const mesh::TessellationOptions& options, PlanarFaces planar,
                                   const PassAids& aids) {
  const SurfaceSearches<ModelSurface> searches = model_surface_searches();
  return triangulate(faces, options,
                     PointSearchSettings{PointSearchKind::kLenient, options.search_trials, 0.0},
                     searches, true, planar, aids);
}

}  // namespace vantorel::kernel::meshing
