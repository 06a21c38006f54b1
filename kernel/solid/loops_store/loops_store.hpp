#pragma once
// The loops store: the boolean's working copy of the face boundaries of both
// operands, into which the intersection polylines are inserted before the
// faces are divided.
//
// Notation used throughout kernel/solid:
//   operand 0 / 1   operand A / B of the pipeline
//   working faces   a private copy of an operand's faces: edges carry
//                   BooleanCurves, surfaces sit in new handles; vertices and
//                   edges are shared within the operand, nothing with the
//                   other operand
//   meshed faces    the tessellation of the same faces (polyline edges and a
//                   mesh per face), index-aligned with the working faces
//   geometric store per face the loops of the working faces (BooleanCurve
//                   edges); polygon store: the same loops on the meshed faces
//                   (PolylineCurve edges)
//
// Invariant: the geometric and the polygon store of one operand have the same
// shape (loops per face, edges per loop), edge j of geometric loop i being the
// exact counterpart of edge j of polygon loop i. Every edit changes both in
// the same step. Index i of a store, of a one-sided list and of the face
// lists is face i of the operand.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/checked.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/topology/handle_id_table.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::topology {
// Instantiated once, in working_topology.cpp.
extern template class BasicEdge<solid::BooleanCurve>;
extern template class BasicWire<solid::BooleanCurve>;
extern template class BasicFace<solid::BooleanCurve, geometry::Surface>;
}  // namespace vantorel::kernel::topology

namespace vantorel::kernel::solid {

using core::Point3;

// Which side of the other operand a region lies on. The intersection is made
// of And faces, the union of Or faces.
enum class FaceStatus : std::uint8_t { Unknown = 0, And = 1, Or = 2 };

// Unknown stays, And and Or swap (the byte table 0x10200).
constexpr FaceStatus complement(FaceStatus status) noexcept {
  const unsigned s = static_cast<unsigned>(status);
  if (s > 2) return FaceStatus::Unknown;
  return static_cast<FaceStatus>((0x10200u >> (8u * s)) & 0xFFu);
}

// One loop of a face in a store.
template <class C>
struct BoundaryWire {
  topology::BasicWire<C> wire;
  FaceStatus status = FaceStatus::Unknown;
};

// Loop `loop` of face `face` of a store.
struct LoopRef {
  std::size_t face = 0, loop = 0;
  friend bool operator==(const LoopRef&, const LoopRef&) = default;
  friend auto operator<=>(const LoopRef&, const LoopRef&) = default;
};

// The loops holding one id, in no order: four in place (an edge lies on the
// loops of its two faces, a vertex where a curve meets a boundary on a few
// more), any more in a list, so that most ids cost the lookup's table no
// allocation of their own.
class LoopRefs {
 public:
  void push_back(const LoopRef& at) {
    if (count_ < kInPlace)
      in_place_[count_++] = at;
    else
      more_.push_back(at);
  }
  // Removes every copy of `at`.
  void erase(const LoopRef& at) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i)
      if (in_place_[i] != at) in_place_[kept++] = in_place_[i];
    count_ = kept;
    std::erase(more_, at);
  }
  bool empty() const noexcept { return count_ == 0 && more_.empty(); }
  std::vector<LoopRef> sorted() const {
    std::vector<LoopRef> out;
    out.reserve(count_ + more_.size());
    out.insert(out.end(), in_place_.begin(), in_place_.begin() + static_cast<std::ptrdiff_t>(count_));
    out.insert(out.end(), more_.begin(), more_.end());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static constexpr std::size_t kInPlace = 4;
  std::array<LoopRef, kInPlace> in_place_{};
  std::size_t count_ = 0;
  std::vector<LoopRef> more_;
};

// Loop lists by vertex or edge id: the lookup adds and drops entries at
// every curve end, and a node-based map allocated and freed one node each
// time.
using LoopRefsById = topology::IdTable<LoopRefs>;

// Which loops of a store hold each vertex (at an end of one of their edges)
// and each edge, so that an edit of one vertex or edge finds its few loops
// without reading every loop of every face: a store of a plate with a
// hundred holes holds thousands of edges and is edited at every curve end.
// Built at the first look-up; afterwards each look-up first takes note of
// the loops named changed since the last one (see LoopsStore::loop_changed)
// and answers for those from their edges, until enough of their edges are
// waiting that they are read into the tables, each once: the few loops about
// a curve end change at each step of its insertion. A look-up writes the
// lookup, so one store is looked up by one thread at a time (the insertion
// of the records is serial).
struct LoopLookup {
  struct Held {
    std::vector<std::uintptr_t> vertices, edges;  // sorted, each once
    bool unread = false;  // changed since read: its table entries are stale
  };
  std::vector<std::vector<Held>> held;  // per face, per loop: what it held when read
  LoopRefsById vertices, edges;
  std::size_t named_read = 0;  // how much of the store's named changes is read
  // The loops changed since read (a loop may be listed twice) and their
  // edges; they are read once more than kUnreadEdges edges wait, which
  // bounds what a look-up reads of them.
  std::vector<LoopRef> unread;
  std::size_t unread_edges = 0;
  static constexpr std::size_t kUnreadEdges = 32;
  // The ids of the loop being read, kept for their room.
  std::vector<std::uintptr_t> vertex_ids, edge_ids;
  // Faces handed out for writing since the last look-up: only these can have
  // changed their number of loops without a word.
  std::vector<std::size_t> handed_out;
  bool built = false;
  // Look-ups answered by a plain scan before the lookup is built: a store
  // looked up a few times (one cut of a plate) is scanned faster than it is
  // indexed; one looked up at every end of hundreds of curves is not.
  std::size_t scans_left = 64;
};

// For one operand and one curve kind: the loops of every face, in face order.
template <class C>
struct LoopsStore {
  std::vector<std::vector<BoundaryWire<C>>> faces;

  std::size_t size() const noexcept { return faces.size(); }
  // Face i's loops; an index outside the store stops the operation.
  std::vector<BoundaryWire<C>>& face(std::size_t i) {
    std::vector<BoundaryWire<C>>& loops = base::checked_at(faces, i);
    if (lookup.built) lookup.handed_out.push_back(i);
    return loops;
  }
  const std::vector<BoundaryWire<C>>& face(std::size_t i) const {
    return base::checked_at(faces, i);
  }

  // Every change of the edges of a loop, a loop added at `loop` or the loop
  // at `loop` removed must be named here before the next look-up or the
  // next curve end placed with PolylineBoxes (the edits of kernel/solid/loops
  // do). A change of a loop's status needs no word; a face handed out by
  // face() whose number of loops changed unnamed before the next look-up is
  // read again whole.
  void loop_changed(std::size_t face, std::size_t loop) const { named.push_back({face, loop}); }

  mutable LoopLookup lookup{};
  // Every loop named changed, in order: the lookup and the polyline boxes,
  // which keep what they read of a loop, each read on from where they
  // stopped and read again only the loops named since.
  mutable std::vector<LoopRef> named{};
};

using PolylineCurve = topology::PolylineCurve;
using WorkingEdge = topology::BasicEdge<BooleanCurve>;
using WorkingWire = topology::BasicWire<BooleanCurve>;
using WorkingFace = topology::BasicFace<BooleanCurve, geometry::Surface>;
using MeshedFace = topology::MeshedFace;

using GeometricStore = LoopsStore<BooleanCurve>;
using PolygonStore = LoopsStore<PolylineCurve>;

// Per face of one operand: the polylines inserted into that face only because
// they run along the partner face's boundary.
using OneSidedLists = std::vector<std::vector<std::vector<Point3>>>;

// One intersection polyline of a face pair (face of operand 0, face of
// operand 1).
struct IntersectionRecord {
  // Surface of the operand-0 face, surface of the operand-1 face, leader with
  // as many points as `polyline`, cut at the same indices.
  IntersectionCurve curve;
  // The intersection polyline, in the direction of the curve.
  std::vector<Point3> polyline;
  // 1 when the polyline runs along the boundary of exactly one of the faces.
  std::uint8_t along_boundary = 0;
  // 1 when the polyline leaves the boundary of the operand-0 face somewhere.
  // With along_boundary = 1: 1 = it runs along the operand-1 face's boundary
  // (inserted into the operand-0 face only), 0 = along the operand-0 face's.
  std::uint32_t leaves_first_boundary = 0;
  // intersection_curve_side(curve) when `side_known`: a pair's curves are
  // made on the pool, and the side, a search on both surfaces, is worked out
  // there rather than in the serial insertion. Left unknown, the insertion
  // works it out itself.
  std::optional<std::uint8_t> side{};
  bool side_known = false;
};

// What the insertion of the records of one face pair (face0 of operand 0,
// face1 of operand 1) works on. The surfaces are deep copies taken once per
// pair.
struct InsertionContext {
  geometry::Surface surface1;
  bool orientation1;
  geometry::Surface surface0;
  bool orientation0;
  double tol;  // the loops-store tolerance
  OneSidedLists& one_sided1;
  std::size_t face1;
  GeometricStore& geometric0;
  const std::vector<WorkingFace>& working0;
  OneSidedLists& one_sided0;
  std::size_t face0;
  GeometricStore& geometric1;
  const std::vector<WorkingFace>& working1;
  PolygonStore& polygon0;
  PolygonStore& polygon1;
};

// Identity map of one operand's copy: source vertex → new vertex.
using VertexCopyMap = std::unordered_map<topology::VertexId, topology::Vertex>;

// The geometric store of working faces / the polygon store of meshed faces:
// every boundary wire of every face, status Unknown.
GeometricStore loops_of_working_faces(const std::vector<WorkingFace>& faces);
PolygonStore loops_of_meshed_faces(const std::vector<MeshedFace>& faces);

}  // namespace vantorel::kernel::solid
