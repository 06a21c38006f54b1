/*
 * Resolves a split mesh address against the open models and returns the buffer's shared handle, or
 * null on a miss. The model's type and the presence of a snapshot segment pick the branch: imports
 * take addresses without one, parts and assemblies need one. Part and assembly states are read
 * under their shared locks, while the component cache is asked after the assembly's lock is
 * released.
 */
#include "shell/commands/kmesh/mesh_lookup.hpp"

#include <mutex>
#include <ranges>
#include <shared_mutex>

#include "core/assembly/report/build_report.hpp"

namespace vantorel::shell::commands::kmesh {

namespace doc = core::document;
namespace regen = core::assembly::regen;
using core::operation::MeshBytes;

namespace {

MeshBytes body_of(const regen::LoadedSource& source, const std::string& body_id) {
  for (const regen::SourceBody& body : source.bodies) {
    if (body.id == body_id) return body.kdm;
  }
  return nullptr;
}

// Compares tokens, not keys, since a file key may hold slashes that would split the address.
bool names_source(const regen::LoadedSource& source, const std::string& segment) {
  return core::assembly::component_mesh_token(source.key) == segment;
}

// The first component the segment names in one regeneration result.
const regen::ComponentState* component_in(const doc::AssemblyResultHandle& result, const std::string& segment) {
  if (!result) return nullptr;
  for (const regen::ComponentState& c : result->components) {
    if (c.id == segment || (c.source && names_source(*c.source, segment))) return &c;
  }
  return nullptr;
}

MeshBytes assembly_mesh(const doc::ModelStore& store, const doc::OpenAssembly& assembly, const MeshAddress& address) {
  // Has a value here: find_mesh has already returned for an address without a snapshot.
  const std::string& segment = *address.snapshot;
  {
    // Held until the mesh handle is copied, because found points into a result that belongs to the
    // locked state.
    std::shared_lock lock(assembly.state_lock);
    const regen::ComponentState* found = component_in(assembly.result, segment);
    for (const auto& entry : std::views::reverse(assembly.undo)) {
      if (found) break;
      found = component_in(entry.result, segment);
    }
    for (const auto& entry : std::views::reverse(assembly.redo)) {
      if (found) break;
      found = component_in(entry.result, segment);
    }
    // The first component found decides, even if it has no source or lacks the body; older states
    // and the cache are then not tried.
    if (found) return found->source ? body_of(*found->source, address.body_id) : nullptr;
  }
  regen::SourceHandle cached = store.component_loading().cache.find_if(
      [&](const regen::LoadedSource& source) { return names_source(source, segment); });
  return cached ? body_of(*cached, address.body_id) : nullptr;
}

MeshBytes part_mesh(const doc::OpenPart& part, const MeshAddress& address) {
  auto key = read_snapshot_key(*address.snapshot);
  if (!key) return nullptr;
  std::shared_lock lock(part.state_lock());
  const doc::PartState& state = part.state();
  const auto& history = key->history == SnapshotKey::History::kPreview ? state.previews : state.result_history;
  for (const auto& [number, result] : history) {
    // An entry with a null result is passed over; the first with this number and a result settles
    // the answer.
    if (number != key->number || !result) continue;
    for (const auto& body : result->bodies) {
      if (body.id == address.body_id) return body.mesh;
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace

MeshBytes find_mesh(const doc::ModelStore& store, const MeshAddress& address) {
  auto model = store.find_model(address.model_id);
  if (!model) return nullptr;
  if (!address.snapshot) {
    const auto* imported = std::get_if<std::shared_ptr<doc::OpenImport>>(&model->model);
    if (imported == nullptr) return nullptr;
    for (const doc::ImportedBody& body : (*imported)->bodies) {
      if (body.id == address.body_id) return body.mesh;
    }
    return nullptr;
  }
  if (const auto* assembly = std::get_if<std::shared_ptr<doc::OpenAssembly>>(&model->model)) {
    return assembly_mesh(store, **assembly, address);
  }
  if (const auto* part = std::get_if<std::shared_ptr<doc::OpenPart>>(&model->model)) {
    return part_mesh(**part, address);
  }
  // An import addressed with a snapshot segment ends here.
  return nullptr;
}

}  // namespace vantorel::shell::commands::kmesh
