/*
 * Answers how edges, faces and corner vertices connect during a blend, matching them by identity,
 * and builds the straight edges that stand in for cut ones. An ordinary absence comes back as an
 * empty optional or an error value, while a missing table entry or a bad index throws KernelPanic.
 * The edge searches return the first match, so the order of the given span decides between several
 * candidates.
 */
#include "kernel/adapter/blends/blend_lookups.hpp"

#include <algorithm>

#include "kernel/adapter/bodies/profile_edges.hpp"
#include "kernel/adapter/blends/blend_lines.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

bool holds(const std::vector<std::uint64_t>& faces, std::uint64_t f) {
  return std::find(faces.begin(), faces.end(), f) != faces.end();
}

}  // namespace

base::Result<std::pair<Point3, Vector3>, BlendError> planar_face(
    const std::vector<FacePlane>& planes, std::uint64_t index) {
  const FacePlane& plane = at(planes, index);
  // A non-planar face is an expected input and gives an error value, unlike an index out of range,
  // which panics in at().
  if (!plane.is_plane)
    return base::Err(blend_unsupported_failure("a face next to a selected edge is not planar"));
  return std::pair{plane.origin, plane.normal};
}

BlendError blend_unsupported_failure(std::string message) {
  return BlendError{BlendErrorKind::kUnsupported, std::move(message)};
}

Edge apex_edge(BlendMap<VertexFace, Edge>& apex_edges,
               const BlendMap<VertexFace, Vertex>& corner_points, const Vertex& v,
               std::uint64_t f, const Vertex& apex) {
  const VertexFace key{v.id(), f};
  // Edges are keyed by identity, so a second call must return the stored edge; an equal new one
  // would count as a different edge. The apex is not part of the key, so the first apex given for
  // (V, f) stays in force.
  if (auto it = apex_edges.find(key); it != apex_edges.end()) return it->second;
  Edge made = line_edge(entry(corner_points, key), apex);
  apex_edges.emplace(key, made);
  return made;
}

std::optional<Vertex> moved_edge_end(const BlendTables& tables, const EdgeFaces& edge_faces,
                                     const Vertex& w, const Edge& x) {
  const VertexCorner* corner = tables.vertex_corners.find(w.id());
  if (corner == nullptr) return std::nullopt;
  if (corner->kind == CornerKind::kPatch) {
    const BlendCorner& ring = at(tables.corner_patches, corner->p0);
    // ring.edges and ring.near_vertices run in parallel: a match at position k takes the near
    // vertex k.
    for (std::size_t k = 0; k < ring.edges.size(); ++k)
      if (ring.edges[k].id() == x.id()) return at(ring.near_vertices, k);
    return std::nullopt;
  }
  if (corner->kind == CornerKind::kRunOut) {
    const RunOutRecord& run_out = entry(tables.run_outs, w.id());
    // The end edge of a run-out is settled by its record before the face search below; end_vertex
    // may be empty, as in variant 3. Other edges at the run-out fall through to that search.
    if (run_out.end_edge == x.id()) return run_out.end_vertex;
  }
  // The first face of X with a corner point at W supplies the end.
  for (std::uint64_t g : entry(edge_faces, x.id()))
    if (auto it = tables.corner_points.find(VertexFace{w.id(), g}); it != tables.corner_points.end())
      return it->second;
  return std::nullopt;
}

std::optional<Edge> edge_with_faces(std::span<const Edge> edges, const EdgeFaces& edge_faces,
                                    std::uint64_t f1, std::uint64_t f2) {
  for (const Edge& e : edges) {
    const std::vector<std::uint64_t>& faces = entry(edge_faces, e.id());
    // An edge listed with no faces is a broken invariant, so it panics instead of passing as a
    // non-match.
    if (faces.empty()) throw base::KernelPanic(kMissingEntry);
    if (holds(faces, f1) && holds(faces, f2)) return e;
  }
  return std::nullopt;
}

bool edge_not_plain(std::span<const Edge> edges,
                    const std::unordered_map<EdgeId, std::uint64_t>& blend_index_of_edge) {
  return std::any_of(edges.begin(), edges.end(), [&](const Edge& e) {
    return !edge_is_straight(e) || blend_index_of_edge.count(e.id()) != 0;
  });
}

std::optional<Edge> far_edge_on_face(std::span<const Edge> edges, const Edge& skip,
                                     const EdgeFaces& edge_faces,
                                     const std::pair<std::uint64_t, std::uint64_t>& end_faces,
                                     int k) {
  // Checked first, because the choice below would treat any k other than 0 as the second face.
  if (k != 0 && k != 1) throw base::KernelPanic("end face index out of range");
  const std::uint64_t face = k == 0 ? end_faces.first : end_faces.second;
  for (const Edge& e : edges) {
    if (e.id() == skip.id()) continue;
    if (holds(entry(edge_faces, e.id()), face)) return e;
  }
  return std::nullopt;
}

bool any_blended_edge(std::span<const Edge> edges,
                      const std::unordered_map<EdgeId, std::uint64_t>& blend_index_of_edge) {
  return std::any_of(edges.begin(), edges.end(),
                     [&](const Edge& e) { return blend_index_of_edge.count(e.id()) != 0; });
}

std::vector<std::pair<EdgeId, Edge>> shortened_far_edges(std::span<const Edge> far_edges,
                                                         std::span<const Vertex> new_vertices,
                                                         std::size_t first, std::size_t last,
                                                         const Vertex& w) {
  std::vector<std::pair<EdgeId, Edge>> out;
  for (std::size_t k = first; k < last; ++k) {
    // Tested inside the loop, so an empty range returns an empty list whatever the list sizes.
    if (k >= far_edges.size() || k >= new_vertices.size())
      throw base::KernelPanic("far edge index out of range");
    const Edge& f = far_edges[k];
    const Vertex& s = new_vertices[k];
    // The old identity is kept beside the new edge, which is a separate object. If F runs W → B
    // the result runs S → B; if it runs A → W, it runs A → S.
    out.emplace_back(f.id(), f.front().id() == w.id() ? line_edge(s, f.back()) : line_edge(f.front(), s));
  }
  return out;
}

}  // namespace vantorel::kernel::adapter::blend
