#pragma once
// Exporting an open drawing, or one sheet of it, as PDF (every sheet one
// page), DXF or SVG (one sheet per file: several sheets become
// "<stem>-<n>.<ext>" beside the given path). The drawing is read as
// get_drawing shows it and never changed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/values/export_format.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

struct DrawingExportResult {
  std::string path;  // the file written, or the first of them
  std::uint64_t bytes = 0;  // its size, or the sum over the files
  // "sheet <id>: <n> drawing items with non-finite coordinates were left out"
  std::vector<std::string> warnings;
  std::vector<std::string> files;  // every file, when one per sheet was written
};

base::Result<DrawingExportResult, operation::OpError> export_drawing(const ModelStore& store,
                                                                     const std::string& model_id,
                                                                     const std::optional<std::string>& path,
                                                                     DrawingExportFormat format,
                                                                     const std::optional<std::string>& sheet);

}  // namespace vantorel::core::document
