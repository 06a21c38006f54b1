#include "kernel/topology/shell_condition.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/disjoint_sets.hpp"
#include "base/panic.hpp"
#include "kernel/cancel/parallel.hpp"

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

// What an EdgeUseTally fed every walked edge would say, from one flat list
// of uses sorted by edge (a tally's hash tables cost an allocation per edge).
// An edge's uses pair up in turn: the second runs against the first or the
// shell is at best Regular, a third starts a new pair and makes it
// Irregular, and an odd count leaves one unmatched. Each edge lowers the
// condition on its own, so the order the edges come in does not matter.
template <class FaceT>
ShellCondition shell_condition_impl(std::span<const FaceT> faces) {
  struct Use {
    EdgeId edge;
    std::size_t order;
    bool orientation;
  };
  std::vector<Use> uses;
  for (const FaceT& face : faces)
    face.for_each_walked_edge(
        [&](const auto& e) { uses.push_back({e.id(), uses.size(), e.orientation()}); });
  std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) {
    return a.edge != b.edge ? a.edge < b.edge : a.order < b.order;
  });
  ShellCondition condition = ShellCondition::Oriented;
  bool unmatched = false;
  for (std::size_t g = 0; g < uses.size();) {
    std::size_t end = g;
    while (end < uses.size() && uses[end].edge == uses[g].edge) ++end;
    if (end - g > 2) condition = ShellCondition::Irregular;
    for (std::size_t k = g; k + 1 < end; k += 2)
      if (uses[k].orientation == uses[k + 1].orientation)
        condition = std::min(condition, ShellCondition::Regular);
    if ((end - g) % 2 != 0) unmatched = true;
    g = end;
  }
  if (condition == ShellCondition::Oriented && !unmatched) return ShellCondition::Closed;
  return condition;
}

// ---------------------------------------------------------------- connectivity

// Whether the faces' vertices form one piece, joined by their edges and by
// each face's links from one wire to the next. A union-find over the vertex
// ids sorted into one list (an adjacency table cost an allocation per
// vertex).
template <class FaceT>
bool faces_connected(std::span<const FaceT> faces) {
  std::vector<std::pair<VertexId, VertexId>> links;
  for (const FaceT& face : faces)
    face.for_each_walked_edge(
        [&](const auto& e) { links.emplace_back(e.front().id(), e.back().id()); });
  std::vector<VertexId> ids;
  ids.reserve(2 * links.size());
  for (const auto& [a, b] : links) {
    ids.push_back(a);
    ids.push_back(b);
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const auto index = [&](VertexId id) -> std::optional<std::size_t> {
    const auto found = std::lower_bound(ids.begin(), ids.end(), id);
    if (found == ids.end() || *found != id) return std::nullopt;
    return static_cast<std::size_t>(found - ids.begin());
  };
  // A face joins its holes to its outer boundary.
  for (const FaceT& face : faces) {
    const auto& wires = face.boundaries();
    for (std::size_t i = 0; i + 1 < wires.size(); ++i) {
      const VertexId a = wires[i].at(0).front().id();
      const VertexId b = wires[i + 1].at(0).front().id();
      if (!index(a) || !index(b))
        base::panic("the first vertex of a face wire is missing from the connectivity graph");
      links.emplace_back(a, b);
    }
  }
  base::DisjointSets<> joined(ids.size());
  std::size_t pieces = ids.size();
  for (const auto& [a, b] : links)
    if (joined.unite(*index(a), *index(b))) --pieces;
  return pieces <= 1;
}

// ---------------------------------------------------------------- manifoldness

// A vertex is singular when the edges meeting there fall into more than one
// fan: edges are joined where a face passes from one to the next at the
// vertex. The passages are gathered in one flat list and grouped by vertex
// (a table of edge lists per vertex cost an allocation per vertex and per
// edge end); each vertex's edges are then joined by a union-find. Singular
// vertices come in the order their first passage was met.
template <class FaceT>
std::vector<Vertex> singular_vertices_impl(std::span<const FaceT> faces) {
  struct Passage {
    std::uintptr_t at;
    std::size_t order;
    EdgeId from, to;
    const Vertex* vertex;
  };
  std::size_t count = 0;
  for (const FaceT& face : faces)
    for (const auto& wire : face.boundaries()) count += wire.size();
  std::vector<Passage> passages;
  passages.reserve(count);
  for (const FaceT& face : faces) {
    for (const auto& wire : face.boundaries()) {
      const std::size_t n = wire.size();
      for (std::size_t i = 0; i < n; ++i) {
        const auto& e = wire.at(i);
        const auto& f = wire.at((i + 1) % n);
        passages.push_back({e.back().id().value(), passages.size(), e.id(), f.id(), &e.back()});
      }
    }
  }
  std::sort(passages.begin(), passages.end(), [](const Passage& a, const Passage& b) {
    return a.at != b.at ? a.at < b.at : a.order < b.order;
  });
  std::vector<std::pair<std::size_t, const Vertex*>> singular;
  std::vector<EdgeId> edges;
  base::DisjointSets<> fans;
  for (std::size_t g = 0; g < passages.size();) {
    std::size_t end = g;
    while (end < passages.size() && passages[end].at == passages[g].at) ++end;
    edges.clear();
    for (std::size_t k = g; k < end; ++k) {
      edges.push_back(passages[k].from);
      edges.push_back(passages[k].to);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    fans.reset(edges.size());
    const auto position = [&](EdgeId id) {
      return static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), id) - edges.begin());
    };
    std::size_t groups = edges.size();
    for (std::size_t k = g; k < end; ++k)
      if (fans.unite(position(passages[k].from), position(passages[k].to))) --groups;
    if (groups > 1) singular.emplace_back(passages[g].order, passages[g].vertex);
    g = end;
  }
  std::sort(singular.begin(), singular.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Vertex> out;
  out.reserve(singular.size());
  for (const auto& [order, vertex] : singular) out.push_back(*vertex);
  return out;
}

// From this many faces a shell's three tests run side by side: fewer cost
// less than the pool's turn.
constexpr std::size_t kPoolShellFaces = 64;

template <class FaceT>
std::optional<TopologyError> check_solid_shell_impl(std::span<const FaceT> faces) {
  if (faces.empty()) return TopologyError::EmptyShell;
  const auto problem = [&](std::size_t test) -> std::optional<TopologyError> {
    if (test == 0) return faces_connected(faces) ? std::nullopt : std::optional(TopologyError::NotConnected);
    if (test == 1)
      return shell_condition_impl(faces) == ShellCondition::Closed ? std::nullopt
                                                                  : std::optional(TopologyError::NotClosedShell);
    return singular_vertices_impl(faces).empty() ? std::nullopt : std::optional(TopologyError::NotManifold);
  };
  constexpr std::size_t kTests = 3;
  // A small shell is tested in order on the calling thread.
  if (faces.size() < kPoolShellFaces) {
    for (std::size_t test = 0; test < kTests; ++test)
      if (std::optional<TopologyError> found = problem(test)) return found;
    return std::nullopt;
  }
  // Each test walks the whole shell (a drilled plate's hundreds of faces),
  // so the three run side by side; the first that fails in testing order is
  // named, and a test is not started once an earlier one has failed, so
  // that a single thread runs them as the walk in order does.
  std::atomic<std::size_t> first_failed{kTests};
  const std::vector<std::optional<TopologyError>> found =
      parallel_map(kTests, [&](std::size_t test) -> std::optional<TopologyError> {
        if (first_failed.load(std::memory_order_relaxed) < test) return std::nullopt;
        std::optional<TopologyError> failed = problem(test);
        if (failed) {
          std::size_t seen = first_failed.load(std::memory_order_relaxed);
          while (test < seen && !first_failed.compare_exchange_weak(seen, test, std::memory_order_relaxed)) {
          }
        }
        return failed;
      });
  for (const std::optional<TopologyError>& failed : found)
    if (failed) return failed;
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
