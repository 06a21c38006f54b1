/*
 * Flattens shells into a face list, rebuilds faces under a matrix and widens a box by vertex
 * points. The rebuild descends from face to wire to edge to vertex, and the maps handed down are
 * consulted before an edge or vertex is built, so an edge met from two faces is built once. The
 * maps are keyed by source id and not by matrix, so a given set must stay with a single matrix.
 */
#include "kernel/solid/pipeline/operand_copies.hpp"

#include "kernel/geometry/transformed.hpp"

namespace vantorel::kernel::solid {

using core::Point3;

std::vector<topology::Face> shell_faces(const std::vector<topology::Shell>& shells) {
  std::vector<topology::Face> out;
  for (const topology::Shell& s : shells)
    for (const topology::Face& f : s.faces) out.push_back(f);
  return out;
}

topology::Vertex transform_vertex(TransformMaps& maps, const topology::Vertex& vertex,
                                  const core::Matrix4& m) {
  // The key is the vertex's identity, not its position: two separate vertices at one point stay
  // separate.
  auto it = maps.vertices.find(vertex.id());
  if (it != maps.vertices.end()) return it->second;
  const Point3 p = vertex.point();
  const auto& c = m.cols;
  // The first index of c is the column, so the shift sits in c[3]. The divisions below need a
  // nonzero w.
  const double w = c[0][3] * p.x + c[1][3] * p.y + c[2][3] * p.z + c[3][3];
  const Point3 q((c[0][0] * p.x + c[1][0] * p.y + c[2][0] * p.z + c[3][0]) / w,
                 (c[0][1] * p.x + c[1][1] * p.y + c[2][1] * p.z + c[3][1]) / w,
                 (c[0][2] * p.x + c[1][2] * p.y + c[2][2] * p.z + c[3][2]) / w);
  topology::Vertex copy(q);
  copy.set_stable_id(vertex.stable_id());
  return maps.vertices.emplace(vertex.id(), copy).first->second;
}

void transform_edge_use(const topology::Wire& edges, TransformMaps& maps, const core::Matrix4& m,
                        topology::Wire& out) {
  for (const topology::Edge& e : edges) {
    auto it = maps.edges.find(e.id());
    if (it == maps.edges.end()) {
      const topology::Vertex front = transform_vertex(maps, e.vertices().first, m);
      const topology::Vertex back = transform_vertex(maps, e.vertices().second, m);
      topology::Shared<geometry::Curve> curve(
          e.curve_handle().read([&](const geometry::Curve& c) { return geometry::transformed(c, m); }));
      it = maps.edges.emplace(e.id(), topology::Edge(front, back, std::move(curve))).first;
    }
    // The map holds the forward edge whichever use came first, so a reversed use takes the inverse
    // of that same edge.
    out.push_back(e.orientation() ? it->second : it->second.inverse());
  }
}

void transform_shell_faces(const std::vector<topology::Face>& faces, const core::Matrix4& m,
                           TransformMaps& maps, std::vector<topology::Face>& out) {
  for (const topology::Face& f : faces) {
    std::vector<topology::Wire> wires;
    for (const topology::Wire& w : f.boundaries()) {
      topology::Wire copy;
      copy.reserve(w.size());
      transform_edge_use(w, maps, m, copy);
      wires.push_back(std::move(copy));
    }
    topology::Shared<geometry::Surface> surface(
        f.surface_handle().read([&](const geometry::Surface& s) { return geometry::transformed(s, m); }));
    topology::Face face = topology::Face::new_unchecked(std::move(wires), std::move(surface));
    // The rebuilt face starts forward, so only a reversed source is flipped.
    if (!f.orientation()) face.invert();
    out.push_back(std::move(face));
  }
}

void vertex_point(BoundingBox& box, const topology::Vertex& vertex) {
  const Point3 p = vertex.point();
  const double v[3] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i) {
    // A NaN coordinate compares false and the old bound stays; for the same reason a NaN already
    // in the box would never be replaced.
    box[i] = v[i] < box[i] ? v[i] : box[i];
    box[i + 3] = v[i] > box[i + 3] ? v[i] : box[i + 3];
  }
}

}  // namespace vantorel::kernel::solid
