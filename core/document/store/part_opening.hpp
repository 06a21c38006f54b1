#pragma once
// Opening parts: a document in memory becomes an open part of the store,
// with its geometry from its geometry cache (confirmed by a regeneration in
// the background) or regenerated before the call returns; and the guarded
// regeneration every caller goes through.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/regen/imports/part_files.hpp"

namespace vantorel::core::document {

// A kernel crash becomes "kernel crashed during regeneration: <text>"
// (panic); a cancellation, or a cancel request noticed once it returned,
// the cancellation error. Nothing else comes back but a result.
base::Result<regen::RegenResult, operation::OpError> regenerate_part_guarded(
    const kernel::api::KernelOperations& kernel, const part::PartDocument& document,
    const std::vector<regen::RegenCacheHandle>& caches, const regen::PartFiles& files);

// The new part's model id. `unsaved` marks the part as not saved; `cache`
// is the geometry cache of the part file (none: regenerate).
base::Result<std::string, operation::OpError> open_part_file(ModelStore& store, part::PartDocument document,
                                                             std::optional<std::filesystem::path> path, bool unsaved,
                                                             std::map<std::string, regen::EmbeddedFile> embedded,
                                                             std::optional<GeometryCacheBlob> cache);

// Whether a fresh result shows what the shown one does: the same feature
// outcomes and the same bodies (names, exactness, meshes, counts, volumes
// within 1e-6 relative, boxes within 1e-6 of their size).
bool regen_results_match(const regen::RegenResult& shown, const regen::RegenResult& fresh);

// Waits (checking the caller's cancel flag every 200 ms) until no
// background regeneration holds the part, then holds its edit lock; the
// cancellation error when the caller is cancelled while waiting.
base::Result<std::unique_lock<std::mutex>, operation::OpError> wait_for_background_regen(const OpenPart& part);

}  // namespace vantorel::core::document
