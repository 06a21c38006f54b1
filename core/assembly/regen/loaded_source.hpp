#pragma once
// A component source as regeneration receives it from the loader: the
// model's name, its bodies (each with its mesh and the once-only kernel
// cells mate references use), the problems found while loading it, and, for
// a sub-assembly, the nested components its bodies came from.
//
// A LoadedSource is shared by reference count between the component cache,
// every component that uses it and the sub-assemblies that contain it; it
// is immutable once built, except for `stale`, which the background check
// raises once (false → true) when the source is no longer to be answered
// from the cache.
//
// How sources are found and loaded is not known here: regeneration takes
// the loader as a callable, so this library never depends on files.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/mates/component_body.hpp"
#include "core/assembly/records/component.hpp"
#include "core/assembly/solver/pose.hpp"
#include "core/assembly/values/assembly_report.hpp"
#include "core/operation/display_body.hpp"
#include "core/regen/result/regen_result.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::core::assembly::regen {

// One body of a loaded source: what the reports show of it and what mate
// references are resolved on.
struct SourceBody {
  std::string id;
  std::string name;
  // The exact solid, shared; none for a mesh-only body (every body of a
  // STEP component).
  std::optional<kernel::api::ShapeHandle> solid;
  operation::MeshBytes kdm;  // the display mesh as a KDM buffer, shared
  // The display mesh itself (empty when the buffer did not decode).
  std::shared_ptr<const kernel::meshing::DisplayMesh> mesh;
  kernel::meshing::BoundingBox bounds;  // own frame
  std::uint64_t face_count = 0;
  std::uint64_t edge_count = 0;
  std::uint64_t triangle_count = 0;
  std::optional<double> volume;
  std::optional<std::string> warning;
  std::optional<core::regen::BodyAppearance> appearance;
};

struct LoadedSource;

// One component of a sub-assembly that contributed bodies.
struct NestedComponent {
  std::string id;
  std::string name;  // the display name regeneration gave it
  std::shared_ptr<const LoadedSource> source;
  solver::Pose placement;  // inside the sub-assembly
};

struct LoadedSource {
  std::string id;     // "d<n>", unique per load in this run
  std::string key;    // the cache key
  std::string label;  // a short description of the source
  std::string name;
  // model.bodies[i] and bodies[i] describe the same body; model.label is the
  // name, which reference messages quote.
  LoadedComponent model;
  std::vector<SourceBody> bodies;
  std::vector<std::string> messages;
  std::vector<NestedComponent> members;  // sub-assemblies only
  std::optional<std::filesystem::path> source_path;
  double load_ms = 0.0;
  ComponentSourceKind kind = ComponentSourceKind::kPart;
  mutable std::atomic<bool> stale{false};

  // The display record of a body of `model`.
  const SourceBody& body_of(const ComponentBody& body) const;
  const kernel::meshing::DisplayMesh& mesh_of(const ComponentBody& body) const {
    return *body_of(body).mesh;
  }
};

using SourceHandle = std::shared_ptr<const LoadedSource>;
using LoadOutcome = base::Result<SourceHandle, std::string>;
// Loads one component source; called from several threads at once for
// different sources.
using ComponentLoader = std::function<LoadOutcome(const ComponentSource&)>;

// Everything a LoadedSource holds but its identity, kind and members.
struct LoadedSourceParts {
  std::string id;
  std::string key;
  std::string label;
  std::string name;
  std::vector<SourceBody> bodies;
  std::vector<std::string> messages;
  std::optional<std::filesystem::path> source_path;
  double load_ms = 0.0;
  ComponentSourceKind kind = ComponentSourceKind::kPart;
  std::vector<NestedComponent> members;
};

// The source with its mate model built from the bodies (exact bodies keep
// their shared solid; a sub-assembly picks the body nearest a reference).
// No body at all: "'<name>' has no bodies", with " (<messages joined by
// "; ">)" when there are messages.
LoadOutcome build_loaded_source(LoadedSourceParts parts);

// Whether the source, or a member of it at any depth, is stale.
bool is_stale_tree(const LoadedSource& source);

}  // namespace vantorel::core::assembly::regen
