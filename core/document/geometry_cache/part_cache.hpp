#pragma once
// A part's regeneration result into its geometry cache and back: the reader
// restores bodies (tessellated anew when no mesh was stored), reports, holes
// and threads, or gives one sentence and the part is regenerated; the writer
// runs at save time.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "core/document/geometry_cache/container.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/imports/part_files.hpp"
#include "core/regen/result/regen_result.hpp"

namespace vantorel::core::document {

// The key of a document with its linked files read through `files`.
std::string part_geometry_cache_key(std::string_view kernel_name, const part::PartDocument& document,
                                    const regen::PartFiles& files);

// A restored result offers nothing for later regenerations to reuse: its
// regeneration cache is empty, and every feature report's time is 0.
base::Result<regen::RegenResult, std::string> read_geometry_cache(const kernel::api::KernelOperations& kernel,
                                                                  std::string_view kernel_name,
                                                                  const part::PartDocument& document,
                                                                  const regen::PartFiles& files,
                                                                  const GeometryCacheBlob& blob);

// Refuses a result with a mesh-only body ("body <id> is mesh-only") before
// serializing anything; a crash inside becomes "crashed: <text>".
base::Result<GeometryCacheBlob, std::string> write_geometry_cache(const kernel::api::KernelOperations& kernel,
                                                                  const std::string& key,
                                                                  const regen::RegenResult& result);

// One cached body's blocks into a solid and its display mesh.
struct RestoredBody {
  std::optional<kernel::api::ShapeHandle> solid;
  operation::MeshBytes mesh;
  std::optional<std::uint64_t> triangle_count;  // set when the mesh was rebuilt
  std::optional<std::string> failure;
};
RestoredBody restore_cached_body(const kernel::api::KernelOperations& kernel, const CachedBodyBlocks& blocks);

}  // namespace vantorel::core::document
