/*
 * Builds new faces and shells from existing ones in two ways. The plain copy uses its own caches,
 * keyed by the source's vertex and edge ids, and clones curves and surface. The moved copies leave
 * vertices and edges to the solid pipeline, which keeps its caches in TransformMaps. How long a
 * cache lives decides what the copy shares: one wire in the face functions, one shell in
 * map_shells.
 */
#include "kernel/adapter/modeling/face_copies.hpp"

#include <unordered_map>

#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/geometry/transformed.hpp"

namespace vantorel::kernel::adapter {

using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

namespace {

// The per-wire caches of a plain copy.
struct CopyCaches {
  // Keys are ids from the source, values are the new cells.
  std::unordered_map<topology::VertexId, Vertex> vertices;
  std::unordered_map<topology::EdgeId, Edge> edges;
};

Vertex copied_vertex(CopyCaches& caches, const Vertex& source) {
  auto it = caches.vertices.find(source.id());
  if (it != caches.vertices.end()) return it->second;
  Vertex copy(source.point());
  // A new vertex does not take over the id by itself, so it is carried across here.
  copy.set_stable_id(source.stable_id());
  return caches.vertices.emplace(source.id(), copy).first->second;
}

Wire copied_wire(const Wire& source) {
  CopyCaches caches;
  Wire out;
  for (const Edge& e : source) {
    auto it = caches.edges.find(e.id());
    // The edge is built once, from the vertex pair and curve of its first use, without regard to
    // the direction of that use.
    if (it == caches.edges.end()) {
      const Vertex front = copied_vertex(caches, e.vertices().first);
      const Vertex back = copied_vertex(caches, e.vertices().second);
      topology::Shared<geometry::Curve> curve(
          e.curve_handle().read([](const geometry::Curve& c) { return geometry::clone(c); }));
      it = caches.edges.emplace(e.id(), Edge(front, back, std::move(curve))).first;
    }
    // Direction is applied per use: an edge walked in and out gives one cached edge, pushed once
    // as it is and once inverted.
    out.push_back(e.orientation() ? it->second : it->second.inverse());
  }
  return out;
}

// Expects a copy whose flag is still true, as the freshly built faces here have; one inversion
// then matches a source whose flag is false.
Face with_flag_of(Face copy, const Face& source) {
  if (!source.orientation()) copy.invert();
  return copy;
}

std::vector<Edge> walked_edges(const Face& face) {
  std::vector<Edge> edges;
  face.for_each_walked_edge([&](const Edge& e) { edges.push_back(e); });
  return edges;
}

}  // namespace

Face deep_copy_face(const Face& face) {
  std::vector<Wire> wires;
  wires.reserve(face.boundaries().size());
  for (const Wire& w : face.boundaries()) wires.push_back(copied_wire(w));
  topology::Shared<geometry::Surface> surface(
      face.surface_handle().read([](const geometry::Surface& s) { return geometry::clone(s); }));
  return with_flag_of(Face::new_unchecked(std::move(wires), std::move(surface)), face);
}

void map_wire_edges(const Wire& edges, solid::TransformMaps& maps, const core::Matrix4& m,
                    Wire& out) {
  solid::transform_edge_use(edges, maps, m, out);
}

Face transformed_face(const Face& face, const core::Matrix4& m) {
  std::vector<Wire> wires;
  wires.reserve(face.boundaries().size());
  for (const Wire& w : face.boundaries()) {
    solid::TransformMaps maps;  // per wire: wires of one face share nothing
    Wire copy;
    copy.reserve(w.size());
    map_wire_edges(w, maps, m, copy);
    wires.push_back(std::move(copy));
  }
  topology::Shared<geometry::Surface> surface(face.surface_handle().read(
      [&](const geometry::Surface& s) { return geometry::transformed(s, m); }));
  return with_flag_of(Face::new_unchecked(std::move(wires), std::move(surface)), face);
}

std::vector<topology::Shell> map_shells(std::span<const topology::Shell> shells,
                                        const core::Matrix4& m) {
  // Sized up front, so that result i belongs to shell i even if a shell has no faces.
  std::vector<topology::Shell> out(shells.size());
  for (std::size_t i = 0; i < shells.size(); ++i) {
    // Declared inside the loop: faces of one shell find each other's vertices, the next shell
    // starts empty.
    solid::TransformMaps maps;
    out[i].faces.reserve(shells[i].faces.size());
    solid::transform_shell_faces(shells[i].faces, m, maps, out[i].faces);
  }
  return out;
}

std::vector<std::pair<Edge, Edge>> paired_boundary_edges(const Face& face_a, const Face& face_b) {
  const std::vector<Edge> a = walked_edges(face_a);
  const std::vector<Edge> b = walked_edges(face_b);
  std::vector<std::pair<Edge, Edge>> pairs;
  // Surplus edges of the longer walk are dropped: walks of 8 and 4 edges give 4 pairs.
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  pairs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) pairs.emplace_back(a[i], b[i]);
  return pairs;
}

}  // namespace vantorel::kernel::adapter
