/*
 * Turns open models of four kinds (part, assembly, drawing, import) into one common ModelInfo.
 * model_summary dispatches on the kind through a visitor, and both the lookup by id and the
 * listing of the whole store go through it. Parts, assemblies and drawings are read under their
 * own shared lock, held until the summary is built; an import's info is copied without one.
 */
#include "core/document/store/model_summary.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/assembly/report/build_report.hpp"
#include "core/assembly/values/assembly_summary.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/regen/values/part_summary.hpp"

namespace vantorel::core::document {
namespace {

// An absent path gives an empty string, so callers that must tell "no path" from a path test the
// optional first.
std::string display_path(const std::optional<std::filesystem::path>& path) {
  return path ? text_lossy(path->native()) : std::string();
}

// Borrows the id by reference, so it must not outlive the OpenModel it was made from;
// model_summary uses it only as a temporary.
struct SummaryOf {
  const std::string& id;

  regen::ModelInfo operator()(const std::shared_ptr<OpenPart>& part) const {
    std::shared_lock lock(part->state_lock());
    const PartState& s = part->state();
    std::optional<std::string> origin;
    if (s.origin_path) origin = text_lossy(s.origin_path->native());
    // Stands in when the part has no result yet; it must live until describe_part returns.
    const regen::RegenResult empty;
    return regen::describe_part(
        id, regen::PartState{s.document, s.result ? *s.result : empty,
                             s.path ? std::optional(display_path(s.path)) : std::nullopt, origin,
                             s.revision, s.saved_revision});
  }
  regen::ModelInfo operator()(const std::shared_ptr<OpenAssembly>& assembly) const {
    std::shared_lock lock(assembly->state_lock);
    assembly::AssemblyState state{
        assembly->document,
        {},
        {},
        {},
        0.0,
        {},
        assembly->path ? std::optional(display_path(assembly->path)) : std::nullopt,
        assembly->revision,
        assembly->saved_revision};
    // Without a result the components, mates and bodies stay empty and regen_ms stays 0.0, but the
    // document, path and revisions are still reported.
    if (const auto& result = assembly->result) {
      for (const auto& c : result->components) {
        // A component with empty bounds keeps this empty box, so its min and max are never read as
        // real corners.
        operation::BodyBox box = regen::empty_box();
        if (!c.bounds.empty())
          box = {{c.bounds.min.x, c.bounds.min.y, c.bounds.min.z}, {c.bounds.max.x, c.bounds.max.y, c.bounds.max.z}};
        state.components.push_back({c.id, c.state == assembly::refs::ComponentLoadState::kError, c.message,
                                    c.source != nullptr, box});
      }
      for (const auto& m : result->mates) state.mates.push_back({m.id, m.status, m.message});
      state.parameter_errors = result->parameters.errors;
      state.regen_ms = result->regen_ms;
      state.bodies = assembly::assembly_body_reports(id, result->components);
    }
    return assembly::describe_assembly(id, state);
  }
  regen::ModelInfo operator()(const std::shared_ptr<OpenDrawing>& drawing) const {
    return describe_drawing(*drawing);
  }
  regen::ModelInfo operator()(const std::shared_ptr<OpenImport>& import) const {
    regen::ModelInfo info = import->info;
    // Fills in the id on the copy only; the stored info stays as it was.
    if (info.model_id.empty()) info.model_id = id;
    return info;
  }
};

}  // namespace

regen::ModelInfo describe_drawing(const OpenDrawing& drawing) {
  // Taken here, so a caller must not already hold document_lock.
  std::shared_lock lock(drawing.document_lock);
  regen::ModelInfo info;
  info.kind = regen::ModelKind::kDrawing;
  info.model_id = drawing.id;
  info.name = drawing.document.name;
  info.source_path = display_path(drawing.path);
  info.bbox = operation::BodyBox{};
  info.revision = drawing.revision;
  info.dirty = regen::is_dirty(drawing.revision, drawing.saved_revision);
  info.source_model_id = drawing.source_model_id;
  return info;
}

regen::ModelInfo model_summary(const OpenModel& model) {
  return std::visit(SummaryOf{model.id}, model.model);
}

base::Result<regen::ModelInfo, operation::OpError> describe_model(const ModelStore& store,
                                                                  const std::string& id) {
  if (auto found = store.find_model(id)) return model_summary(*found);
  return base::Err(operation::OpError::make(operation::ErrorCode::kNotFound,
                                            "no open model with id '" + id + "'"));
}

std::vector<regen::ModelInfo> summarize_open_models(const ModelStore& store) {
  std::vector<regen::ModelInfo> summaries;
  // Each model is locked in its turn, so the list is not a single snapshot across models.
  store.visit_models([&](const OpenModel& model) { summaries.push_back(model_summary(model)); });
  return summaries;
}

}  // namespace vantorel::core::document
