#pragma once
// One sketch feature of an open part written as a flat DXF file: its
// entities as solved against the part's parameters (as stored when the
// sketch does not solve), then its profiles' outlines. The part is copied
// under its lock; nothing in the store changes.
#include <string>

#include "base/result.hpp"
#include "core/document/export/model_export.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// The path gets ".dxf" unless its extension is already "dxf" in any case.
// Refusals: find_part's, "no feature with id '<id>'", "feature '<id>' is not
// a sketch", "sketch '<id>': <profile error>", "the sketch has no geometry
// to export" (bad_request) and "cannot write <path>: <reason>" (io).
base::Result<ExportResult, operation::OpError> export_sketch_dxf(const ModelStore& store, const std::string& model_id,
                                                                 const std::string& sketch_id, const std::string& path);

}  // namespace vantorel::core::document
