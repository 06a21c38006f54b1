/*
 * Assembles the status answer in one pass over the open models. Each model with unsaved changes is
 * looked up among this run's recovery snapshots, which decides its autosave member and whether its
 * id joins the list of those without a current snapshot. The recovery object is built after the
 * loop because it takes over that list. model_list_json gives the same model rows without any
 * autosave state.
 */
#include "shell/control/results/status_result.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

namespace {

// Returns a pointer into the listing, good only while the listing lives unchanged, or null when
// there is no store or no match. Earlier runs' entries are not searched. With two entries for one
// model the first wins.
const core::document::RecoveryEntry* snapshot_of(const std::optional<RecoveryListing>& recovery,
                                                 const std::string& model_id) {
  if (!recovery) return nullptr;
  for (const auto& entry : recovery->current) {
    if (entry.model_id == model_id) return &entry;
  }
  return nullptr;
}

}  // namespace

json::Value control_model_json(const std::vector<core::regen::ModelInfo>& models,
                               const std::optional<RecoveryListing>& recovery, const std::string& app_version,
                               const std::string& kernel, bool ui_ready) {
  json::Value::Array entries;
  json::Value::Array unsaved;
  json::Value::Array without_snapshot;
  for (const auto& model : models) {
    json::Value entry = core::regen::to_json_value(model);
    // A model whose dirty flag is unset counts as saved and gets no "autosave" member.
    if (model.dirty.value_or(false)) {
      unsaved.emplace_back(model.model_id);
      const auto* snapshot = snapshot_of(recovery, model.model_id);
      // The revisions must be equal: a model at revision 5 with a snapshot of revision 4 is not up
      // to date. A model without a revision never is.
      const bool up_to_date = snapshot != nullptr && model.revision && snapshot->revision == *model.revision;
      if (!up_to_date) without_snapshot.emplace_back(model.model_id);
      json::Map autosave;
      // No snapshot gives null here, not a missing key, so the autosave object has the same three
      // keys for every unsaved model.
      autosave.insert_or_assign("lastAutosavedAt", snapshot ? json::Value(snapshot->saved_at) : json::Value());
      autosave.insert_or_assign("autosavedRevision", snapshot ? json::Value(snapshot->revision) : json::Value());
      autosave.insert_or_assign("upToDate", json::Value(up_to_date));
      entry.as_object().insert_or_assign("autosave", json::Value(std::move(autosave)));
    }
    entries.push_back(std::move(entry));
  }
  json::Map recovery_member;
  recovery_member.insert_or_assign("available", json::Value(recovery.has_value()));
  // Counts both groups: 1 current and 2 earlier entries give 3. Without a store the count is 0.
  recovery_member.insert_or_assign("snapshots", json::Value(recovery ? recovery->current.size() + recovery->earlier.size() : std::size_t{0}));
  recovery_member.insert_or_assign("unsavedWithoutCurrentSnapshot", json::Value(std::move(without_snapshot)));
  recovery_member.insert_or_assign("note", json::Value(kRecoveryNote));

  json::Map out;
  out.insert_or_assign("appVersion", json::Value(app_version));
  out.insert_or_assign("kernel", json::Value(kernel));
  out.insert_or_assign("uiReady", json::Value(ui_ready));
  out.insert_or_assign("models", json::Value(std::move(entries)));
  out.insert_or_assign("unsavedModels", json::Value(std::move(unsaved)));
  out.insert_or_assign("recovery", json::Value(std::move(recovery_member)));
  return json::Value(std::move(out));
}

json::Value model_list_json(const std::vector<core::regen::ModelInfo>& models) {
  json::Value::Array out;
  out.reserve(models.size());
  for (const auto& model : models) out.push_back(core::regen::to_json_value(model));
  return json::Value(std::move(out));
}

}  // namespace vantorel::shell::control
