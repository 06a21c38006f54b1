/*
 * Rebuilds a list of faces from fresh vertices, edges and surfaces. Three maps that live for one
 * call key each source record by its identity, so a record met again yields the copy already made.
 * Faces that meet along an edge therefore stay joined in the copy only when they are passed in the
 * same call.
 */
#include "kernel/adapter/booleans/shell_copies.hpp"

#include <unordered_map>

namespace vantorel::kernel::adapter {

using topology::Edge;
using topology::Face;
using topology::Vertex;

std::vector<Face> copy_shell_faces(std::span<const Face> faces) {
  std::unordered_map<topology::VertexId, Vertex> vertices;
  std::unordered_map<topology::EdgeId, Edge> edges;  // stored direction
  std::unordered_map<const void*, topology::Shared<topology::Surface>> surfaces;
  const auto vertex = [&](const Vertex& v) -> const Vertex& {
    auto it = vertices.find(v.id());
    if (it == vertices.end()) {
      Vertex copy(v.point());
      copy.set_stable_id(v.stable_id());
      it = vertices.emplace(v.id(), std::move(copy)).first;
    }
    return it->second;
  };
  // Whichever use comes first, the copy is built in the stored direction; the use's own direction
  // is put back on return, so two faces running opposite ways along an edge still share one
  // record.
  const auto edge = [&](const Edge& use) {
    auto it = edges.find(use.id());
    if (it == edges.end()) {
      Edge copy(vertex(use.vertices().first), vertex(use.vertices().second), use.curve());
      copy.set_stable_id(use.stable_id());
      it = edges.emplace(use.id(), std::move(copy)).first;
    }
    return use.orientation() ? it->second : it->second.inverse();
  };
  std::vector<Face> out;
  out.reserve(faces.size());
  for (const Face& face : faces) {
    std::vector<topology::Wire> wires;
    for (const topology::Wire& wire : face.boundaries()) {
      std::vector<Edge> copied;
      for (const Edge& use : wire) copied.push_back(edge(use));
      wires.emplace_back(std::move(copied));
    }
    auto s = surfaces.find(face.surface_handle().address());
    if (s == surfaces.end())
      s = surfaces.emplace(face.surface_handle().address(), topology::Shared(face.surface())).first;
    Face copy = Face::new_unchecked(std::move(wires), s->second);
    if (!face.orientation()) copy.invert();
    copy.set_stable_id(face.stable_id());
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace vantorel::kernel::adapter
