#include "core/assembly/regen/loaded_source.hpp"

#include "base/checked.hpp"

namespace vantorel::core::assembly::regen {

const SourceBody& LoadedSource::body_of(const ComponentBody& body) const {
  const std::ptrdiff_t index = &body - model.bodies.data();
  return base::checked_at(bodies, static_cast<std::size_t>(index));
}

LoadOutcome build_loaded_source(LoadedSourceParts parts) {
  if (parts.bodies.empty()) {
    std::string text = "'" + parts.name + "' has no bodies";
    if (!parts.messages.empty()) {
      text += " (";
      for (std::size_t i = 0; i < parts.messages.size(); ++i)
        text += (i ? "; " : "") + parts.messages[i];
      text += ")";
    }
    return base::Err(std::move(text));
  }
  auto source = std::make_shared<LoadedSource>();
  source->model.label = parts.name;
  source->model.choice = parts.kind == ComponentSourceKind::kAssembly
                             ? ComponentBodyChoice::kNearestToReference
                             : ComponentBodyChoice::kFirstBody;
  for (SourceBody& body : parts.bodies) {
    if (!body.mesh) body.mesh = std::make_shared<const kernel::meshing::DisplayMesh>();
    ComponentBody mate_body;
    mate_body.id = body.id;
    mate_body.solid = body.solid;
    mate_body.bounds = body.bounds;
    source->model.bodies.push_back(std::move(mate_body));
  }
  source->id = std::move(parts.id);
  source->key = std::move(parts.key);
  source->label = std::move(parts.label);
  source->name = std::move(parts.name);
  source->bodies = std::move(parts.bodies);
  source->messages = std::move(parts.messages);
  source->members = std::move(parts.members);
  source->source_path = std::move(parts.source_path);
  source->load_ms = parts.load_ms;
  source->kind = parts.kind;
  return SourceHandle(std::move(source));
}

bool is_stale_tree(const LoadedSource& source) {
  if (source.stale.load()) return true;
  for (const NestedComponent& member : source.members)
    if (member.source && is_stale_tree(*member.source)) return true;
  return false;
}

}  // namespace vantorel::core::assembly::regen
