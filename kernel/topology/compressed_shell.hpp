#pragma once
// The index-table form of one shell: every vertex and edge stored once and
// referred to by index, every curve and surface an independent deep copy.
// compress_shell builds it from live topology (vertices and edges numbered in
// order of first appearance: faces in order, wires in order, edge uses in
// wire order); CompressedShell::to_shell rebuilds new topology from it,
// checking every index and every face boundary.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::topology {

struct CompressedEdgeIndex {
  std::size_t index = 0;
  bool orientation = true;
};

struct CompressedEdge {
  // (first vertex, second vertex) as the edge holds them.
  std::pair<std::size_t, std::size_t> vertices;
  Curve curve;
};

struct CompressedFace {
  // One list per wire, in the wire's own direction.
  std::vector<std::vector<CompressedEdgeIndex>> boundaries;
  bool orientation = true;
  Surface surface;
};

struct CompressedShell {
  std::vector<Point3> vertices;
  std::vector<CompressedEdge> edges;
  std::vector<CompressedFace> faces;
  std::optional<std::vector<std::uint64_t>> vertex_stable_ids;
  std::optional<std::vector<std::uint64_t>> edge_stable_ids;
  std::optional<std::vector<std::uint64_t>> face_stable_ids;

  // New vertices, edges and faces, in face order. Errors, the first one
  // winning: InvalidIndex for an index outside its table, SameVertex for an
  // edge whose ends are one vertex (all edges are built before any face);
  // per face, index errors of any wire first, then wire by wire EmptyWire,
  // NotClosedWire, NotSimpleWire, and NotSimpleWire for two wires sharing a
  // vertex. A point no edge names is dropped. Shell-level conditions are not
  // examined.
  base::Result<Shell, TopologyError> to_shell() &&;
};

// Whether to_shell takes the record without a refusal: every index within
// its table, every edge between two vertices, every wire non-empty, closed
// and simple, and no two wires of a face sharing a vertex.
bool rebuilds_unrefused(const CompressedShell& shell);

// deep_copy(shell).to_shell(), each curve and surface copied straight into
// its new cell, so the record is never held twice.
base::Result<Shell, TopologyError> rebuilt_copy(const CompressedShell& shell);

// An independent copy: every curve and surface deep-copied (T-spline meshes
// rebuilt with their connections), so editing one never changes the other.
CompressedShell deep_copy(const CompressedShell& shell);

// The vertex sequence of a wire: the front vertex of each use, then the
// last use's back vertex when the wire is open. Wires are disjoint when no
// vertex of one wire's sequence occurs in an earlier wire's (a vertex
// repeated inside one wire does not count); an empty list is disjoint.
// Vertices are compared by identity.
bool wires_are_disjoint(std::span<const Wire> wires);

// The stable-id lists are all present when any id is non-zero, else all
// absent.
CompressedShell compress_shell(std::span<const Face> faces);

}  // namespace vantorel::kernel::topology
