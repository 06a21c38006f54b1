/*
 * Finds the first corner that points outside its mesh's attribute lists and renders mesh errors as
 * text. The search runs face by face through one shared corner test and stops at the first
 * failure, so later bad corners go unreported. The text is the kind's name, followed by a payload
 * in parentheses for the two kinds that carry one.
 */
#include "kernel/mesh/polygon_mesh_error.hpp"

#include <span>

namespace vantorel::kernel::mesh {
namespace {

// An absent index passes; a present one must be below len, so an empty list refuses every present
// index.
bool in_range(const std::optional<std::size_t>& index, std::size_t len) {
  return !index || *index < len;
}

bool corner_in_range(const PolygonMesh& m, const StandardVertex& v) {
  return v.pos < m.positions.size() && in_range(v.uv, m.uv_coords.size()) &&
         in_range(v.nor, m.normals.size());
}

// The span lets the fixed arrays of triangles and quads share this loop with the vectors of other
// polygons.
std::optional<PolygonMeshError> first_bad_corner(const PolygonMesh& m,
                                                 std::span<const StandardVertex> face) {
  for (const StandardVertex& v : face)
    if (!corner_in_range(m, v)) return PolygonMeshError::out_of_range(v);
  return std::nullopt;
}

}  // namespace

std::string_view kind_name(PolygonMeshError::Kind kind) {
  using K = PolygonMeshError::Kind;
  switch (kind) {
    case K::OutOfRange:
      return "OutOfRange";
    case K::NoNormal:
      return "NoNormal";
    case K::DifferentLengthArrays:
      return "DifferentLengthArrays";
    case K::IrregularArray:
      return "IrregularArray";
    case K::UnsortedDivision:
      return "UnsortedDivision";
    case K::FromIO:
      return "FromIO";
  }
  // Reached only by a value outside the enumerators, since each of those returns above.
  return "OutOfRange";
}

std::string debug_text(const PolygonMeshError& error) {
  std::string text(kind_name(error.kind));
  if (error.kind == PolygonMeshError::Kind::OutOfRange) {
    text += "(" + debug_text(error.vertex) + ")";
  } else if (error.kind == PolygonMeshError::Kind::FromIO) {
    text += "(" + error.io_error + ")";
  }
  return text;
}

std::optional<PolygonMeshError> find_index_error(const PolygonMesh& mesh) {
  for (const auto& f : mesh.tri_faces)
    if (auto e = first_bad_corner(mesh, f)) return e;
  for (const auto& f : mesh.quad_faces)
    if (auto e = first_bad_corner(mesh, f)) return e;
  for (const auto& f : mesh.other_faces)
    if (auto e = first_bad_corner(mesh, f)) return e;
  return std::nullopt;
}

}  // namespace vantorel::kernel::mesh
