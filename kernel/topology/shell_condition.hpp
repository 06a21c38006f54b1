#pragma once
// Whether a list of faces can bound a solid, judged on topology alone
// (handle identities and orientation flags, never geometry).
//
// shell_condition_of_faces counts how often, and in which walked direction,
// every edge is used:
//   Irregular  some edge is used three or more times
//   Regular    at most twice each, and some edge twice the same way
//   Oriented   at most twice each, always opposite ways, some edge once
//   Closed     exactly twice each, opposite ways
// Conditions are ordered and combine by their minimum. The answer does not
// depend on the order in which edges are met.
//
// check_solid_shell adds emptiness, connectivity and manifoldness and names
// the first problem: EmptyShell, NotConnected, NotClosedShell, NotManifold.
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/topology/topology.hpp"
#include "kernel/topology/topology_error.hpp"

namespace vantorel::kernel::topology {

enum class ShellCondition : std::uint8_t {
  Irregular = 0,
  Regular = 1,
  Oriented = 2,
  Closed = 3,
};

// "Irregular", "Regular", "Oriented", "Closed" (its debug form, the text of
// the open-shell messages).
std::string_view debug_name(ShellCondition condition);

// The running state of one classification.
class EdgeUseTally {
 public:
  // One use of an edge, with its walked orientation.
  void insert(EdgeId id, bool walked_orientation);
  template <class C>
  void insert(const BasicEdge<C>& walked_edge) {
    insert(walked_edge.id(), walked_edge.orientation());
  }

  // Closed when nothing is left unmatched and no use broke orientation,
  // otherwise the running condition.
  ShellCondition condition() const;
  // The edges used an odd number of times, with the walked orientation of
  // their last unpaired use.
  const std::unordered_map<EdgeId, bool>& unmatched() const noexcept { return unmatched_; }

 private:
  std::unordered_set<EdgeId> seen_;
  std::unordered_map<EdgeId, bool> unmatched_;
  ShellCondition condition_ = ShellCondition::Oriented;
};

// The faces may be one shell's list or any list a caller wants classified;
// no faces give Closed.
ShellCondition shell_condition_of_faces(std::span<const Face> faces);
ShellCondition shell_condition_of_faces(std::span<const MeshedFace> faces);

// None when the faces can bound a solid. A shell of many faces has its
// tests run side by side on the pool, with the same answer.
std::optional<TopologyError> check_solid_shell(std::span<const Face> faces);
std::optional<TopologyError> check_solid_shell(std::span<const MeshedFace> faces);

// The vertices around which the faces form more than one fan, in the order
// the wires first reach them.
std::vector<Vertex> singular_vertices(std::span<const Face> faces);
std::vector<Vertex> singular_vertices(std::span<const MeshedFace> faces);

}  // namespace vantorel::kernel::topology
