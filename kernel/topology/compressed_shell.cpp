/*
 * Converts shells between faces that share vertices and edges by identity and a flat record that
 * refers to them by index. compress_shell numbers the cells and clones their geometry; to_shell
 * and rebuilt_copy go back through rebuild_shell, the first consuming the record and the second
 * leaving it whole. rebuilds_unrefused makes the structural checks on the indices alone. Stable
 * ids travel in lists parallel to the cells, so the order of cells must be kept both ways.
 */
#include "kernel/topology/compressed_shell.hpp"

#include <algorithm>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kernel/geometry/geometry_clone.hpp"

namespace vantorel::kernel::topology {

namespace {

// Front vertex of each use, then the last use's back vertex when the wire is
// open.
std::vector<VertexId> vertex_sequence(const Wire& wire) {
  std::vector<VertexId> out;
  for (const Edge& e : wire) out.push_back(e.front().id());
  // A closed wire ends where it starts, and leaving that vertex out keeps it from being listed
  // twice.
  if (!wire.empty() && wire.back_vertex()->id() != wire.front_vertex()->id())
    out.push_back(wire.back_vertex()->id());
  return out;
}

// The modulo joins the last use to the first. An empty wire counts as closed, so callers must
// refuse it separately.
bool wire_is_closed(const Wire& wire) {
  const std::size_t n = wire.size();
  for (std::size_t i = 0; i < n; ++i)
    if (wire.at(i).back().id() != wire.at((i + 1) % n).front().id()) return false;
  return true;
}

// Ids and items pair up by position. With lists of unequal length the shorter decides, and items
// beyond it keep the id they have.
template <class T>
void apply_ids(const std::optional<std::vector<std::uint64_t>>& ids, std::vector<T>& items) {
  if (!ids) return;
  const std::size_t n = std::min(ids->size(), items.size());
  for (std::size_t i = 0; i < n; ++i) items[i].set_stable_id((*ids)[i]);
}

// The rebuild both forms share: `curve(e)` and `surface(f)` give the
// geometry each new cell takes, moved out of the record or copied from it.
// A record taken over lets its edges go once their cells are made and each
// face's edge-use lists once its wires are, so that a shell of many faces is
// not held in both forms at the end.
template <class Record, class TakeCurve, class TakeSurface>
base::Result<Shell, TopologyError> rebuild_shell(Record& record, TakeCurve&& curve,
                                                 TakeSurface&& surface) {
  const auto& vertices = record.vertices;
  auto& edges = record.edges;
  auto& faces = record.faces;
  const auto& vertex_stable_ids = record.vertex_stable_ids;
  const auto& edge_stable_ids = record.edge_stable_ids;
  const auto& face_stable_ids = record.face_stable_ids;
  std::vector<Vertex> vertex_handles;
  vertex_handles.reserve(vertices.size());
  for (const Point3& p : vertices) vertex_handles.emplace_back(p);
  apply_ids(vertex_stable_ids, vertex_handles);

  std::vector<Edge> edge_handles;
  edge_handles.reserve(edges.size());
  for (auto& e : edges) {
    const auto [front, back] = e.vertices;
    // The bounds come before the handles are touched, and equal indices are refused here because
    // they would give an edge with one vertex at both ends.
    if (front >= vertex_handles.size() || back >= vertex_handles.size())
      return base::Err(TopologyError::InvalidIndex);
    if (front == back) return base::Err(TopologyError::SameVertex);
    auto edge = Edge::try_new(vertex_handles[front], vertex_handles[back], Shared<Curve>(curve(e)));
    if (!edge) return base::Err(edge.error());
    edge_handles.push_back(std::move(edge).value());
  }
  vertex_handles.clear();
  // std::exchange hands back the old vector as a temporary that dies at once, so its storage is
  // freed; clear() would keep the capacity. From here on a failure leaves a consumed record
  // without its edges. A const record skips this.
  if constexpr (!std::is_const_v<Record>) std::exchange(edges, {});
  apply_ids(edge_stable_ids, edge_handles);

  Shell shell;
  for (auto& f : faces) {
    std::vector<Wire> wires;
    for (const std::vector<CompressedEdgeIndex>& boundary : f.boundaries) {
      Wire w;
      w.reserve(boundary.size());
      for (const CompressedEdgeIndex& use : boundary) {
        if (use.index >= edge_handles.size()) return base::Err(TopologyError::InvalidIndex);
        const Edge& e = edge_handles[use.index];
        // Uses of the same index start from one handle, which is how neighbouring faces come to
        // share an edge; a false orientation runs it backwards.
        w.push_back(use.orientation ? e : e.inverse());
      }
      wires.push_back(std::move(w));
    }
    if constexpr (!std::is_const_v<Record>) std::exchange(f.boundaries, {});
    for (const Wire& w : wires) {
      // Must come first, since wire_is_closed accepts an empty wire.
      if (w.empty()) return base::Err(TopologyError::EmptyWire);
      if (!wire_is_closed(w)) return base::Err(TopologyError::NotClosedWire);
      if (!w.is_simple()) return base::Err(TopologyError::NotSimpleWire);
    }
    // Each wire is simple by now; this refuses a vertex shared between two wires of the face,
    // under the same error.
    if (!wires_are_disjoint(wires)) return base::Err(TopologyError::NotSimpleWire);
    // The loop and the disjointness test above stand in for the checks that new_unchecked leaves
    // out.
    Face face = Face::new_unchecked(std::move(wires), Shared<Surface>(surface(f)));
    if (!f.orientation) face.invert();
    shell.faces.push_back(std::move(face));
  }
  apply_ids(face_stable_ids, shell.faces);
  return shell;
}

}  // namespace

// Answers without making any cell or cloning geometry, so it can be asked before a record is given
// up to to_shell.
bool rebuilds_unrefused(const CompressedShell& shell) {
  // Each vertex of the record becomes one vertex of the rebuild, so the
  // rebuild's checks by identity are checks by index here.
  const std::size_t vertices = shell.vertices.size();
  for (const CompressedEdge& e : shell.edges)
    if (e.vertices.first >= vertices || e.vertices.second >= vertices ||
        e.vertices.first == e.vertices.second)
      return false;
  // Front and back vertex of a use: an edge stored as (4, 7) and used with orientation false gives
  // (7, 4). The index must already be checked against shell.edges.
  const auto ends = [&](const CompressedEdgeIndex& use) {
    const auto& v = shell.edges[use.index].vertices;
    return use.orientation ? v : std::pair(v.second, v.first);
  };
  // The face (counted from 1) that last started a use at each vertex: in a
  // face of closed wires, a vertex starting two uses makes a wire not simple
  // or two wires share it.
  std::vector<std::size_t> met(vertices, 0);
  // 0 in `met` means no face yet. Marking with the face number saves clearing the list between
  // faces, and a vertex used by another face does not count.
  std::size_t face_number = 0;
  for (const CompressedFace& f : shell.faces) {
    ++face_number;
    for (const std::vector<CompressedEdgeIndex>& wire : f.boundaries) {
      if (wire.empty()) return false;
      // The whole wire is checked before the next loop, which looks ahead to use k + 1.
      for (const CompressedEdgeIndex& use : wire)
        if (use.index >= shell.edges.size()) return false;
      for (std::size_t k = 0; k < wire.size(); ++k) {
        const auto [front, back] = ends(wire[k]);
        // For uses 0→1, 1→2, 2→0, k = 2 wraps round and compares back 0 with the front of the
        // first use.
        if (back != ends(wire[(k + 1) % wire.size()]).first) return false;
        if (met[front] == face_number) return false;
        met[front] = face_number;
      }
    }
  }
  return true;
}

// Curves and surfaces are moved out, so the record is spent afterwards, whether the rebuild
// succeeds or fails.
base::Result<Shell, TopologyError> CompressedShell::to_shell() && {
  return rebuild_shell(
      *this, [](CompressedEdge& e) { return std::move(e.curve); },
      [](CompressedFace& f) { return std::move(f.surface); });
}

// The const record selects the branches of rebuild_shell that release nothing, and the geometry is
// cloned, so the record can be rebuilt again.
base::Result<Shell, TopologyError> rebuilt_copy(const CompressedShell& shell) {
  return rebuild_shell(
      shell, [](const CompressedEdge& e) { return geometry::clone(e.curve); },
      [](const CompressedFace& f) { return geometry::clone(f.surface); });
}

// A wire's vertices join `seen` only after all of them were looked up, so a vertex repeated within
// one wire is not reported here; that is left to is_simple.
bool wires_are_disjoint(std::span<const Wire> wires) {
  std::unordered_set<VertexId> seen;
  for (const Wire& w : wires) {
    const std::vector<VertexId> seq = vertex_sequence(w);
    for (const VertexId& v : seq)
      if (seen.count(v) != 0) return false;
    seen.insert(seq.begin(), seq.end());
  }
  return true;
}

// The geometry goes through geometry::clone, while points, indices and stable ids are copied as
// plain values.
CompressedShell deep_copy(const CompressedShell& shell) {
  CompressedShell out;
  out.vertices = shell.vertices;
  out.edges.reserve(shell.edges.size());
  for (const CompressedEdge& e : shell.edges) out.edges.push_back({e.vertices, geometry::clone(e.curve)});
  out.faces.reserve(shell.faces.size());
  for (const CompressedFace& f : shell.faces)
    out.faces.push_back({f.boundaries, f.orientation, geometry::clone(f.surface)});
  out.vertex_stable_ids = shell.vertex_stable_ids;
  out.edge_stable_ids = shell.edge_stable_ids;
  out.face_stable_ids = shell.face_stable_ids;
  return out;
}

// Cells are numbered in the order they are first met, so the same faces in the same order give the
// same indices.
CompressedShell compress_shell(std::span<const Face> faces) {
  CompressedShell out;
  std::vector<std::uint64_t> vertex_ids, edge_ids, face_ids;
  for (const Face& f : faces) face_ids.push_back(f.stable_id());
  std::unordered_map<VertexId, std::size_t> vertex_index;
  std::unordered_map<EdgeId, std::size_t> edge_index;
  // The current size is the index a new vertex will get; for a known vertex try_emplace inserts
  // nothing and returns the earlier index. Points and ids are appended together to stay parallel.
  auto register_vertex = [&](const Vertex& v) {
    auto [it, inserted] = vertex_index.try_emplace(v.id(), out.vertices.size());
    if (inserted) {
      out.vertices.push_back(v.point());
      vertex_ids.push_back(v.stable_id());
    }
    return it->second;
  };
  for (const Face& f : faces) {
    CompressedFace cf{{}, f.orientation(),
                      f.surface_handle().read([](const Surface& s) { return geometry::clone(s); })};
    for (const Wire& w : f.boundaries()) {
      std::vector<CompressedEdgeIndex> list;
      list.reserve(w.size());
      for (const Edge& e : w) {
        auto it = edge_index.find(e.id());
        if (it == edge_index.end()) {
          const std::size_t t = out.edges.size();
          // Two separate statements fix the numbering: the first end is registered before the
          // second.
          const std::size_t i1 = register_vertex(e.vertices().first);
          const std::size_t i2 = register_vertex(e.vertices().second);
          out.edges.push_back(
              {{i1, i2}, e.curve_handle().read([](const Curve& c) { return geometry::clone(c); })});
          edge_ids.push_back(e.stable_id());
          it = edge_index.emplace(e.id(), t).first;
        }
        // The direction is kept per use, so an edge met again in another face adds only its index
        // and flag, not a second curve.
        list.push_back({it->second, e.orientation()});
      }
      cf.boundaries.push_back(std::move(list));
    }
    out.faces.push_back(std::move(cf));
  }
  auto any = [](const std::vector<std::uint64_t>& ids) {
    return std::any_of(ids.begin(), ids.end(), [](std::uint64_t id) { return id != 0; });
  };
  // An id of 0 counts as none. The three lists are stored together or not at all: if a single face
  // has id 7, the vertex and edge lists are kept too, even if all zeros.
  if (any(vertex_ids) || any(edge_ids) || any(face_ids)) {
    out.vertex_stable_ids = std::move(vertex_ids);
    out.edge_stable_ids = std::move(edge_ids);
    out.face_stable_ids = std::move(face_ids);
  }
  return out;
}

}  // namespace vantorel::kernel::topology
