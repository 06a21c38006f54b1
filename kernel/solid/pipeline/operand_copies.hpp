#pragma once
// Operand preparation around the boolean: an operand's shells flattened into
// one face list, transformed copies that keep shared vertices and edges
// shared, and the bounding box of vertex points.
#include <array>
#include <unordered_map>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

// Copies of every face of the shells, shells in order, faces in stored order.
std::vector<topology::Face> shell_faces(const std::vector<topology::Shell>& shells);

// One shell's maps: old point handle → new vertex (stable id kept); old edge
// → its transformed edge (stable id 0, forward).
struct TransformMaps {
  std::unordered_map<topology::VertexId, topology::Vertex> vertices;
  std::unordered_map<topology::EdgeId, topology::Edge> edges;
};

// The vertex's image (x, y, z, 1)·m projected back by w, created on first use.
topology::Vertex transform_vertex(TransformMaps& maps, const topology::Vertex& vertex,
                                  const core::Matrix4& m);

// Appends to `out` one transformed use per edge of `edges`, each keeping its
// orientation.
void transform_edge_use(const topology::Wire& edges, TransformMaps& maps, const core::Matrix4& m,
                        topology::Wire& out);

// Appends one transformed face per face: new wires as stored, a new surface
// of its own per face, stable id 0, the same orientation.
void transform_shell_faces(const std::vector<topology::Face>& faces, const core::Matrix4& m,
                           TransformMaps& maps, std::vector<topology::Face>& out);

// (min x, min y, min z, max x, max y, max z).
using BoundingBox = std::array<double, 6>;
// Widens the box by the vertex's point; a NaN coordinate leaves its bounds.
void vertex_point(BoundingBox& box, const topology::Vertex& vertex);

}  // namespace vantorel::kernel::solid
