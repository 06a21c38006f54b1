#include "kernel/solid/loops/face_loops.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "base/checked.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/intersection/point_distance.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::solid {

namespace {

using topology::Vertex;

template <class C>
using Edges = std::vector<topology::BasicEdge<C>>;

// The wire's edges taken out, from position `first` round to the one before
// it, between `before` and `after`.
template <class C>
Edges<C> opened_at(topology::BasicWire<C>& wire, std::size_t first,
                   const topology::BasicEdge<C>& before, const topology::BasicEdge<C>& after) {
  Edges<C> edges = wire.release();
  const auto at = edges.begin() + static_cast<std::ptrdiff_t>(first);
  Edges<C> opened;
  opened.reserve(edges.size() + 2);
  opened.push_back(before);
  opened.insert(opened.end(), std::make_move_iterator(at), std::make_move_iterator(edges.end()));
  opened.insert(opened.end(), std::make_move_iterator(edges.begin()), std::make_move_iterator(at));
  opened.push_back(after);
  return opened;
}

// Appends the edges of loop l that start at `vertex`, in position order.
template <class C>
void append_starts(const FaceLoops<C>& loops, std::size_t l, const Vertex& vertex,
                   std::vector<LoopLocation>& found) {
  std::size_t p = 0;
  for (const auto& edge : loops[l].wire) {
    if (edge.front().id() == vertex.id()) found.push_back({l, p});
    ++p;
  }
}

std::optional<LoopLocation> first_of(const std::vector<LoopLocation>& starts) {
  if (starts.empty()) return std::nullopt;
  return starts.front();
}

template <class C>
void check_location(const FaceLoops<C>& loops, const LoopLocation& at) {
  (void)base::checked_at(loops, at.loop).wire.at(at.position);
}

// The edge from `front` to `back` on `curve`, or none when they are one
// vertex.
template <class C>
std::optional<topology::BasicEdge<C>> make_edge(const Vertex& front, const Vertex& back,
                                                topology::Shared<C> curve) {
  auto made = topology::BasicEdge<C>::try_new(front, back, std::move(curve));
  if (!made) return std::nullopt;
  return std::move(made).value();
}


// A store holds the loops of every face of an operand, and an insertion
// touches the few loops that meet its vertex or edge: the others are passed
// over without copying their wires, which leaves them exactly as rebuilding
// them unchanged would. The store's lookup names those loops, in face then
// loop order, as a scan of every loop would find them.
//
// A loop named changed is read again, and the tables change only by what it
// gained and lost since it was last read: an edit adds or removes an edge or
// two of a loop and keeps the rest, and a table entry costs a hash look-up.

// The loop's vertex and edge ids, sorted, each once, into the lists given.
template <class C>
void ids_of(const topology::BasicWire<C>& wire, std::vector<std::uintptr_t>& vertices,
            std::vector<std::uintptr_t>& edges) {
  vertices.clear();
  edges.clear();
  vertices.reserve(2 * wire.size());
  edges.reserve(wire.size());
  for (const auto& edge : wire) {
    const auto& [first, second] = edge.vertices();
    vertices.push_back(first.id().value());
    vertices.push_back(second.id().value());
    edges.push_back(edge.id().value());
  }
  for (std::vector<std::uintptr_t>* ids : {&vertices, &edges}) {
    std::sort(ids->begin(), ids->end());
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
  }
}

// Moves loop `at` in the table `where` from the ids `was` to the ids `now`
// (both sorted, each once); `was` becomes `now`, `now` gets the old list's
// room.
void move_ids(LoopRefsById& where, LoopRef at, std::vector<std::uintptr_t>& was,
              std::vector<std::uintptr_t>& now) {
  const auto gone = [&](std::uintptr_t id) {
    LoopRefs& refs = *where.try_emplace(id).first;
    refs.erase(at);
    if (refs.empty()) where.erase(id);
  };
  std::size_t i = 0, j = 0;
  while (i < was.size() || j < now.size()) {
    if (j == now.size() || (i < was.size() && was[i] < now[j])) {
      gone(was[i++]);
    } else if (i == was.size() || now[j] < was[i]) {
      where.try_emplace(now[j++]).first->push_back(at);
    } else {
      ++i;
      ++j;
    }
  }
  was.swap(now);
}

// Brings the lookup's entries of loop `at` to what the store's loop holds now
// (nothing, with `gone`).
template <class C>
void read_loop(LoopLookup& k, const LoopsStore<C>& store, LoopRef at, bool gone = false) {
  LoopLookup::Held& h = k.held[at.face][at.loop];
  h.unread = false;
  if (gone) {
    k.vertex_ids.clear();
    k.edge_ids.clear();
  } else {
    ids_of(store.faces[at.face][at.loop].wire, k.vertex_ids, k.edge_ids);
  }
  move_ids(k.vertices, at, h.vertices, k.vertex_ids);
  move_ids(k.edges, at, h.edges, k.edge_ids);
}

// Loop `at` changed: its entries in the tables are stale until it is read.
template <class C>
void mark_unread(LoopLookup& k, const LoopsStore<C>& store, LoopRef at) {
  LoopLookup::Held& h = k.held[at.face][at.loop];
  if (h.unread) return;
  h.unread = true;
  k.unread.push_back(at);
  k.unread_edges += store.faces[at.face][at.loop].wire.size();
}

// The lookup's loops of face f matched in number to the store's: loops gone
// dropped, loops come marked unread. With `all`, every loop of the face is
// marked unread.
template <class C>
void fit_face(LoopLookup& k, const LoopsStore<C>& store, std::size_t f, bool all) {
  std::vector<LoopLookup::Held>& held = k.held[f];
  const std::size_t n = store.faces[f].size();
  while (held.size() > n) {
    read_loop(k, store, {f, held.size() - 1}, true);
    held.pop_back();
  }
  const std::size_t kept = all ? 0 : held.size();
  held.resize(n);
  for (std::size_t l = kept; l < n; ++l) mark_unread(k, store, {f, l});
}

// Reads every unread loop.
template <class C>
void read_unread(LoopLookup& k, const LoopsStore<C>& store) {
  for (const LoopRef at : k.unread)
    if (at.loop < k.held[at.face].size() && k.held[at.face][at.loop].unread)
      read_loop(k, store, at);
  k.unread.clear();
  k.unread_edges = 0;
}

template <class C>
const LoopLookup& up_to_date(const LoopsStore<C>& store) {
  LoopLookup& k = store.lookup;
  if (!k.built || k.held.size() != store.faces.size()) {
    k = LoopLookup{};
    k.held.resize(store.faces.size());
    for (std::size_t f = 0; f < store.faces.size(); ++f) fit_face(k, store, f, false);
    read_unread(k, store);
    k.built = true;
    k.named_read = store.named.size();
    return k;
  }
  // A named loop is read only once enough edges are unread (the few loops
  // around a curve end change at each of its steps); until then a look-up
  // reads the unread loops themselves. A loop named again meanwhile, or
  // moved into the index of another named one, is read once, as it is then.
  const std::span<const LoopRef> changed = std::span(store.named).subspan(k.named_read);
  for (const LoopRef at : changed) {
    if (at.face >= k.held.size()) continue;
    if (k.held[at.face].size() != store.faces[at.face].size()) fit_face(k, store, at.face, false);
    if (at.loop < k.held[at.face].size()) mark_unread(k, store, at);
  }
  k.named_read = store.named.size();
  for (const std::size_t f : k.handed_out)
    if (f < k.held.size() && k.held[f].size() != store.faces[f].size()) fit_face(k, store, f, true);
  k.handed_out.clear();
  if (k.unread_edges > LoopLookup::kUnreadEdges) read_unread(k, store);
  return k;
}

// The loops holding `id` (a vertex id with `vertex`, else an edge id), in
// face then loop order: the read loops from the table, the unread ones by
// reading their edges.
template <class C>
std::vector<LoopRef> holding(const LoopsStore<C>& store, std::uintptr_t id, bool vertex) {
  const LoopLookup& k = up_to_date(store);
  std::vector<LoopRef> found;
  if (const LoopRefs* listed = (vertex ? k.vertices : k.edges).find(id)) {
    found = listed->sorted();
    std::erase_if(found, [&](const LoopRef& at) { return k.held[at.face][at.loop].unread; });
  }
  const std::size_t read = found.size();
  for (const LoopRef at : k.unread) {
    if (at.loop >= k.held[at.face].size() || !k.held[at.face][at.loop].unread) continue;
    for (const auto& edge : store.faces[at.face][at.loop].wire) {
      const auto& [first, second] = edge.vertices();
      const bool holds =
          vertex ? first.id().value() == id || second.id().value() == id : edge.id().value() == id;
      if (holds) {
        found.push_back(at);
        break;
      }
    }
  }
  if (found.size() != read) {
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
  }
  return found;
}

// The loops holding an edge for which `holds` is true, by reading every loop.
template <class C, class Holds>
std::vector<LoopRef> scanned(const LoopsStore<C>& store, Holds holds) {
  std::vector<LoopRef> found;
  for (std::size_t f = 0; f < store.faces.size(); ++f)
    for (std::size_t l = 0; l < store.faces[f].size(); ++l)
      for (const auto& edge : store.faces[f][l].wire)
        if (holds(edge)) {
          found.push_back({f, l});
          break;
        }
  return found;
}

template <class C>
std::vector<LoopRef> loops_with_vertex(const LoopsStore<C>& store, const Vertex& v) {
  return loops_holding(store, v.id());
}

// Would replacing `old` by `now` give some edge of the store `now` at both
// ends (where the map does not already hold its rebuilt edge)? Such an edge
// has `old` at an end, so only the loops holding `old` are looked at.
template <class C>
bool replacement_collapses(const LoopsStore<C>& store, const std::vector<LoopRef>& holding_old,
                           const Vertex& old, const Vertex& now, const EdgeReplacementMap<C>& map) {
  for (const LoopRef& at : holding_old)
    for (const auto& edge : store.faces[at.face][at.loop].wire) {
      const auto& [first, second] = edge.vertices();
      const bool collapses = (first.id() == old.id() && second.id() == now.id()) ||
                             (first.id() != old.id() && second.id() == old.id() &&
                              first.id() == now.id());
      if (collapses && !map.contains(edge.id())) return true;
    }
  return false;
}

template <class C>
void replace_vertex_in_store(LoopsStore<C>& store, const std::vector<LoopRef>& holding_old,
                             const Vertex& old, const Vertex& now, EdgeReplacementMap<C>& map) {
  for (const LoopRef& at : holding_old) {
    auto& loop = store.faces[at.face][at.loop];
    // Taken out of the wire, so that a use count of one means this slot is
    // the curve's last user.
    Edges<C> edges = loop.wire.release();
    replace_vertex_in_edges(edges, old, now, map);
    loop.wire = topology::BasicWire<C>(std::move(edges));
    store.loop_changed(at.face, at.loop);
  }
}

// The wires of the loops of `using_id` with every use of the edge with
// identity `id` replaced by e1, e2 (forward use) or e2⁻¹, e1⁻¹ (reversed
// use), in the order of `using_id`; none when a replacement does not meet the
// ends of the use it stands for. Each wire is built once, in one pass, so the
// wires that were checked are the ones put in place.
template <class C>
std::optional<std::vector<topology::BasicWire<C>>> edge_uses_replaced(
    const LoopsStore<C>& store, const std::vector<LoopRef>& using_id, topology::EdgeId id,
    const topology::BasicEdge<C>& e1, const topology::BasicEdge<C>& e2) {
  const topology::BasicEdge<C> r1 = e2.inverse(), r2 = e1.inverse();
  std::vector<topology::BasicWire<C>> wires;
  wires.reserve(using_id.size());
  for (const LoopRef& at : using_id) {
    const topology::BasicWire<C>& old = store.faces[at.face][at.loop].wire;
    topology::BasicWire<C> wire;
    wire.reserve(old.size() + 2);  // one use replaced; a seam's two need room once more
    for (const auto& edge : old) {
      if (edge.id() != id) {
        wire.push_back(edge);
        continue;
      }
      const topology::BasicEdge<C>& first = edge.orientation() ? e1 : r1;
      const topology::BasicEdge<C>& second = edge.orientation() ? e2 : r2;
      if (edge.front().id() != first.front().id() || edge.back().id() != second.back().id())
        return std::nullopt;
      wire.push_back(first);
      wire.push_back(second);
    }
    wires.push_back(std::move(wire));
  }
  return wires;
}

template <class C>
void put_loop_wires(LoopsStore<C>& store, const std::vector<LoopRef>& at,
                    std::vector<topology::BasicWire<C>>& wires) {
  for (std::size_t i = 0; i < at.size(); ++i) {
    store.faces[at[i].face][at[i].loop].wire = std::move(wires[i]);
    store.loop_changed(at[i].face, at[i].loop);
  }
}

template <class C>
const topology::BasicEdge<C>& edge_at(const LoopsStore<C>& store, std::size_t face,
                                      const VertexPlacement& placement) {
  return base::checked_at(store.face(face), placement.loop).wire.at(placement.position);
}

bool insert_at_end(PolygonStore& polygon, GeometricStore& geometric, std::size_t face,
                   const VertexPlacement& placement, const Vertex& v, const Vertex& w,
                   EdgeReplacementMap<PolylineCurve>& polygon_map,
                   EdgeReplacementMap<BooleanCurve>& geometric_map) {
  const auto& pe = edge_at(polygon, face, placement).vertices();
  const auto& ge = edge_at(geometric, face, placement).vertices();
  const Vertex old_polygon = placement.end == 0 ? pe.first : pe.second;
  const Vertex old_geometric = placement.end == 0 ? ge.first : ge.second;
  const std::vector<LoopRef> polygon_loops = loops_with_vertex(polygon, old_polygon);
  const std::vector<LoopRef> geometric_loops = loops_with_vertex(geometric, old_geometric);
  if (replacement_collapses(polygon, polygon_loops, old_polygon, v, polygon_map) ||
      replacement_collapses(geometric, geometric_loops, old_geometric, w, geometric_map))
    return false;
  replace_vertex_in_store(polygon, polygon_loops, old_polygon, v, polygon_map);
  topology::Vertex target = w;
  target.set_point(old_geometric.point());
  replace_vertex_in_store(geometric, geometric_loops, old_geometric, w, geometric_map);
  return true;
}

bool insert_inside(PolygonStore& polygon, GeometricStore& geometric, std::size_t face,
                   const VertexPlacement& placement, const Vertex& v, const Vertex& w) {
  // Everything that can refuse is checked before the first change.
  const topology::BasicEdge<PolylineCurve> pe = edge_at(polygon, face, placement);
  PolylineCurve polyline = pe.curve();
  const double b = placement.polyline_parameter;
  const double last = static_cast<double>(polyline.points.size()) - 1.0;
  if (!coincide(polyline_point(polyline, b), v.point()) || !(b >= kTolerance) ||
      !(b <= last - kTolerance))
    return false;

  const topology::BasicEdge<BooleanCurve> ge = edge_at(geometric, face, placement);
  BooleanCurve curve = ge.curve();
  const double t = placement.parameter;
  const auto [t0, t1] = curve.parameter_range();
  // An end reconciled onto the other face's point splits the edge where it
  // passes nearest that point, up to ten tolerances away: the vertex keeps
  // the other face's point, which both faces' loops then share.
  if (!(core::distance(curve.evaluate(t), placement.point) <= kTenTolerances) ||
      !(t >= t0 + kTolerance) ||
      !(t <= t1 - kTolerance))
    return false;

  const auto& [pa, pb] = pe.vertices();
  const auto& [ga, gb] = ge.vertices();
  PolylineCurve polyline_rest = cut_polyline(polyline, b);
  const auto p1 = make_edge(pa, v, topology::Shared<PolylineCurve>(std::move(polyline)));
  const auto p2 = make_edge(v, pb, topology::Shared<PolylineCurve>(std::move(polyline_rest)));
  if (!p1 || !p2) return false;

  BooleanCurve rest = [&]() -> BooleanCurve {
    if (auto* c = std::get_if<IntersectionCurve>(&curve.kind)) return c->cut(t);
    return topology::split_off(std::get<geometry::Curve>(curve.kind), t);
  }();
  const auto g1 = make_edge(ga, w, topology::Shared<BooleanCurve>(std::move(curve)));
  const auto g2 = make_edge(w, gb, topology::Shared<BooleanCurve>(std::move(rest)));
  if (!g1 || !g2) return false;
  const std::vector<LoopRef> polygon_loops = loops_holding(polygon, pe.id());
  const std::vector<LoopRef> geometric_loops = loops_holding(geometric, ge.id());
  auto polygon_wires = edge_uses_replaced(polygon, polygon_loops, pe.id(), *p1, *p2);
  if (!polygon_wires) return false;
  auto geometric_wires = edge_uses_replaced(geometric, geometric_loops, ge.id(), *g1, *g2);
  if (!geometric_wires) return false;

  put_loop_wires(polygon, polygon_loops, *polygon_wires);
  topology::Vertex target = w;
  target.set_point(placement.point);
  put_loop_wires(geometric, geometric_loops, *geometric_wires);
  return true;
}

}  // namespace

namespace {

// Threads e into the loops at the locations found for its ends (none: the
// vertex starts no edge of the loops).
template <class C>
EdgeEndHints thread_edge(FaceLoops<C>& loops, const topology::BasicEdge<C>& e, FaceStatus side,
                         std::optional<LoopLocation> back, std::optional<LoopLocation> front) {
  if (back) check_location(loops, *back);
  if (front) check_location(loops, *front);

  if (back) {
    BoundaryWire<C>& lb = loops[back->loop];
    const std::size_t n = lb.wire.size();
    Edges<C> edges = opened_at(lb.wire, back->position, e, e.inverse());
    if (!front) {
      lb.wire = topology::BasicWire<C>(std::move(edges));
      return {back, std::nullopt};
    }
    if (front->loop == back->loop) {
      const std::size_t k = ((front->position + n - back->position) % n) + 1;
      Edges<C> split(edges.begin() + static_cast<std::ptrdiff_t>(k), edges.end());
      edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(k), edges.end());
      lb.wire = topology::BasicWire<C>(std::move(edges));
      lb.status = side;
      loops.push_back(BoundaryWire<C>{topology::BasicWire<C>(std::move(split)), complement(side)});
      return {back, front};
    }
    // The other loop is joined into this one and goes.
    Edges<C> other = loops[front->loop].wire.release();
    const auto cut = other.begin() + static_cast<std::ptrdiff_t>(front->position);
    Edges<C> joined;
    joined.reserve(other.size() + edges.size());
    const auto move_in = [&](auto from, auto to) {
      joined.insert(joined.end(), std::make_move_iterator(from), std::make_move_iterator(to));
    };
    move_in(other.begin(), cut);
    move_in(edges.begin(), edges.end());
    move_in(cut, other.end());
    lb.wire = topology::BasicWire<C>(std::move(joined));
    lb.status = loops[front->loop].status;
    if (front->loop + 1 != loops.size()) loops[front->loop] = std::move(loops.back());
    loops.pop_back();
    return {back, front};
  }
  if (front) {
    BoundaryWire<C>& lf = loops[front->loop];
    Edges<C> edges = opened_at(lf.wire, front->position, e.inverse(), e);
    lf.wire = topology::BasicWire<C>(std::move(edges));
    return {std::nullopt, front};
  }
  loops.push_back(BoundaryWire<C>{topology::BasicWire<C>{e.inverse(), e}, FaceStatus::Unknown});
  return {};
}

}  // namespace

template <class C>
EdgeEndHints add_edge_to_face_loops(FaceLoops<C>& loops, const topology::BasicEdge<C>& e,
                                    FaceStatus side, EdgeEndHints hints) {
  const std::optional<LoopLocation> back =
      hints.back ? hints.back : first_of(edges_starting_at(std::as_const(loops), e.back()));
  const std::optional<LoopLocation> front =
      hints.front ? hints.front : first_of(edges_starting_at(std::as_const(loops), e.front()));
  return thread_edge(loops, e, side, back, front);
}

template <class C>
std::vector<LoopRef> loops_holding(const LoopsStore<C>& store, topology::VertexId v) {
  if (!store.lookup.built && store.lookup.scans_left > 0) {
    --store.lookup.scans_left;
    return scanned(store, [&](const topology::BasicEdge<C>& edge) {
      const auto& [first, second] = edge.vertices();
      return first.id() == v || second.id() == v;
    });
  }
  return holding(store, v.value(), true);
}

template <class C>
std::vector<LoopRef> loops_holding(const LoopsStore<C>& store, topology::EdgeId e) {
  if (!store.lookup.built && store.lookup.scans_left > 0) {
    --store.lookup.scans_left;
    return scanned(store, [&](const topology::BasicEdge<C>& edge) { return edge.id() == e; });
  }
  return holding(store, e.value(), false);
}

template <class C>
std::vector<LoopLocation> edges_starting_at(const FaceLoops<C>& loops,
                                            const topology::Vertex& vertex) {
  std::vector<LoopLocation> found;
  for (std::size_t l = 0; l < loops.size(); ++l) append_starts(loops, l, vertex, found);
  return found;
}

template <class C>
std::vector<LoopLocation> edges_starting_at(const LoopsStore<C>& store, std::size_t face,
                                            const topology::Vertex& vertex) {
  const FaceLoops<C>& loops = store.face(face);
  // Before the lookup is built the store is small or little edited: the
  // face is read whole.
  if (!store.lookup.built) return edges_starting_at(loops, vertex);
  std::vector<LoopLocation> found;
  for (const LoopRef& at : holding(store, vertex.id().value(), true))
    if (at.face == face) append_starts(loops, at.loop, vertex, found);
  return found;
}

template <class C>
EdgeEndHints add_edge_to_store_face(LoopsStore<C>& store, std::size_t face,
                                    const topology::BasicEdge<C>& e, FaceStatus side,
                                    EdgeEndHints hints) {
  const auto first_start = [&](const Vertex& v) {
    return first_of(edges_starting_at(std::as_const(store), face, v));
  };
  const std::optional<LoopLocation> back = hints.back ? hints.back : first_start(e.back());
  const std::optional<LoopLocation> front = hints.front ? hints.front : first_start(e.front());
  FaceLoops<C>& loops = store.face(face);
  const std::size_t before = loops.size();
  const EdgeEndHints used = thread_edge(loops, e, side, back, front);
  // The loops at the used locations change; a split adds a loop at the end,
  // a join moves the last loop into the freed index.
  if (used.back) store.loop_changed(face, used.back->loop);
  if (used.front) store.loop_changed(face, used.front->loop);
  for (std::size_t l = std::min(before, loops.size()); l < std::max(before, loops.size()); ++l)
    store.loop_changed(face, l);
  return used;
}

template <class C>
void append_loop(LoopsStore<C>& store, std::size_t face, BoundaryWire<C> loop) {
  FaceLoops<C>& loops = store.face(face);
  loops.push_back(std::move(loop));
  store.loop_changed(face, loops.size() - 1);
}

template <class C>
std::optional<Point3> placement_vertex_point(const LoopsStore<C>& store, std::size_t face,
                                             const VertexPlacement& placement) {
  if (placement.outcome != VertexPlacement::Outcome::AtEnd) return std::nullopt;
  const auto& [first, second] = edge_at(store, face, placement).vertices();
  return placement.end == 0 ? first.point() : second.point();
}

bool insert_vertex_into_loops(PolygonStore& polygon, GeometricStore& geometric, std::size_t face,
                              const VertexPlacement& placement, const topology::Vertex& v,
                              const topology::Vertex& w, EdgeReplacementMap<PolylineCurve>& polygon_map,
                              EdgeReplacementMap<BooleanCurve>& geometric_map) {
  switch (placement.outcome) {
    case VertexPlacement::Outcome::AtEnd:
      return insert_at_end(polygon, geometric, face, placement, v, w, polygon_map, geometric_map);
    case VertexPlacement::Outcome::Inside:
      return insert_inside(polygon, geometric, face, placement, v, w);
    default:
      return false;
  }
}

template <class C>
bool replace_vertex_in_edges(std::vector<topology::BasicEdge<C>>& run, const topology::Vertex& old,
                             const topology::Vertex& now, EdgeReplacementMap<C>& map) {
  for (const auto& slot : run) {
    const auto& [first, second] = slot.vertices();
    if (map.contains(slot.id())) continue;
    if ((first.id() == old.id() && second.id() == now.id()) ||
        (first.id() != old.id() && second.id() == old.id() && first.id() == now.id()))
      return false;
  }
  for (auto& slot : run) {
    const auto& [first, second] = slot.vertices();
    const bool at_first = first.id() == old.id();
    if (!at_first && second.id() != old.id()) continue;
    auto found = map.find(slot.id());
    if (found == map.end()) {
      topology::Shared<C> curve(slot.curve());
      auto rebuilt = at_first ? make_edge(now, second, std::move(curve))
                              : make_edge(first, now, std::move(curve));
      if (!rebuilt) return false;  // excluded by the check above
      found = map.emplace(slot.id(), std::move(*rebuilt)).first;
    }
    topology::BasicEdge<C> replacement = found->second;
    if (slot.curve_handle().use_count() == 1) map.erase(found);
    if (!slot.orientation()) replacement.invert();
    slot = std::move(replacement);
  }
  return true;
}

template <class C>
bool replace_wire_edge(topology::BasicWire<C>& wire, std::size_t index,
                       const std::vector<topology::BasicEdge<C>>& run) {
  if (run.empty()) return true;
  const topology::BasicEdge<C>& at = wire.at(index);
  if (at.front().id() != run.front().front().id() || at.back().id() != run.back().back().id())
    return false;
  Edges<C> edges = wire.release();
  edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(index));
  edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(index), run.begin(), run.end());
  wire = topology::BasicWire<C>(std::move(edges));
  return true;
}

template <class C>
const topology::BasicEdge<C>* UniqueEdges<C>::next() {
  while (loop_ < loops_->size()) {
    const topology::BasicWire<C>& wire = (*loops_)[loop_].wire;
    while (position_ < wire.size()) {
      const topology::BasicEdge<C>& edge = wire.at(position_++);
      if (seen_->insert(edge.id()).second) return &edge;
    }
    ++loop_;
    position_ = 0;
  }
  return nullptr;
}

template EdgeEndHints add_edge_to_face_loops(FaceLoops<PolylineCurve>&,
                                             const topology::BasicEdge<PolylineCurve>&, FaceStatus,
                                             EdgeEndHints);
template EdgeEndHints add_edge_to_face_loops(FaceLoops<BooleanCurve>&,
                                             const topology::BasicEdge<BooleanCurve>&, FaceStatus,
                                             EdgeEndHints);
template std::vector<LoopRef> loops_holding(const LoopsStore<PolylineCurve>&, topology::VertexId);
template std::vector<LoopRef> loops_holding(const LoopsStore<BooleanCurve>&, topology::VertexId);
template std::vector<LoopRef> loops_holding(const LoopsStore<PolylineCurve>&, topology::EdgeId);
template std::vector<LoopRef> loops_holding(const LoopsStore<BooleanCurve>&, topology::EdgeId);
template std::vector<LoopLocation> edges_starting_at(const FaceLoops<PolylineCurve>&,
                                                     const topology::Vertex&);
template std::vector<LoopLocation> edges_starting_at(const FaceLoops<BooleanCurve>&,
                                                     const topology::Vertex&);
template std::vector<LoopLocation> edges_starting_at(const LoopsStore<PolylineCurve>&, std::size_t,
                                                     const topology::Vertex&);
template std::vector<LoopLocation> edges_starting_at(const LoopsStore<BooleanCurve>&, std::size_t,
                                                     const topology::Vertex&);
template EdgeEndHints add_edge_to_store_face(LoopsStore<PolylineCurve>&, std::size_t,
                                             const topology::BasicEdge<PolylineCurve>&, FaceStatus,
                                             EdgeEndHints);
template EdgeEndHints add_edge_to_store_face(LoopsStore<BooleanCurve>&, std::size_t,
                                             const topology::BasicEdge<BooleanCurve>&, FaceStatus,
                                             EdgeEndHints);
template void append_loop(LoopsStore<PolylineCurve>&, std::size_t, BoundaryWire<PolylineCurve>);
template void append_loop(LoopsStore<BooleanCurve>&, std::size_t, BoundaryWire<BooleanCurve>);
template std::optional<Point3> placement_vertex_point(const LoopsStore<PolylineCurve>&, std::size_t,
                                                      const VertexPlacement&);
template std::optional<Point3> placement_vertex_point(const LoopsStore<BooleanCurve>&, std::size_t,
                                                      const VertexPlacement&);
template bool replace_vertex_in_edges(std::vector<topology::BasicEdge<PolylineCurve>>&,
                                      const topology::Vertex&, const topology::Vertex&,
                                      EdgeReplacementMap<PolylineCurve>&);
template bool replace_vertex_in_edges(std::vector<topology::BasicEdge<BooleanCurve>>&,
                                      const topology::Vertex&, const topology::Vertex&,
                                      EdgeReplacementMap<BooleanCurve>&);
template bool replace_wire_edge(topology::BasicWire<PolylineCurve>&, std::size_t,
                                const std::vector<topology::BasicEdge<PolylineCurve>>&);
template bool replace_wire_edge(topology::BasicWire<BooleanCurve>&, std::size_t,
                                const std::vector<topology::BasicEdge<BooleanCurve>>&);
template class UniqueEdges<PolylineCurve>;
template class UniqueEdges<BooleanCurve>;

}  // namespace vantorel::kernel::solid
