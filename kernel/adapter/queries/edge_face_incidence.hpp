#pragma once
// Which faces meet along each edge of a solid, built once per request from
// its shells and dropped with it. The table holds shared handles to the
// body's faces and edges (nothing geometric is copied), so it is a read-only
// snapshot that several threads may read at once.
//
// Face numbering: the faces of shell 0 in stored order, then those of shell
// 1, and so on; a face's position in `faces` is its number everywhere a face
// crosses the direct-edit boundary. Edge identity is the identity of the
// edge's curve cell: an edge, its inverse and every copy of either are one
// edge. No geometric comparison is made.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct EdgeIdHash {
  std::size_t operator()(topology::EdgeId id) const noexcept {
    return std::hash<std::uintptr_t>{}(id.value());
  }
};

struct EdgeFaceIncidence {
  // Every face, shell by shell; the wire lists are copies, surfaces and
  // edges shared.
  std::vector<topology::Face> faces;
  // Parallel to `faces`: (shell index, position in the shell).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> face_locations;
  // The distinct edges of each shell in order of first use, shells
  // concatenated, each in its curve's own direction. An edge shared by two
  // shells appears once per shell.
  std::vector<topology::Edge> edges;
  // Parallel to `edges`: the faces using the edge, in face order, one entry
  // per use (a seam used twice by one face lists it twice).
  std::vector<std::vector<std::uint32_t>> edge_faces;
  // Edge identity -> index into `edges`; for an edge met in two shells, the
  // later entry (which then collects the faces of both).
  std::unordered_map<topology::EdgeId, std::uint32_t, EdgeIdHash> edge_index;

  // The index of `edge` in `edges`, or none for an edge of another body.
  std::optional<std::uint32_t> index_of(const topology::Edge& edge) const;
  // The faces other than `face` that share an edge with it, one entry per
  // shared edge use, in the order `face`'s boundary is walked.
  std::vector<std::uint32_t> neighbours(std::uint32_t face) const;
};

// Never fails; a solid without shells gives empty lists.
EdgeFaceIncidence edge_face_incidence(std::span<const topology::Shell> shells);

}  // namespace vantorel::kernel::adapter
