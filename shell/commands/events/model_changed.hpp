#pragma once
// "vantorel://model-changed": the whole current state of a changed part or
// assembly (document, latest report, summary), sent to the page after every
// change, whoever made it.
#include <memory>
#include <optional>
#include <string>

#include "core/document/store/model_store.hpp"
#include "shell/commands/base/app_handle.hpp"

namespace vantorel::shell::commands {

// Who made the change: absent for the page's own commands and the store's
// background work; a name (or none: "AI assistant") for an AI client.
using ChangeSource = std::optional<std::optional<std::string>>;

// Copies the model under its read lock, then emits with no lock held. A
// model that is neither an open part nor an assembly, or a failed emit, ends
// as one "[vantorel] ..." line on standard error; the caller is never told.
// `saved_path` names the file a save by an AI client just wrote ("savedPath"):
// the window says so and takes it as the model's file, as after its own Save As.
// The change leaves as a record (AppHandle::emit_model_change).
void emit_model_changed(AppHandle& app, const core::document::ModelStore& store, const std::string& model_id,
                        const ChangeSource& source = std::nullopt,
                        const std::optional<std::string>& saved_path = std::nullopt);

// The store's change hook: holds the app and the store weakly enough that it
// neither keeps the store alive nor fails once it is gone.
std::shared_ptr<core::document::ChangeListener> make_change_hook(std::shared_ptr<AppHandle> app,
                                                                 std::weak_ptr<core::document::ModelStore> store);

// The answer of new_part and convert_to_part: {"modelId", "document",
// "report"} with the document and the report of its latest regeneration in
// their declaration-order forms. Not found: the store's error.
base::Result<std::string, core::operation::OpError> serialize_new_document_result(
    const core::document::ModelStore& store, const std::string& model_id);

}  // namespace vantorel::shell::commands
