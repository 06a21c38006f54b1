#include "kernel/topology/shell_condition.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "kernel/topology/insertion_ordered_map.hpp"

namespace vantorel::kernel::topology {

std::string_view debug_name(ShellCondition condition) {
  static constexpr std::array<std::string_view, 4> kNames{"Irregular", "Regular", "Oriented",
                                                          "Closed"};
  const auto index = static_cast<std::size_t>(condition);
  if (index >= kNames.size())
    base::panic("invalid shell condition value " + std::to_string(index));
  return kNames[index];
}

// ---------------------------------------------------------------- tally

void EdgeUseTally::insert(EdgeId id, bool walked_orientation) {
  const bool met_before = !seen_.insert(id).second;
  auto it = unmatched_.find(id);
  if (it != unmatched_.end()) {
    const bool previous = it->second;
    unmatched_.erase(it);
    if (!met_before) base::panic("unexpected case!");
    // Both faces run the same way along the edge.
    if (previous == walked_orientation) condition_ = std::min(condition_, ShellCondition::Regular);
  } else {
    unmatched_.emplace(id, walked_orientation);
    // A third (fifth, ...) use.
    if (met_before) condition_ = ShellCondition::Irregular;
  }
}

ShellCondition EdgeUseTally::condition() const {
  if (condition_ == ShellCondition::Oriented && unmatched_.empty()) return ShellCondition::Closed;
  return condition_;
}

namespace {

template <class FaceT>
ShellCondition shell_condition_impl(std::span<const FaceT> faces) {
  EdgeUseTally tally;
  for (const FaceT& face : faces) face.for_each_walked_edge([&](const auto& e) { tally.insert(e); });
  return tally.condition();
}

// ---------------------------------------------------------------- connectivity

// Depth-first search over an adjacency table, removing what it visits;
// whatever stays in the table afterwards was not reached from `start`.
template <class Id>
void remove_reachable(std::unordered_map<Id, std::vector<Id>>& graph, Id start) {
  std::vector<Id> stack{start};
  while (!stack.empty()) {
    const Id id = stack.back();
    stack.pop_back();
    auto it = graph.find(id);
    if (it == graph.end()) continue;
    std::vector<Id> next = std::move(it->second);
    graph.erase(it);
    for (const Id& n : next)
      if (graph.count(n) != 0) stack.push_back(n);
  }
}

template <class Id>
bool is_connected(std::unordered_map<Id, std::vector<Id>> graph) {
  if (graph.empty()) return true;
  remove_reachable(graph, graph.begin()->first);
  return graph.empty();
}

template <class FaceT>
bool faces_connected(std::span<const FaceT> faces) {
  std::unordered_map<VertexId, std::vector<VertexId>> graph;
  std::unordered_set<EdgeId> linked;
  auto link = [&](VertexId a, VertexId b) {
    graph[a].push_back(b);
    graph[b].push_back(a);
  };
  for (const FaceT& face : faces) {
    face.for_each_walked_edge([&](const auto& e) {
      if (linked.insert(e.id()).second) link(e.front().id(), e.back().id());
    });
  }
  // A face joins its holes to its outer boundary.
  for (const FaceT& face : faces) {
    const auto& wires = face.boundaries();
    for (std::size_t i = 0; i + 1 < wires.size(); ++i) {
      const VertexId a = wires[i].at(0).front().id();
      const VertexId b = wires[i + 1].at(0).front().id();
      if (graph.count(a) == 0 || graph.count(b) == 0)
        base::panic("the first vertex of a face wire is missing from the connectivity graph");
      link(a, b);
    }
  }
  return is_connected(std::move(graph));
}

// ---------------------------------------------------------------- manifoldness

// Per vertex, the edges that meet there, linked where one face passes from
// one edge to the next; more than one linked group means more than one fan.
struct VertexFan {
  Vertex vertex;
  std::unordered_map<EdgeId, std::vector<EdgeId>> links;
};

template <class FaceT>
std::vector<Vertex> singular_vertices_impl(std::span<const FaceT> faces) {
  InsertionOrderedMap<VertexId, VertexFan> fans;
  for (const FaceT& face : faces) {
    for (const auto& wire : face.boundaries()) {
      const std::size_t n = wire.size();
      for (std::size_t i = 0; i < n; ++i) {
        const auto& e = wire.at(i);
        const auto& f = wire.at((i + 1) % n);
        const Vertex& at = e.back();
        VertexFan& fan = fans.try_emplace(at.id(), VertexFan{at, {}}).first;
        fan.links[e.id()].push_back(f.id());
        fan.links[f.id()].push_back(e.id());
      }
    }
  }
  std::vector<Vertex> singular;
  for (auto& [id, fan] : fans)
    if (!is_connected(std::move(fan.links))) singular.push_back(fan.vertex);
  return singular;
}

template <class FaceT>
std::optional<TopologyError> check_solid_shell_impl(std::span<const FaceT> faces) {
  if (faces.empty()) return TopologyError::EmptyShell;
  if (!faces_connected(faces)) return TopologyError::NotConnected;
  if (shell_condition_impl(faces) != ShellCondition::Closed) return TopologyError::NotClosedShell;
  if (!singular_vertices_impl(faces).empty()) return TopologyError::NotManifold;
  return std::nullopt;
}

}  // namespace

ShellCondition shell_condition_of_faces(std::span<const Face> faces) {
  return shell_condition_impl(faces);
}
ShellCondition shell_condition_of_faces(std::span<const MeshedFace> faces) {
  return shell_condition_impl(faces);
}

std::optional<TopologyError> check_solid_shell(std::span<const Face> faces) {
  return check_solid_shell_impl(faces);
}
std::optional<TopologyError> check_solid_shell(std::span<const MeshedFace> faces) {
  return check_solid_shell_impl(faces);
}

std::vector<Vertex> singular_vertices(std::span<const Face> faces) {
  return singular_vertices_impl(faces);
}
std::vector<Vertex> singular_vertices(std::span<const MeshedFace> faces) {
  return singular_vertices_impl(faces);
}

}  // namespace vantorel::kernel::topology
