#pragma once
// The text of an exported STEP file (AP214, millimetres) from index-table
// solids and surface shells.
//
// Numbering. #1 … #15 are the fixed product, context and unit instances;
// the items follow from #16 in item order, so the numbers depend only on the
// order of the items and of the faces, edges and vertices in each shell.
// A shell with id S, F faces, E edges and V vertices takes, consecutively:
//   S                the CLOSED_SHELL / OPEN_SHELL
//   faces            ADVANCED_FACE, then per wire FACE_BOUND, EDGE_LOOP and one
//                    ORIENTED_EDGE per use (a face without wires: ADVANCED_FACE,
//                    FACE_BOUND, VERTEX_LOOP, VERTEX_POINT, POINT_ON_SURFACE)
//   edge base        E EDGE_CURVEs          vertex base   V VERTEX_POINTs
//   surfaces         one block per face, even where faces share a surface
//   curves           one block per edge     point base    V CARTESIAN_POINTs
// A solid item takes its MANIFOLD_SOLID_BREP / BREP_WITH_VOIDS number N and
// its first shell N + 1; every further shell (a void) is preceded by its
// ORIENTED_CLOSED_SHELL. A surface item is a SHELL_BASED_SURFACE_MODEL N
// with its OPEN_SHELL N + 1.
//
// same_sense of a face is its orientation flag, turned over where the
// written analytic entity's normal runs against the model surface's (a
// mirrored sphere or torus, a cylinder or cone written from a revolution).
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "kernel/io/save/step_values.hpp"
#include "kernel/topology/compressed_shell.hpp"
#include "kernel/topology/solid_compress.hpp"

namespace vantorel::kernel::io::save {

// A solid: its first shell is the outer one, the others its voids. `name`
// is the body's, written as the solid's name (and the product's, when the
// file holds this one item): the reader names the body after it.
struct StepSolidItem {
  StepSolidItem() = default;
  StepSolidItem(topology::CompressedSolid solid, std::string name = {})
      : solid(std::move(solid)), name(std::move(name)) {}
  topology::CompressedSolid solid;
  std::string name;
};
// The shell of a surface body, written open.
struct StepSurfaceItem {
  StepSurfaceItem() = default;
  StepSurfaceItem(topology::CompressedShell shell, std::string name = {})
      : shell(std::move(shell)), name(std::move(name)) {}
  topology::CompressedShell shell;
  std::string name;
};
using StepExportItem = std::variant<StepSolidItem, StepSurfaceItem>;

struct StepWriteError {
  enum class Reason : std::uint8_t {
    NothingToExport,  // no item at all
    RefusedValue,     // a value without a written form (NaN, infinity)
    RefusedModel,     // the model cannot be written as it is (a sentence says why)
    WriterStopped,    // a geometry conversion on the way stopped
  };
  Reason reason = Reason::WriterStopped;
  std::string message;
};

// The whole file, or the first refusal; nothing partial is returned.
// Refusals: "nothing to export: the part has no bodies"; "empty solid!" for
// a solid without shells; a shell without faces; an edge or vertex index
// outside its table; and the refusals of the value and geometry writers (a
// zero-length line has no direction). Only a stop inside a geometry
// conversion is WriterStopped.
base::Result<std::string, StepWriteError> write_step_file(
    std::span<const StepExportItem> items, std::string_view name,
    const StepClock& clock = system_clock_reading);

// The same_sense flag written for a face (see above); a refusal text where
// the reference point or the normals cannot be found.
base::Result<bool, std::string> step_face_same_sense(const topology::CompressedFace& face);

}  // namespace vantorel::kernel::io::save
