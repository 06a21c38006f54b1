#include "kernel/solid/loops_store/loops_store.hpp"

#include "kernel/cancel/parallel.hpp"

namespace vantorel::kernel::solid {

namespace {

// The faces' loops are copied on the pool: a face with many holes holds
// most of the operand's edges.
template <class C, class S>
LoopsStore<C> loops_of(const std::vector<topology::BasicFace<C, S>>& faces) {
  LoopsStore<C> store;
  store.faces = parallel_map(faces.size(), [&](std::size_t i) {
    std::vector<BoundaryWire<C>> loops;
    loops.reserve(faces[i].boundaries().size());
    for (const auto& w : faces[i].boundaries()) loops.push_back({w, FaceStatus::Unknown});
    return loops;
  });
  return store;
}

}  // namespace

GeometricStore loops_of_working_faces(const std::vector<WorkingFace>& faces) {
  return loops_of(faces);
}

PolygonStore loops_of_meshed_faces(const std::vector<MeshedFace>& faces) { return loops_of(faces); }

}  // namespace vantorel::kernel::solid
