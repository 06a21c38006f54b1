/*
 * Gathers what a bug report may need from the server's side and hands it to
 * account::build_bug_report as a set of callbacks. Some read the model store, one asks the page,
 * and one writes the report into the per-user folder. The builder's error is then turned into a
 * control error.
 */
#include "shell/control/server/bug_report_method.hpp"

#include <string>
#include <utility>
#include <vector>

#include "base/user_dirs.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/part_access.hpp"
#include "core/regen/values/report_entries.hpp"
#include "shell/account/bug_report_request.hpp"
#include "shell/commands/services/support_commands.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
namespace account = ::vantorel::shell::account;

// Gives an empty list when the model cannot be read. A feature of kind `fillet` named `Rim`
// becomes "fillet Rim"; without a name, or with an empty one, the kind stands alone.
std::vector<std::string> feature_labels(const core::document::ModelStore& store, const std::string& id) {
  std::vector<std::string> labels;
  auto snapshot = core::document::part_snapshot(store, id);
  if (!snapshot) return labels;
  for (const auto& feature : snapshot.value().document.features) {
    std::string label(core::part::feature_kind_name(feature.kind));
    if (feature.name && !feature.name->empty()) label += " " + *feature.name;
    labels.push_back(std::move(label));
  }
  return labels;
}

}  // namespace

Answer prepare_bug_report_method(const ControlContext& context, const json::Value& params) {
  account::BugReportServices services;
  services.support_email = context.shell->support_email;
  // The callbacks hold `context` by reference, which works because `services` is a local that ends
  // with this call.
  services.open_models = [&context] {
    std::vector<account::OpenModelEntry> entries;
    for (const auto& info : core::document::summarize_open_models(context.store())) {
      entries.push_back({info.model_id, info.name, std::string(core::regen::model_kind_word(info.kind))});
    }
    return entries;
  };
  // A failed or timed-out question, an answer that is no object and a missing or non-text
  // `modelId` all become "not known", so a silent page does not by itself fail the report.
  services.active_model_id = [&context]() -> std::optional<std::string> {
    auto answer = ask_page(context, "active_model", json::Value(json::Map{}));
    if (!answer || !answer.value().is_object()) return std::nullopt;
    const json::Value* id = answer.value().find("modelId");
    if (id == nullptr || !id->is_string()) return std::nullopt;
    return id->as_string();
  };
  services.part_features = [&context](const std::string& id) { return feature_labels(context.store(), id); };
  services.write_report = [&context](const account::BugReportInput& input,
                                     const std::optional<account::BugReportModel>& model, bool open_mail) {
    return commands::services::write_bug_report(*context.shell, input, model, open_mail, base::per_user_folder());
  };
  auto built = account::build_bug_report(params, services);
  if (!built) return base::Err(ControlError{built.error().code, built.error().message, {}, {}, {}});
  return std::move(built).value();
}

}  // namespace vantorel::shell::control
