#pragma once
// The polygon mesh of the tessellation: the mesh of one face, and after
// merging the mesh of a whole shell.
//
// Three attribute lists (positions, uv coordinates, normals) and three face
// lists (triangles, quads, other polygons). A face corner is a StandardVertex
// whose indices point into the attribute lists; the uv and normal indices are
// optional. Faces are visited in the order triangles, quads, other polygons.
// Every index is meant to lie below its list's length; that invariant is
// checked only by the edits that ask for it, never here.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::kernel::mesh {

struct StandardVertex {
  std::size_t pos = 0;
  std::optional<std::size_t> uv;
  std::optional<std::size_t> nor;

  friend bool operator==(const StandardVertex&, const StandardVertex&) = default;
  // By pos, then uv, then nor; an absent index orders before a present one.
  friend auto operator<=>(const StandardVertex&, const StandardVertex&) = default;
};

// "StandardVertex { pos: 3, uv: Some(1), nor: None }", the form panic
// messages about a vertex use.
std::string debug_text(const StandardVertex& v);

struct OrientedFaceMesh;

struct PolygonMesh {
  std::vector<core::Point3> positions;
  std::vector<core::Vector2> uv_coords;
  std::vector<core::Vector3> normals;
  std::vector<std::array<StandardVertex, 3>> tri_faces;
  std::vector<std::array<StandardVertex, 4>> quad_faces;
  std::vector<std::vector<StandardVertex>> other_faces;

  // Moves `other` behind this mesh: its attributes go behind this mesh's, and
  // its faces' indices are raised by this mesh's attribute counts as they
  // were when the call began (absent indices stay absent). Nothing is
  // welded, deduplicated or validated. `other` is left empty. Appending a
  // mesh to itself appends a copy.
  void append(PolygonMesh&& other);

  // One mesh of a shell's face meshes, in list order. A mesh whose face runs
  // against its surface (orientation false) is turned inside out first: its
  // normals negated and every face's corner order reversed.
  static PolygonMesh merge(std::vector<OrientedFaceMesh> face_meshes);

  // No triangles, no quads and no other polygons.
  bool has_no_faces() const {
    return tri_faces.empty() && quad_faces.empty() && other_faces.empty();
  }

  friend bool operator==(const PolygonMesh&, const PolygonMesh&) = default;
};

// A copy of one face's mesh, taken under the face's lock, with the face's
// orientation flag: true when the face runs as its surface does.
struct OrientedFaceMesh {
  PolygonMesh mesh;
  bool orientation = true;
};

}  // namespace vantorel::kernel::mesh

template <>
struct std::hash<vantorel::kernel::mesh::StandardVertex> {
  std::size_t operator()(const vantorel::kernel::mesh::StandardVertex& v) const noexcept;
};
