#pragma once
// The error value of the mesh records, and the index check that produces it.
//
// Only the index check ever yields one (OutOfRange); the other kinds exist
// so that the record matches the error set readers of older mesh files
// expect. The meshing never hands one back as a value: a failed check stops
// the operation with the error's debug text (see finish_mesh_edit).
#include <optional>
#include <string>
#include <string_view>

#include "kernel/mesh/polygon_mesh.hpp"

namespace vantorel::kernel::mesh {

struct PolygonMeshError {
  enum class Kind {
    OutOfRange,
    NoNormal,
    DifferentLengthArrays,
    IrregularArray,
    UnsortedDivision,
    FromIO
  };

  Kind kind = Kind::OutOfRange;
  StandardVertex vertex;  // OutOfRange: the first offending corner
  std::string io_error;   // FromIO: the input/output error's own text

  static PolygonMeshError out_of_range(const StandardVertex& v) {
    return {Kind::OutOfRange, v, {}};
  }
  static PolygonMeshError from_io(std::string text) { return {Kind::FromIO, {}, std::move(text)}; }
  // Any kind without a payload.
  static PolygonMeshError of(Kind kind) { return {kind, {}, {}}; }

  friend bool operator==(const PolygonMeshError&, const PolygonMeshError&) = default;
};

std::string_view kind_name(PolygonMeshError::Kind kind);

// "OutOfRange(StandardVertex { pos: 3, uv: None, nor: None })", "NoNormal",
// "FromIO(<text>)": the text a failed check stops with.
std::string debug_text(const PolygonMeshError& error);

// The first corner whose pos, uv or nor index lies beyond its attribute list,
// looking at triangles, then quads, then other polygons, each corner's pos
// before its uv before its nor; nothing when every index is in range.
std::optional<PolygonMeshError> find_index_error(const PolygonMesh& mesh);

}  // namespace vantorel::kernel::mesh
