#pragma once
// Topology of an arbitrary list of faces that need not close up: its boundary
// wires (the edges the list does not pair up, chained) and its connected
// components through shared edges. Only handle identities are used.
//
// The orders decide results downstream (a component's seed edge is the first
// edge of its first boundary wire), so they are part of the contract:
//   face walk   faces in list order, wires in stored order, each wire first
//               to last for a forward face, last to first inverted otherwise
//   boundary    edges used an odd number of times; chained from the first
//               walked edge whose start vertex still starts a boundary edge,
//               following end vertex → start vertex
//   components  in the order of their first face in the list; within one,
//               depth-first with an explicit stack (last neighbour first)
// Faces are keys of the adjacency by (surface identity, orientation), so a
// face and its inverse on one surface are two faces.
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

namespace face_sets_detail {

struct FaceKey {
  const void* surface;
  bool orientation;
  friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

struct FaceKeyHash {
  std::size_t operator()(const FaceKey& k) const noexcept {
    return std::hash<const void*>{}(k.surface) * 2 + (k.orientation ? 1 : 0);
  }
};

template <class Face>
FaceKey key_of(const Face& f) {
  return {f.surface_handle().address(), f.orientation()};
}

}  // namespace face_sets_detail

namespace face_sets_detail {

// What the chaining of the boundary starts from: the boundary edges by
// start vertex (a later edge from the same vertex wins) and the start vertex
// of every walked edge, boundary or not, in walk order.
template <class C>
struct BoundaryStarts {
  std::unordered_map<topology::VertexId, topology::BasicEdge<C>> starts;
  std::vector<topology::VertexId> walk_starts;
};

template <class C, class S>
BoundaryStarts<C> boundary_starts(const std::vector<topology::BasicFace<C, S>>& faces) {
  using Edge = topology::BasicEdge<C>;
  // Edges used an odd number of times.
  std::unordered_set<topology::EdgeId> seen;
  std::unordered_map<topology::EdgeId, bool> open;
  std::size_t use_count = 0;
  topology::for_each_edge_use(faces, [&](std::size_t, const Edge& e) {
    ++use_count;
    const bool was_seen = !seen.insert(e.id()).second;
    auto it = open.find(e.id());
    if (it != open.end()) {
      if (!was_seen) base::panic("unexpected case!");
      open.erase(it);
    } else {
      open.emplace(e.id(), e.orientation());
    }
  });
  BoundaryStarts<C> out;
  out.walk_starts.reserve(use_count);
  topology::for_each_edge_use(faces, [&](std::size_t, const Edge& e) {
    out.walk_starts.push_back(e.front().id());
    if (open.count(e.id()) == 0) return;
    auto [it, inserted] = out.starts.try_emplace(e.front().id(), e);
    if (!inserted) it->second = e;
  });
  return out;
}

}  // namespace face_sets_detail

// The boundary wires of the list, in the order made.
template <class C, class S>
std::vector<topology::BasicWire<C>> face_set_boundaries(
    const std::vector<topology::BasicFace<C, S>>& faces) {
  using Edge = topology::BasicEdge<C>;
  face_sets_detail::BoundaryStarts<C> walked = face_sets_detail::boundary_starts(faces);
  std::unordered_map<topology::VertexId, Edge>& starts = walked.starts;
  const std::vector<topology::VertexId>& walk_starts = walked.walk_starts;
  std::vector<topology::BasicWire<C>> wires;
  // Vertices only ever leave `starts`, so a walked edge passed over once is
  // passed over for good, and each wire's search resumes where the last
  // one stopped instead of walking the faces again from the front: with
  // many wires (a plate with many holes) the rescans were quadratic.
  std::size_t cursor = 0;
  while (!starts.empty()) {
    std::optional<Edge> first;
    for (; cursor < walk_starts.size(); ++cursor) {
      auto it = starts.find(walk_starts[cursor]);
      if (it == starts.end()) continue;
      first = std::move(it->second);
      starts.erase(it);
      break;
    }
    if (!first) base::panic("unexpected case!");
    topology::BasicWire<C> wire;
    wire.push_back(std::move(*first));
    for (;;) {
      auto it = starts.find(wire.back_vertex()->id());
      if (it == starts.end()) break;
      Edge next = it->second;
      starts.erase(it);
      wire.push_back(std::move(next));
    }
    wires.push_back(std::move(wire));
  }
  return wires;
}

// The edges the boundary wires hold, without chaining them: every chained
// edge is one of the starts, and every start is chained.
template <class C, class S>
std::unordered_set<topology::EdgeId> face_set_boundary_edges(
    const std::vector<topology::BasicFace<C, S>>& faces) {
  const face_sets_detail::BoundaryStarts<C> walked = face_sets_detail::boundary_starts(faces);
  std::unordered_set<topology::EdgeId> ids;
  ids.reserve(walked.starts.size());
  for (const auto& [vertex, edge] : walked.starts) ids.insert(edge.id());
  return ids;
}

// The first edge of the first boundary wire (the component's seed), none
// when the list has no boundary: the first wire starts at the first walked
// edge whose start vertex starts a boundary edge.
template <class C, class S>
std::optional<topology::EdgeId> face_set_first_boundary_edge(
    const std::vector<topology::BasicFace<C, S>>& faces) {
  const face_sets_detail::BoundaryStarts<C> walked = face_sets_detail::boundary_starts(faces);
  if (walked.starts.empty()) return std::nullopt;
  for (const topology::VertexId v : walked.walk_starts) {
    const auto it = walked.starts.find(v);
    if (it != walked.starts.end()) return it->second.id();
  }
  base::panic("unexpected case!");
}

// The seed edge (as face_set_first_boundary_edge gives it) together with
// the edges the boundary wires hold (as face_set_boundary_edges gives them),
// in no particular order; none when the list has no boundary.
struct FaceSetSeed {
  topology::EdgeId seed;
  std::vector<topology::EdgeId> boundary;
};
template <class C, class S>
std::optional<FaceSetSeed> face_set_seed_and_boundary(
    const std::vector<topology::BasicFace<C, S>>& faces) {
  const face_sets_detail::BoundaryStarts<C> walked = face_sets_detail::boundary_starts(faces);
  if (walked.starts.empty()) return std::nullopt;
  for (const topology::VertexId v : walked.walk_starts) {
    const auto it = walked.starts.find(v);
    if (it == walked.starts.end()) continue;
    FaceSetSeed out{it->second.id(), {}};
    out.boundary.reserve(walked.starts.size());
    for (const auto& [vertex, edge] : walked.starts) out.boundary.push_back(edge.id());
    return out;
  }
  base::panic("unexpected case!");
}

// The adjacency of a face list through shared edges, and its components.
template <class C, class S>
class FaceComponents {
 public:
  using Face = topology::BasicFace<C, S>;

  explicit FaceComponents(const std::vector<Face>& faces) : faces_(&faces) {
    // Edge → faces using it, in stored order (a face using an edge twice is
    // listed twice), edges in the order of their first use. The uses are
    // gathered flat and sorted stably by edge, so that each edge's users
    // are one run of a single list rather than a small vector of its own.
    std::size_t use_count = 0;
    for (const Face& face : faces)
      for (const auto& wire : face.boundaries()) use_count += wire.size();
    std::unordered_map<topology::EdgeId, std::size_t> slot;  // edge → place in first-use order
    slot.reserve(use_count);
    std::vector<std::pair<std::size_t, std::size_t>> uses;  // (slot, face)
    uses.reserve(use_count);
    for (std::size_t i = 0; i < faces.size(); ++i)
      for (const auto& wire : faces[i].boundaries())
        for (const auto& edge : wire) {
          const auto [it, inserted] = slot.try_emplace(edge.id(), slot.size());
          uses.emplace_back(it->second, i);
        }
    std::vector<std::size_t> start(slot.size() + 1, 0);
    for (const auto& use : uses) ++start[use.first + 1];
    for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<std::size_t> users(uses.size());
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (const auto& use : uses) users[next[use.first]++] = use.second;
    adjacency_.reserve(faces.size());
    for (std::size_t k = 0; k + 1 < start.size(); ++k)
      collect_face_neighbours(users.data() + start[k], users.data() + start[k + 1]);
    linked_ = {};
  }

  // Index of the first face of the component given out last.
  std::size_t last_start() const noexcept { return last_start_; }

  // The next component, as copies of its faces, or none at the end.
  std::optional<std::vector<Face>> next_face_component() {
    const std::vector<Face>& faces = *faces_;
    while (cursor_ < faces.size()) {
      const std::size_t f = cursor_++;
      if (adjacency_.count(face_sets_detail::key_of(faces[f])) == 0) continue;
      last_start_ = f;
      std::vector<Face> component;
      std::vector<std::size_t> stack{f};
      while (!stack.empty()) {
        const std::size_t top = stack.back();
        stack.pop_back();
        auto it = adjacency_.find(face_sets_detail::key_of(faces[top]));
        if (it == adjacency_.end()) continue;
        std::vector<Neighbour> neighbours = std::move(it->second);
        adjacency_.erase(it);
        component.push_back(faces[top]);
        for (const Neighbour& n : neighbours) stack.push_back(n.face);
      }
      return component;
    }
    return std::nullopt;
  }

 private:
  struct Neighbour {
    std::size_t face;
    face_sets_detail::FaceKey key;  // the key of faces[face]
  };
  struct KeyPair {
    face_sets_detail::FaceKey from, to;
    friend bool operator==(const KeyPair&, const KeyPair&) = default;
  };
  struct KeyPairHash {
    std::size_t operator()(const KeyPair& p) const noexcept {
      const face_sets_detail::FaceKeyHash h;
      return h(p.from) * 31 + h(p.to);
    }
  };

  // Links every pair of different faces among the users [first, last) of
  // one edge, each neighbour once per face.
  void collect_face_neighbours(const std::size_t* first, const std::size_t* last) {
    const std::vector<Face>& faces = *faces_;
    for (const std::size_t* pj = first; pj != last; ++pj) {
      const std::size_t j = *pj;
      const auto key_j = face_sets_detail::key_of(faces[j]);
      std::vector<Neighbour>& list = adjacency_[key_j];
      for (const std::size_t* pu = first; pu != last; ++pu) {
        const std::size_t u = *pu;
        const auto key_u = face_sets_detail::key_of(faces[u]);
        if (key_u == key_j) continue;
        if (!is_known(list, key_j, key_u)) add_neighbour(list, key_j, {u, key_u});
      }
    }
  }

  // A face's neighbours are read one after another while the list is short;
  // past that (a plate's top beside each of a hundred holes) the pairs
  // linked so far answer, so that a long list is not read again for every
  // edge of the face.
  static constexpr std::size_t kListRead = 16;

  bool is_known(const std::vector<Neighbour>& list, const face_sets_detail::FaceKey& key_j,
                const face_sets_detail::FaceKey& key_u) const {
    if (list.size() >= kListRead) return linked_.count({key_j, key_u}) != 0;
    for (const Neighbour& n : list)
      if (n.key == key_u) return true;
    return false;
  }

  void add_neighbour(std::vector<Neighbour>& list, const face_sets_detail::FaceKey& key_j, Neighbour n) {
    list.push_back(n);
    if (list.size() == kListRead) {
      for (const Neighbour& m : list) linked_.insert({key_j, m.key});
    } else if (list.size() > kListRead) {
      linked_.insert({key_j, n.key});
    }
  }

  const std::vector<Face>* faces_;
  std::size_t cursor_ = 0;
  std::size_t last_start_ = 0;
  std::unordered_map<face_sets_detail::FaceKey, std::vector<Neighbour>,
                     face_sets_detail::FaceKeyHash>
      adjacency_;
  // The pairs (face, neighbour) of every neighbour list that grew long.
  std::unordered_set<KeyPair, KeyPairHash> linked_;
};

}  // namespace vantorel::kernel::solid
