#pragma once
// The finishing steps every face mesher shares.
//
// Orientation: a face mesher may wind its faces either way; the vertex
// normals (the surface's normals) decide. invert_when_normals_disagree sums,
// over all faces, the face's area vector dotted with the sum of its corner
// normals and turns the whole mesh inside out when that total is negative.
// It reverses normals and windings together, so applying it twice restores
// the input.
//
// Mesh edit: face lists are replaced whole, and only an edit opened with the
// check on validates the indices against the attribute lists.
#include <array>
#include <vector>

#include "kernel/mesh/polygon_mesh.hpp"

namespace vantorel::kernel::mesh {

// Reverses the corner order of every face: (a, b, c) -> (c, b, a),
// (a, b, c, d) -> (d, c, b, a), a polygon whole. Attributes stay.
void invert_faces(PolygonMesh& mesh);

// Negates every normal (also those no face uses) and inverts every face.
void turn_inside_out(PolygonMesh& mesh);

// Turns the mesh inside out when the faces' windings disagree with the
// vertex normals on balance (a negative total); a total of 0 or NaN changes
// nothing. Faces whose contribution is not finite are left out of the total.
// Every face must have at least one corner and every index must be in range.
void invert_when_normals_disagree(PolygonMesh& mesh);

// The faces that replace a mesh's face lists.
struct MeshFaceLists {
  std::vector<std::array<StandardVertex, 3>> tri_faces;
  std::vector<std::array<StandardVertex, 4>> quad_faces;
  std::vector<std::vector<StandardVertex>> other_faces;
};

enum class MeshIndexCheck { kOff, kOn };

// Replaces the mesh's three face lists with `faces`. With the check on,
// every corner index is then validated; the first one out of range stops the
// operation (KernelPanic) with the error's debug text, e.g.
// "OutOfRange(StandardVertex { pos: 3, uv: Some(3), nor: Some(3) })".
void finish_mesh_edit(PolygonMesh& mesh, MeshFaceLists faces, MeshIndexCheck check);

}  // namespace vantorel::kernel::mesh
