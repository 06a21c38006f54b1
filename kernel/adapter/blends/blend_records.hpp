#pragma once
// The records of one blend construction: the prepared shell, one record
// per blended edge, the classification of every end vertex, and the tables
// through which the stages of the construction hand their results on. They
// live for one construction on one thread.
//
// Vertices are their shared point blocks and edges their shared curve
// blocks: every key below is such an identity. A table that the
// construction fills itself cannot miss; a miss is a broken invariant and
// stops the operation with "no entry found for key". The tables that later
// stages walk (vertex corners, mitres, run-outs) keep insertion order, so
// the faces made and the failure reported are the same on every run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/hash_mix.hpp"
#include "base/panic.hpp"
#include "kernel/topology/insertion_ordered_map.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter::blend {

using core::Point3;
using core::Vector3;
using topology::Edge;
using topology::EdgeId;
using topology::Face;
using topology::Vertex;
using topology::VertexId;
using topology::Wire;

inline constexpr const char* kMissingEntry = "no entry found for key";

// The plane of a face as the face presents it; is_plane false for any other
// surface.
struct FacePlane {
  bool is_plane = false;
  Point3 origin;
  Vector3 normal;
};

// The shell prepared for blending (read only during the construction).
struct BlendContext {
  std::vector<Face> faces;
  std::vector<FacePlane> face_planes;
  // Edge → the faces whose boundary holds it, each once, in face order.
  std::unordered_map<EdgeId, std::vector<std::uint64_t>> edge_faces;
  // Vertex → the shell's edges that meet there, each once.
  std::unordered_map<VertexId, std::vector<Edge>> vertex_edges;
  topology::Shell shell;
  // Diagonal of the box of every face-boundary vertex, at least 0.001.
  double model_size = 0.001;
  double size = 0.0;  // fillet radius or chamfer distance
  bool chamfer = false;
  bool curvature_continuous = false;
};

// tol = max(model_size, 1)·1e-7 (NaN counts as 1); tol10 is the largest gap
// between lines taken to meet, tol100 between points taken to be one.
struct BlendTolerances {
  double tol;
  double tol10;
  double tol100;
};
BlendTolerances blend_tolerances(double model_size);

// One selected edge and its cross-section at the front vertex: the fillet
// arc centre + size·(cos t·arc_u + sin t·arc_v), t from 0 (contact_a) to
// arc_angle (contact_b), or the chamfer segment contact_a → contact_b, moved
// along `direction` everywhere else on the edge.
struct EdgeBlend {
  Vertex front;
  Vertex back;
  std::uint64_t face_a = 0;
  std::uint64_t face_b = 0;
  Point3 contact_a;
  Point3 contact_b;
  Vector3 direction;         // unit, front to back
  double convexity = 1.0;    // +1 convex, −1 concave
  Point3 centre;             // ball centre (chamfer: the front point)
  Vector3 arc_u;             // convexity · normal of face_a
  Vector3 arc_v;             // ⟂ arc_u, towards convexity · normal of face_b
  double arc_angle = 0.0;    // in [0, π]
  Edge edge;                 // the selected edge, orientation set
};

enum class BlendErrorKind : std::uint64_t { kUnsupported = 0, kFailed = 1 };

// Unsupported: outside what the construction handles; Failed: it cannot be
// completed here (often a size too large, or an internal test that failed).
struct BlendError {
  BlendErrorKind kind;
  std::string message;
  friend bool operator==(const BlendError&, const BlendError&) = default;
};

enum class CornerKind : std::uint64_t {
  kEndFace = 0,      // p0 blend, p1 end face
  kSharpEdge = 1,    // p0 shared face, p1 and p2 the two blends
  kThreeBlends = 2,  // p0..p2 the blends in the order found
  kPatch = 3,        // p0 index in corner_patches
  kMitre = 4,        // record in mitres
  kRunOut = 5,       // record in run_outs
};

struct VertexCorner {
  Vertex vertex;
  CornerKind kind = CornerKind::kPatch;
  std::uint64_t p0 = 0;
  std::uint64_t p1 = 0;
  std::uint64_t p2 = 0;
};

// Two blends without a common face meeting at a four-edge vertex.
struct MitreRecord {
  geometry::Curve section;  // both blends' cross-section in the mitre plane
  std::array<Vertex, 2> new_vertices;  // N0, N1 on the two sharp edges
  // (first blend's face_a, N0), (other face of N0's edge, N0),
  // (first blend's face_b, N1), (other face of N1's edge, N1).
  std::vector<std::pair<std::uint64_t, Vertex>> cuts;
};

// A new edge that fills the gap of a corner vertex on one face.
struct FaceEdge {
  std::uint64_t face;
  VertexId corner;
  Edge edge;
};

// One fillet ending at a four-edge, four-face vertex.
struct RunOutRecord {
  std::uint64_t variant = 2;  // 2: curves meet on the end edge; 3: over the far face
  std::vector<FaceEdge> edges;
  std::uint64_t edge_count = 2;
  std::vector<std::pair<EdgeId, Edge>> shortened_edges;  // variant 3
  std::array<Vertex, 2> side_vertices;
  std::optional<Vertex> end_vertex;  // variant 2
  EdgeId end_edge;
};

// The corner builder's result for one Patch vertex: the ring of faces
// F_k and edges E_k (E_k between F_k and F_k+1) around it.
struct BlendCorner {
  std::vector<std::uint64_t> faces;
  std::vector<Edge> edges;
  std::vector<std::optional<std::uint64_t>> blend_of_edge;
  std::vector<Vertex> near_vertices;  // E_k's rail on F_k at its setback plane
  std::vector<Vertex> far_vertices;   // E_k's rail on F_k+1
  std::vector<std::optional<std::vector<Edge>>> section_edges;
  std::vector<std::vector<Edge>> face_edges;  // on F_k, far[k−1] → near[k]
  std::vector<Face> patch_faces;
};

// Composite keys.
using VertexFace = std::pair<VertexId, std::uint64_t>;
using BlendFace = std::pair<std::uint64_t, std::uint64_t>;
using BlendVertex = std::pair<std::uint64_t, VertexId>;
using VertexBlendFace = std::tuple<VertexId, std::uint64_t, std::uint64_t>;

struct BlendKeyHash {
  template <class A, class B>
  std::size_t operator()(const std::pair<A, B>& k) const {
    return base::hash_combine(std::hash<A>{}(k.first), std::hash<B>{}(k.second));
  }
  template <class A, class B, class C>
  std::size_t operator()(const std::tuple<A, B, C>& k) const {
    return base::hash_combine(
        base::hash_combine(std::hash<A>{}(std::get<0>(k)), std::hash<B>{}(std::get<1>(k))),
        std::hash<C>{}(std::get<2>(k)));
  }
};

template <class K, class V>
using BlendMap = std::unordered_map<K, V, BlendKeyHash>;

// Everything the stages of one construction share.
struct BlendTables {
  std::vector<EdgeBlend> edge_blends;
  std::unordered_map<EdgeId, std::uint64_t> blend_index_of_edge;
  topology::InsertionOrderedMap<VertexId, VertexCorner> vertex_corners;
  std::vector<BlendCorner> corner_patches;
  topology::InsertionOrderedMap<VertexId, MitreRecord> mitres;
  topology::InsertionOrderedMap<VertexId, RunOutRecord> run_outs;
  BlendMap<VertexFace, Vertex> corner_points;
  std::unordered_map<VertexId, Point3> corner_centres;
  BlendMap<VertexBlendFace, Vertex> blend_ends;
  BlendMap<BlendFace, Edge> contact_edges;
  std::unordered_set<EdgeId> trimmed_edges;
  std::unordered_set<EdgeId> dropped_edges;
  std::unordered_map<EdgeId, Edge> replaced_edges;  // in the old edge's direction
  BlendMap<VertexFace, Edge> run_out_curves;
  BlendMap<BlendVertex, Edge> end_caps;
  std::unordered_map<VertexId, Edge> mitre_edges;
  BlendMap<VertexFace, Edge> apex_edges;
  BlendMap<BlendVertex, Edge> corner_arcs;
  std::vector<Face> ball_corner_faces;
};

// The entry of `key`; a miss is a broken invariant of the construction.
template <class Map, class Key>
auto& entry(Map& map, const Key& key) {
  if constexpr (std::is_pointer_v<decltype(map.find(key))>) {
    auto* value = map.find(key);
    if (value == nullptr) throw base::KernelPanic(kMissingEntry);
    return *value;
  } else {
    auto it = map.find(key);
    if (it == map.end()) throw base::KernelPanic(kMissingEntry);
    return it->second;
  }
}

// Puts `value` under `key`, replacing an earlier value (in place, so an
// insertion-ordered table keeps the key's first position).
template <class Map, class Key, class Value>
void put(Map& map, const Key& key, Value&& value) {
  if constexpr (std::is_pointer_v<decltype(map.find(key))>) {
    if (auto* old = map.find(key)) {
      *old = std::forward<Value>(value);
    } else {
      map.try_emplace(key, std::forward<Value>(value));
    }
  } else {
    map.insert_or_assign(key, std::forward<Value>(value));
  }
}

// Position i of a list the construction indexes itself.
template <class T>
auto& at(std::vector<T>& list, std::uint64_t i) {
  if (i >= list.size()) throw base::KernelPanic("index out of range");
  return list[static_cast<std::size_t>(i)];
}
template <class T>
const auto& at(const std::vector<T>& list, std::uint64_t i) {
  if (i >= list.size()) throw base::KernelPanic("index out of range");
  return list[static_cast<std::size_t>(i)];
}

}  // namespace vantorel::kernel::adapter::blend
