#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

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
