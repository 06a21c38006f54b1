#pragma once
// What importing a model file gives the document core: display bodies to
// show, and the kernel shapes of the same file for editing it as a part,
// each side with its own notices; and what the direct-edit import gives.
#include <optional>
#include <string>
#include <vector>

#include "kernel/api/shape_handle.hpp"
#include "kernel/meshing/display_mesh.hpp"
#include "kernel/meshing/import_issue.hpp"

namespace vantorel::kernel::api {

using meshing::ImportIssue;

struct ImportedDisplayBody {
  // mm³; only when no face was dropped, the mesh encloses a positive volume,
  // and a mesh standing in for an exact solid is closed.
  std::optional<double> volume;
  std::string name;  // "Shell #12", or "Shell #12 (2 of 3)" for a placed instance
  meshing::DisplayMesh mesh;  // already at the instance's placement
};

struct ImportedShape {
  std::string name;
  ShapeHandle shape;   // an exact solid or a mesh-only body
  bool exact = false;  // true for an exact solid
};

struct PartImport {
  std::vector<ImportedShape> shapes;
  std::vector<std::string> warnings;  // the texts of the warning issues, in order
  std::vector<ImportIssue> issues;
  bool placed = false;  // some shell needs a unit scale or a placement
};

struct ModelImport {
  std::vector<ImportedDisplayBody> bodies;  // never empty on success
  std::vector<std::string> warnings;
  std::vector<ImportIssue> issues;
  std::optional<PartImport> part;  // when at least one kernel shape was made
};

// The direct-edit STEP import (slots 1 to 3 of DirectEditOperations).
struct StepImportOptions {
  bool include_hidden = false;  // keep bodies the file marks hidden, without notices
  bool skip_layout = false;     // every shell once, unscaled and unplaced
};

struct ImportedBody {
  std::string name;
  ShapeHandle shape;  // an exact solid or a mesh-only body
};

struct StepImportResult {
  std::vector<ImportedBody> bodies;
  std::vector<std::string> warnings;
  std::vector<ImportIssue> issues;
  bool transformed = false;  // some body needed a unit scale or a placement
};

}  // namespace vantorel::kernel::api
