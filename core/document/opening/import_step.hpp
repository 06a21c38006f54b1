#pragma once
// A STEP file opened as an imported model: the kernel's import under a
// guard, the reusable shapes kept in the import cache, every display mesh
// checked and repaired, boxes measured, meshes encoded once, and the model
// registered with its notices and warnings.
#include <span>
#include <string>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/regen/values/model_info.hpp"

namespace vantorel::core::document {

// The summary of the new model. A kernel error comes back as it is; a
// cancellation as the cancellation error; a crash as "kernel crashed while
// importing: <text>" (panic); no usable body as "the file contains no
// displayable bodies" (geometry, its hint the warnings joined by "; ").
base::Result<regen::ModelInfo, operation::OpError> import_step(ModelStore& store,
                                                               const std::filesystem::path& path,
                                                               std::span<const std::uint8_t> bytes,
                                                               double tolerance);

}  // namespace vantorel::core::document
