#pragma once
// Two lookups of the chain driver: a walk that goes round one boundary wire
// without end (as its face walks it), and the face on the other side of a
// chain edge from the shared face.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

// Yields the wire's edges as the face walks them (forward: first to last as
// stored; reversed face: last to first, each inverted), then starts over.
// An empty wire yields nothing at once. The wire must outlive the walk.
class CyclicWireWalk {
 public:
  CyclicWireWalk(const Wire& wire, bool orientation)
      : start_(wire, orientation), walk_(start_), empty_(wire.empty()) {}
  std::optional<Edge> next();

 private:
  WireWalk start_;
  WireWalk walk_;
  bool empty_;
};

// The first face in list order other than `shared_face` whose boundary
// holds the edge's curve handle; nothing when no other face does.
std::optional<std::size_t> next_side_face(std::span<const Face> faces, std::size_t shared_face,
                                          const Edge& edge);

// next_side_face for each chain edge in order; nothing as soon as one edge
// has no side face.
std::optional<std::vector<std::size_t>> chain_side_faces(std::span<const Face> faces,
                                                         std::size_t shared_face,
                                                         std::span<const Edge> chain);

}  // namespace vantorel::kernel::fillet
