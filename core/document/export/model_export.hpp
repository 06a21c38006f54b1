#pragma once
// One open model written to a STEP, binary STL, 3MF or OBJ file: a part's
// bodies through the kernel's writers, an imported model's source file or
// stored meshes, an assembly's visible components moved into place. The
// file is written whole or not at all; nothing in the store changes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/values/export_format.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::document {

struct ExportResult {
  std::string path;
  std::vector<std::string> warnings;
  std::vector<std::string> files;  // always empty here
  std::uint64_t bytes = 0;
};

// {"path", "bytes", "warnings", "files"}, empty lists left out.
base::json::Value to_json_value(const ExportResult& result);

// Binary STL of the meshes' whole index triples: an 80-byte header
// "Vantorel binary STL: <name>" cut at 80 bytes and zero-filled, the
// triangle count, 50 bytes per triangle. A triple with an index past its
// mesh's positions is left out.
std::vector<std::uint8_t> meshes_to_binary_stl(std::span<const kernel::meshing::DisplayMesh> meshes,
                                               std::string_view name);

base::Result<ExportResult, operation::OpError> export_model(const ModelStore& store, const std::string& model_id,
                                                             const std::optional<std::string>& path,
                                                             MeshExportFormat format);

}  // namespace vantorel::core::document
