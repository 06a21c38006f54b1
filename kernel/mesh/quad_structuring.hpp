#pragma once
// The structuring filter: rewrites one face's triangle mesh into quads where
// the geometry allows it, as TessellationOptions::structuring chooses.
//
//   kNone           returns at once, the mesh untouched
//   kPairTriangles  merges adjacent, nearly coplanar triangle pairs that form
//                   a well-shaped convex quad (best shape score first)
//   kAllQuads       as kPairTriangles, then splits every left-over triangle
//                   into three quads around its centroid (or keeps it as the
//                   quad (v0, v1, v2, v2) where the split would be badly
//                   shaped), then settles the orientation again
//   kIsoGrid        behaves as kPairTriangles here
//
// The input is what the trimmed-face triangulation delivers: triangles only,
// every corner with uv and normal indices. A neighbour that is a quad or a
// polygon, or one without a vertex of its own, is never paired with; an
// index beyond its attribute list stops the operation (KernelPanic).
#include <cstddef>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/mesh/tessellation_options.hpp"

namespace vantorel::kernel::mesh {

// Stops with "tolerance must be no less than 0" when quad_plane_tolerance or
// quad_score_limit is negative or NaN (in any mode but kNone).
void structure_face_mesh(PolygonMesh& mesh, const TessellationOptions& options);

// Per face (triangles, then quads, then polygons, in one index sequence) the
// faces that share an edge with it. Edges are keyed by their two ends'
// (pos, nor), in either direction; uv plays no part. A third face on an edge
// is linked to the first face only; a face sharing two edges with another
// lists it twice.
std::vector<std::vector<std::size_t>> face_adjacency(const PolygonMesh& mesh);

// (c + m) / |c + m| when m · c ≥ cos_limit (else c / |c|), or c unchanged
// when that sum is 1e-6 long or shorter.
core::Vector3 blend_normal(const core::Vector3& c, const core::Vector3& m, double cos_limit);

}  // namespace vantorel::kernel::mesh
