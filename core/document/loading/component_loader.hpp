#pragma once
// The component loader over files: a component's source resolved to its key,
// answered from the store's component cache, or loaded — a part file read,
// validated and taken from its geometry cache or regenerated, an embedded
// part regenerated, a STEP file imported, an assembly file regenerated as a
// sub-assembly and flattened into one rigid model — and inserted into the
// cache. Every failure is a sentence for the user; nothing failed is cached.
//
// The cache lock is never held while files are read, imported or
// regenerated; two threads loading one key both load and the first
// insertion wins. Nested sub-assemblies run their own parallel loaders,
// which share the process-wide budget of worker threads.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/assembly/regen/assembly_regen.hpp"
#include "core/assembly/regen/loaded_source.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// The only import option of a STEP component: its display-mesh tolerance.
inline constexpr double kImportMeshTolerance = 0.05;  // mm

// Flattening a sub-assembly copies every nested body's mesh; past this many
// triangles it is refused. 1,000 instances of 20,000-triangle parts (20
// million) fit with room to spare.
inline constexpr std::uint64_t kFlattenTriangleBudget = 32'000'000;

struct ComponentLoadContext {
  ModelStore& store;
  // The folder of the assembly file whose components load; none for an
  // assembly never saved.
  std::optional<std::filesystem::path> base;
  std::uint64_t flatten_triangle_budget = kFlattenTriangleBudget;
};

assembly::regen::LoadOutcome load_component_source(const ComponentLoadContext& context,
                                                   const assembly::ComponentSource& source);

// load_component_source bound to a copy of the context.
assembly::regen::ComponentLoader component_loader(ComponentLoadContext context);

// regenerate_assembly on the calling thread with a loader over the store:
// a crash becomes "assembly regeneration crashed: <text>", a cancellation
// "the operation was cancelled before it committed; nothing was changed".
// Afterwards queued checks go to the store's verifier (started when none
// runs); when geometry caches are not allowed or no verifier can run (a
// store not held by a shared pointer, a thread that would not start),
// they are dropped and their sources taken out of the cache and marked
// stale, so that they regenerate when loaded again.
base::Result<assembly::regen::AssemblyRegenResult, std::string> regenerate_assembly_guarded(
    ModelStore& store, const assembly::AssemblyDocument& document,
    const std::optional<std::filesystem::path>& folder,
    const std::optional<assembly::regen::AssemblyDrag>& drag,
    std::uint64_t flatten_triangle_budget = kFlattenTriangleBudget);

}  // namespace vantorel::core::document
