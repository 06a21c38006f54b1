/*
 * Walks a boundary wire cyclically and finds the faces across a chain's edges by comparing edge
 * ids, so the direction in which a face uses an edge does not matter.
 */
#include "kernel/fillet/chain/chain_lookups.hpp"

namespace vantorel::kernel::fillet {

std::optional<Edge> CyclicWireWalk::next() {
  if (empty_) return std::nullopt;
  std::optional<Edge> e = walk_.next();
  if (!e) {
    // Restarting from the untouched copy keeps the walking direction: on a four-edge wire the
    // fifth call yields the first edge again.
    walk_ = start_;
    e = walk_.next();
  }
  return e;
}

namespace {

bool face_holds(const Face& face, EdgeId id) {
  bool found = false;
  face.for_each_walked_edge([&](const Edge& e) { found = found || e.id() == id; });
  return found;
}

}  // namespace

std::optional<std::size_t> next_side_face(std::span<const Face> faces, std::size_t shared_face,
                                          const Edge& edge) {
  for (std::size_t f = 0; f < faces.size(); ++f)
    if (f != shared_face && face_holds(faces[f], edge.id())) return f;
  return std::nullopt;
}

std::optional<std::vector<std::size_t>> chain_side_faces(std::span<const Face> faces,
                                                         std::size_t shared_face,
                                                         std::span<const Edge> chain) {
  std::vector<std::size_t> sides;
  for (const Edge& e : chain) {
    const std::optional<std::size_t> f = next_side_face(faces, shared_face, e);
    // A partial list is dropped, so a returned entry k always belongs to chain edge k.
    if (!f) return std::nullopt;
    sides.push_back(*f);
  }
  return sides;
}

}  // namespace vantorel::kernel::fillet
