#pragma once
// One shell of a loaded STEP model turned into an index-table shell with
// import geometry (the STEP side of the kernel's compressed shell), and a
// report of what was met and lost. A bad face, bound, edge use, edge or
// vertex is left out and reported; the rest of the shell is still built.
//
// Three passes walk the faces in the same order: vertices (each VERTEX_POINT
// converted once), edges (each EDGE_CURVE once, needing its kept end
// vertices), faces (surfaces, bounds and edge uses, needing the kept edges).
// Positions in the tables are the order of appending. Points are multiplied
// by the conversion length scale unless it is exactly 1.
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/geometry/step_geometry.hpp"
#include "kernel/io/load/conversion_report.hpp"
#include "kernel/io/load/entity_tables.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::io::load {

struct StepCompressedEdge {
  std::pair<std::size_t, std::size_t> vertices;  // start, end
  geometry::step_geometry::Curve curve;
};

struct StepCompressedFace {
  std::vector<std::vector<topology::CompressedEdgeIndex>> boundaries;
  bool orientation = true;
  geometry::step_geometry::Surface surface;
};

struct StepCompressedShell {
  std::vector<core::Point3> vertices;
  std::vector<StepCompressedEdge> edges;
  std::vector<StepCompressedFace> faces;
};

struct ShellConversion {
  StepCompressedShell shell;
  ConversionReport report;
  std::size_t repeated_faces = 0;  // references of a face the list already named
};

// `faces`: a shell's face list as read; a face it names again is converted
// once (and counted in `repeated_faces`). Cancellation unwinds out of it.
base::Result<ShellConversion, std::string> to_compressed_shell(
    const std::vector<entities::RefOr<entities::FaceAnyHolder>>& faces,
    const LoadedStepModel& model);

// The shell an ORIENTED_(CLOSED|OPEN)_SHELL names, its faces turned over when
// the orientation is false; "failed to reference shell" when it names none.
base::Result<ShellConversion, std::string> oriented_shell_to_compressed(
    const entities::OrientedShellHolder& oriented_shell, const LoadedStepModel& model);

}  // namespace vantorel::kernel::io::load
