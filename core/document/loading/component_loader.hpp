#pragma once
// The component loader over files: a component's source resolved to its key,
// answered from the store's component cache, or loaded — a part file read,
// validated and taken from its geometry cache or regenerated, an embedded
// part regenerated, a STEP file imported, an assembly file regenerated as a
// sub-assembly and flattened into one rigid model whose bodies share those of
// its nested sources, each under its placement — and inserted into the
// cache. Every failure is a sentence for the user; nothing failed is cached.
//
// The cache lock is never held while files are read, imported or
// regenerated; two threads loading one key both load and the first
// insertion wins. Nested sub-assemblies run their own parallel loaders,
// which share the process-wide budget of worker threads.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/assembly/regen/assembly_regen.hpp"
#include "core/assembly/regen/loaded_source.hpp"
#include "core/document/loading/source_resolution.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// The only import option of a STEP component: its display-mesh tolerance.
inline constexpr double kImportMeshTolerance = 0.05;  // mm

// Flattening a sub-assembly shares every nested body, whose placed mesh any
// consumer may ask for; past this many triangles it is refused. 1,000
// instances of 20,000-triangle parts (20 million) fit with room to spare.
inline constexpr std::uint64_t kFlattenTriangleBudget = 32'000'000;

// What one opening may flatten into sub-assemblies, summed over every level
// of nesting: nested files of a few kilobytes each multiply their
// components level by level, so only a bound on the whole opening keeps it
// within time and memory. A flattened body shares its nested source's body
// and costs about 1 KB until a consumer needs its world geometry; then its
// placed solid, mesh and mesh buffer cost about 30 KB, so 20,000 of them
// stay well below 1 GB even when every one has been placed.
inline constexpr std::uint64_t kOpeningBodyBudget = 20'000;
inline constexpr std::uint64_t kOpeningTriangleBudget = 8'000'000;
// Bytes of the meshes and mesh buffers the flattened bodies may place.
inline constexpr std::uint64_t kOpeningMeshByteBudget = 512ull << 20;

struct OpeningLimits {
  std::uint64_t bodies = kOpeningBodyBudget;
  std::uint64_t triangles = kOpeningTriangleBudget;
  std::uint64_t bytes = kOpeningMeshByteBudget;
};

// The running count of one opening, shared by the loaders of every level
// (and their threads).
class OpeningBudget {
 public:
  explicit OpeningBudget(OpeningLimits limits = {}) : limits_(limits) {}

  // Takes what one flattening may place; when the opening would pass a limit,
  // nothing is taken and the answer is the sentence naming the count:
  // "opening the assembly would copy <n> bodies into sub-assemblies, more
  // than the <limit> one opening may hold" (or "triangles", or "bytes of
  // meshes").
  std::optional<std::string> charge(std::uint64_t bodies, std::uint64_t triangles, std::uint64_t bytes);

  std::uint64_t bodies() const { return bodies_.load(); }
  std::uint64_t bytes() const { return bytes_.load(); }

  // The first refusal of this opening as the loader gave it, so that a
  // sub-assembly left without bodies by a refused member says why.
  void note_refusal(const std::string& text);
  std::optional<std::string> first_refusal() const;

  // The sources this opening has resolved, at every level.
  ResolutionMemo& resolutions() { return resolutions_; }

 private:
  OpeningLimits limits_;
  ResolutionMemo resolutions_;
  mutable std::mutex refusal_mutex_;
  std::optional<std::string> refusal_;
  std::atomic<std::uint64_t> bodies_{0};
  std::atomic<std::uint64_t> triangles_{0};
  std::atomic<std::uint64_t> bytes_{0};
};

struct ComponentLoadContext {
  ModelStore& store;
  // The folder of the assembly file whose components load; none for an
  // assembly never saved.
  std::optional<std::filesystem::path> base;
  std::uint64_t flatten_triangle_budget = kFlattenTriangleBudget;
  // The opening this load belongs to; none: a load of its own, with the
  // default limits.
  std::shared_ptr<OpeningBudget> opening;
};

assembly::regen::LoadOutcome load_component_source(const ComponentLoadContext& context,
                                                   const assembly::ComponentSource& source);

// load_component_source bound to a copy of the context.
assembly::regen::ComponentLoader component_loader(ComponentLoadContext context);

// regenerate_assembly on the calling thread with a loader over the store
// (its sub-assemblies charge `opening`, a fresh budget when none is given):
// a crash becomes "assembly regeneration crashed: <text>", a cancellation
// "the operation was cancelled before it committed; nothing was changed".
// Afterwards queued checks go to the store's verifier (started when none
// runs); when geometry caches are not allowed or no verifier can run (a
// store not held by a shared pointer, a thread that would not start),
// they are dropped and their sources taken out of the cache and marked
// stale, so that they regenerate when loaded again. A drag starts from
// `last`, the latest regeneration of the document, when given.
base::Result<assembly::regen::AssemblyRegenResult, std::string> regenerate_assembly_guarded(
    ModelStore& store, const assembly::AssemblyDocument& document,
    const std::optional<std::filesystem::path>& folder,
    const std::optional<assembly::regen::AssemblyDrag>& drag,
    std::uint64_t flatten_triangle_budget = kFlattenTriangleBudget,
    std::shared_ptr<OpeningBudget> opening = nullptr,
    const assembly::regen::AssemblyRegenResult* last = nullptr);

}  // namespace vantorel::core::document
