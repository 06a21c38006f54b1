#pragma once
// The kernel's boundary representation.
//
//   Vertex  a shared point (Point3) and a stable id
//   Edge    two vertices (first at the start of the curve's range, second at
//           its end), a shared curve, a stable id and an orientation flag
//   Wire    a double-ended queue of edges, in walking order
//   Face    boundary wires, a shared surface, a stable id and an orientation
//           (the wire list is immutable once made, and copies of a face share
//           it: a body copied into a snapshot or into the union with a piece
//           far away costs a count per face, not its edges again)
//   Shell   a list of faces          Solid  a list of shells
//
// Identity is the address of the shared block (Shared<T>): VertexId is the
// address of a vertex's point, EdgeId that of an edge's curve, so an edge and
// its inverse are one edge, and two edges over equal but separate curves are
// two. Adjacent faces do not point at each other; they hold separate Edge
// values that share one curve, and whatever needs adjacency rebuilds it in
// tables keyed by these ids. Stable ids (0 = none) only name elements across
// rebuilds, for selectors, drawings and mesh buffers.
//
// Walking. An edge's front/back are its first/second vertex when its flag is
// true, else second/first. A face whose orientation is false uses its
// surface reversed and walks each wire from the last edge to the first, each
// edge inverted, so [e1, e2, e3] walks as inverse(e3), inverse(e2),
// inverse(e1). Every "edge of a shell" below means this walk: faces in list
// order, wires in order, edges as walked, so an edge shared by two faces is
// met twice.
//
// The same structure carries two kinds of geometry: the model form (Curve,
// Surface) and the meshed form the tessellation returns (polyline curves, an
// optional polygon mesh per face). Both are instances of the Basic templates.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/topology/shared.hpp"
#include "kernel/topology/solid_attributes.hpp"
#include "kernel/topology/topology_error.hpp"

namespace vantorel::kernel::topology {

using core::Point3;

// An identity: the address of a shared block, compared and hashed as such.
template <class Tag>
class HandleId {
 public:
  explicit HandleId(const void* address) noexcept
      : address_(reinterpret_cast<std::uintptr_t>(address)) {}
  std::uintptr_t value() const noexcept { return address_; }
  friend bool operator==(HandleId, HandleId) = default;
  friend auto operator<=>(HandleId, HandleId) = default;

 private:
  std::uintptr_t address_;
};

using VertexId = HandleId<struct VertexTag>;
using EdgeId = HandleId<struct EdgeTag>;

class Vertex {
 public:
  // A new shared point, count one, stable id 0.
  explicit Vertex(Point3 point) : point_(point) {}

  VertexId id() const noexcept { return VertexId(point_.address()); }
  // A copy of the point, read under its lock.
  Point3 point() const { return point_.get(); }
  void set_point(Point3 point) { point_.set(point); }
  const Shared<Point3>& point_handle() const noexcept { return point_; }
  std::uint64_t stable_id() const noexcept { return stable_id_; }
  void set_stable_id(std::uint64_t id) noexcept { stable_id_ = id; }

 private:
  Shared<Point3> point_;
  std::uint64_t stable_id_ = 0;
};

template <class C>
class BasicEdge {
 public:
  using CurveType = C;

  // Edge::new: first vertex front, second vertex back, flag true, stable id
  // 0. The same vertex at both ends stops with "Edge::new: front and back
  // vertices must differ: SameVertex", even when the curve is closed.
  BasicEdge(const Vertex& front, const Vertex& back, Shared<C> curve);
  BasicEdge(const Vertex& front, const Vertex& back, C curve)
      : BasicEdge(front, back, Shared<C>(std::move(curve))) {}
  // The same check as an error value (SameVertex), for readers of data.
  static base::Result<BasicEdge, TopologyError> try_new(const Vertex& front, const Vertex& back,
                                                        Shared<C> curve);

  EdgeId id() const noexcept { return EdgeId(curve_.address()); }
  bool orientation() const noexcept { return orientation_; }
  const Vertex& front() const noexcept { return orientation_ ? vertices_.first : vertices_.second; }
  const Vertex& back() const noexcept { return orientation_ ? vertices_.second : vertices_.first; }
  // The stored pair: first at the curve's start, second at its end.
  const std::pair<Vertex, Vertex>& vertices() const noexcept { return vertices_; }
  // A copy of the curve, read under its lock.
  C curve() const { return curve_.get(); }
  const Shared<C>& curve_handle() const noexcept { return curve_; }
  std::uint64_t stable_id() const noexcept { return stable_id_; }
  void set_stable_id(std::uint64_t id) noexcept { stable_id_ = id; }

  // A copy with the flag negated, sharing vertices, curve and stable id.
  BasicEdge inverse() const {
    BasicEdge e = *this;
    e.orientation_ = !e.orientation_;
    return e;
  }
  BasicEdge& invert() noexcept {
    orientation_ = !orientation_;
    return *this;
  }

 private:
  BasicEdge(std::pair<Vertex, Vertex> vertices, Shared<C> curve)
      : vertices_(std::move(vertices)), curve_(std::move(curve)) {}

  std::pair<Vertex, Vertex> vertices_;
  Shared<C> curve_;
  std::uint64_t stable_id_ = 0;
  bool orientation_ = true;
};

template <class C>
class BasicWire {
 public:
  using Edge = BasicEdge<C>;

  BasicWire() = default;
  BasicWire(std::initializer_list<Edge> edges) : edges_(edges) {}
  explicit BasicWire(std::vector<Edge> edges) : edges_(std::move(edges)) {}

  std::size_t size() const noexcept { return edges_.size(); }
  bool empty() const noexcept { return edges_.empty(); }
  auto begin() const noexcept { return edges_.begin(); }
  auto end() const noexcept { return edges_.end(); }
  // Position i in walking order; out of range stops the operation.
  const Edge& at(std::size_t i) const;
  void reserve(std::size_t n) { edges_.reserve(n); }
  // The edges, taken out: the wire is left empty.
  std::vector<Edge> release() noexcept { return std::exchange(edges_, {}); }
  void push_back(Edge e) { edges_.push_back(std::move(e)); }
  // Wires are short and built front to back; a front insert moves the rest.
  void push_front(Edge e) { edges_.insert(edges_.begin(), std::move(e)); }

  // Front vertex of the first edge and back vertex of the last (none when
  // empty).
  std::optional<Vertex> front_vertex() const;
  std::optional<Vertex> back_vertex() const;
  // Each edge's back is the next one's front, and the last edge's back the
  // first one's front (by VertexId). An empty wire is not closed.
  bool is_closed() const;
  // No vertex is met twice: the front vertices (and, for a wire that is not
  // closed, the last back vertex) are pairwise different.
  bool is_simple() const;

  // The wire walked backwards: reversed order, each edge inverted.
  BasicWire inverse() const;

 private:
  // A vector: an empty wire allocates nothing and a wire built from a list
  // of edges takes that list as it is.
  std::vector<Edge> edges_;
};

// Walks one boundary wire as its face sees it (flag true: first to last
// unchanged; false: last to first, each edge inverted). Each edge given out
// is a new value sharing the stored one's handles. The wire must outlive it.
template <class C>
class WireEdgeIter {
 public:
  WireEdgeIter(const BasicWire<C>& wire, bool orientation)
      : wire_(&wire), remaining_(wire.size()), orientation_(orientation) {}
  std::optional<BasicEdge<C>> next();

 private:
  const BasicWire<C>* wire_;
  std::size_t taken_ = 0;
  std::size_t remaining_;
  bool orientation_;
};

template <class C, class S>
class BasicFace {
 public:
  using Edge = BasicEdge<C>;
  using Wire = BasicWire<C>;
  using SurfaceType = S;

  // Face::new: every wire non-empty, closed and simple (tested wire by wire
  // in that order: EmptyWire, NotClosedWire, NotSimpleWire), then no vertex
  // shared by two wires (NotDisjointWires). Flag true, stable id 0.
  static base::Result<BasicFace, TopologyError> try_new(std::vector<Wire> boundaries,
                                                        Shared<S> surface);
  static base::Result<BasicFace, TopologyError> try_new(std::vector<Wire> boundaries, S surface) {
    return try_new(std::move(boundaries), Shared<S>(std::move(surface)));
  }
  // For builders that establish the invariants themselves.
  static BasicFace new_unchecked(std::vector<Wire> boundaries, Shared<S> surface) {
    return BasicFace(std::move(boundaries), std::move(surface));
  }

  // The wires as stored (not as walked).
  const std::vector<Wire>& boundaries() const noexcept {
    if (boundaries_ == nullptr) return no_wires();  // a moved-from face
    return *boundaries_;
  }
  // One walking iterator per wire, in order, each with this face's flag.
  std::vector<WireEdgeIter<C>> boundary_iters() const;
  // Calls fn(edge) for every edge of every wire as walked.
  template <class Fn>
  void for_each_walked_edge(Fn&& fn) const;

  bool orientation() const noexcept { return orientation_; }
  // A copy of the surface, read under its lock.
  S surface() const { return surface_.get(); }
  const Shared<S>& surface_handle() const noexcept { return surface_; }
  void set_surface_handle(Shared<S> surface) { surface_ = std::move(surface); }
  std::uint64_t stable_id() const noexcept { return stable_id_; }
  void set_stable_id(std::uint64_t id) noexcept { stable_id_ = id; }

  BasicFace& invert() noexcept {
    orientation_ = !orientation_;
    return *this;
  }
  BasicFace inverse() const {
    BasicFace f = *this;
    f.orientation_ = !f.orientation_;
    return f;
  }

 private:
  BasicFace(std::vector<Wire> boundaries, Shared<S> surface)
      : boundaries_(std::make_shared<const std::vector<Wire>>(std::move(boundaries))),
        surface_(std::move(surface)) {}
  static const std::vector<Wire>& no_wires() noexcept {
    static const std::vector<Wire> none;
    return none;
  }

  std::shared_ptr<const std::vector<Wire>> boundaries_;
  Shared<S> surface_;
  std::uint64_t stable_id_ = 0;
  bool orientation_ = true;
};

template <class C, class S>
struct BasicShell {
  std::vector<BasicFace<C, S>> faces;
};

template <class C, class S>
class BasicSolid {
 public:
  using Shell = BasicShell<C, S>;

  // Solid::new: every shell must pass check_solid_shell; the first refusal
  // stops with "Solid::new: " and the error's sentence.
  explicit BasicSolid(std::vector<Shell> boundaries);
  static base::Result<BasicSolid, TopologyError> try_new(std::vector<Shell> boundaries);
  static BasicSolid new_unchecked(std::vector<Shell> boundaries) {
    BasicSolid s;
    s.boundaries_ = std::move(boundaries);
    return s;
  }

  const std::vector<Shell>& boundaries() const noexcept { return boundaries_; }
  // For in-place changes that keep the shells valid (turning every face
  // over, for instance) on a solid nobody else holds yet.
  std::vector<Shell>& boundaries_mut() noexcept { return boundaries_; }
  std::vector<Shell> into_boundaries() && { return std::move(boundaries_); }

  // The next stable id to hand out (1 for a solid whose record has none).
  std::uint64_t id_allocator() const noexcept { return id_allocator_; }
  void set_id_allocator(std::uint64_t next) noexcept { id_allocator_ = next; }
  // Hands out the next stable id.
  std::uint64_t allocate_stable_id() noexcept { return id_allocator_++; }

  // Empty for a new solid; copied with the solid, never interpreted.
  const SolidAttributes& attributes() const noexcept { return attributes_; }
  void set_attributes(SolidAttributes attributes) { attributes_ = std::move(attributes); }

 private:
  BasicSolid() = default;

  std::vector<Shell> boundaries_;
  std::uint64_t id_allocator_ = 1;
  SolidAttributes attributes_;
};

// ---- the two forms

using Curve = geometry::Curve;
using Surface = geometry::Surface;
using Edge = BasicEdge<Curve>;
using Wire = BasicWire<Curve>;
using Face = BasicFace<Curve, Surface>;
using Shell = BasicShell<Curve, Surface>;
using Solid = BasicSolid<Curve, Surface>;

// What the tessellation gives back: polyline edges and per-face meshes (none
// where a face was not meshed).
using PolylineCurve = geometry::Polyline<Point3>;
using FaceMesh = std::optional<mesh::PolygonMesh>;
using MeshedEdge = BasicEdge<PolylineCurve>;
using MeshedWire = BasicWire<PolylineCurve>;
using MeshedFace = BasicFace<PolylineCurve, FaceMesh>;
using MeshedShell = BasicShell<PolylineCurve, FaceMesh>;
using MeshedSolid = BasicSolid<PolylineCurve, FaceMesh>;

// Calls fn(face index, walked edge) for every edge of the faces as the shell
// walk meets them.
template <class Faces, class Fn>
void for_each_edge_use(const Faces& faces, Fn&& fn) {
  std::size_t index = 0;
  for (const auto& face : faces) {
    face.for_each_walked_edge([&](const auto& edge) { fn(index, edge); });
    ++index;
  }
}

// ---- inline definitions

template <class C>
std::optional<BasicEdge<C>> WireEdgeIter<C>::next() {
  if (remaining_ == 0) return std::nullopt;
  --remaining_;
  if (orientation_) return wire_->at(taken_++);
  return wire_->at(remaining_).inverse();
}

template <class C, class S>
std::vector<WireEdgeIter<C>> BasicFace<C, S>::boundary_iters() const {
  std::vector<WireEdgeIter<C>> iters;
  iters.reserve(boundaries().size());
  for (const Wire& w : boundaries()) iters.emplace_back(w, orientation_);
  return iters;
}

template <class C, class S>
template <class Fn>
void BasicFace<C, S>::for_each_walked_edge(Fn&& fn) const {
  // The walkers boundary_iters gives, made one at a time where they are
  // used instead of collected into a list first.
  for (const Wire& w : boundaries()) {
    WireEdgeIter<C> iter(w, orientation_);
    while (std::optional<Edge> e = iter.next()) fn(*e);
  }
}

extern template class BasicEdge<Curve>;
extern template class BasicEdge<PolylineCurve>;
extern template class BasicWire<Curve>;
extern template class BasicWire<PolylineCurve>;
extern template class BasicFace<Curve, Surface>;
extern template class BasicFace<PolylineCurve, FaceMesh>;
extern template class BasicSolid<Curve, Surface>;
extern template class BasicSolid<PolylineCurve, FaceMesh>;

}  // namespace vantorel::kernel::topology

template <class Tag>
struct std::hash<vantorel::kernel::topology::HandleId<Tag>> {
  std::size_t operator()(vantorel::kernel::topology::HandleId<Tag> id) const noexcept {
    return std::hash<std::uintptr_t>{}(id.value());
  }
};
