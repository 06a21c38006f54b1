#include "kernel/solid/loops_store/loops_store.hpp"

#include "kernel/geometry/geometry_clone.hpp"

namespace vantorel::kernel::solid {

void copy_wire_with_shared_topology(const topology::Wire& edges, VertexCopyMap& vertices,
                                    EdgeCopyMap& copies, WorkingWire& out) {
  auto map_vertex = [&](const topology::Vertex& v) {
    auto it = vertices.find(v.id());
    if (it == vertices.end()) it = vertices.emplace(v.id(), topology::Vertex(v.point())).first;
    return it->second;
  };
  for (const topology::Edge& use : edges) {
    auto it = copies.find(use.id());
    if (it == copies.end()) {
      const topology::Vertex front = map_vertex(use.vertices().first);
      const topology::Vertex back = map_vertex(use.vertices().second);
      BooleanCurve curve(
          use.curve_handle().read([](const geometry::Curve& c) { return geometry::clone(c); }));
      it = copies.emplace(use.id(), WorkingEdge(front, back, topology::Shared<BooleanCurve>(std::move(curve))))
               .first;
    }
    out.push_back(use.orientation() ? it->second : it->second.inverse());
  }
}

namespace {

template <class C, class S>
LoopsStore<C> loops_of(const std::vector<topology::BasicFace<C, S>>& faces) {
  LoopsStore<C> store;
  store.faces.reserve(faces.size());
  for (const auto& face : faces) {
    // Reserved: a wire's edge deque cannot move without allocating, so
    // growing would copy every loop already in place.
    std::vector<BoundaryWire<C>> loops;
    loops.reserve(face.boundaries().size());
    for (const auto& w : face.boundaries()) loops.push_back({w, FaceStatus::Unknown});
    store.faces.push_back(std::move(loops));
  }
  return store;
}

}  // namespace

GeometricStore loops_of_working_faces(const std::vector<WorkingFace>& faces) {
  return loops_of(faces);
}

PolygonStore loops_of_meshed_faces(const std::vector<MeshedFace>& faces) { return loops_of(faces); }

}  // namespace vantorel::kernel::solid
