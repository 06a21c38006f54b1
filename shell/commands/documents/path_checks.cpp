/*
 * Checks a document path by handing it to the files check together with the paths of the models
 * open at that moment, and turns a refusal into a bad_request error that keeps the message. The
 * list is passed as a callable, so that check decides whether the open models are walked at all.
 */
#include "shell/commands/documents/path_checks.hpp"

#include <mutex>
#include <shared_mutex>

namespace vantorel::shell::commands::documents {

namespace doc = core::document;
using core::operation::ErrorCode;
using core::operation::OpError;

std::vector<std::string> open_model_paths(const doc::ModelStore& store) {
  std::vector<std::string> paths;
  auto add = [&](const std::optional<std::filesystem::path>& p) {
    if (p) paths.push_back(p->string());
  };
  for (const std::string& id : store.model_ids()) {
    auto model = store.find_model(id);
    // An id that no longer resolves, such as a model closed since the listing, is skipped.
    if (!model) continue;
    std::visit(
        [&](const auto& m) {
          using M = std::decay_t<decltype(*m)>;
          if constexpr (std::is_same_v<M, doc::OpenPart>) {
            std::shared_lock lock(m->state_lock());
            add(m->state().path);
          } else if constexpr (std::is_same_v<M, doc::OpenAssembly>) {
            std::shared_lock lock(m->state_lock);
            add(m->path);
          } else if constexpr (std::is_same_v<M, doc::OpenDrawing>) {
            std::shared_lock lock(m->document_lock);
            add(m->path);
          } else {
            // Every remaining model type must have a `source` path, or this does not compile.
            paths.push_back(m->source.string());
          }
        },
        model->model);
  }
  return paths;
}

base::Result<void, OpError> check_path(const files::PathAccess& access, const doc::ModelStore& store,
                                       std::string_view path) {
  auto checked = files::check_document_path_access(access, path, [&] { return open_model_paths(store); });
  if (checked) return {};
  return base::Err(OpError::make(ErrorCode::kBadRequest, std::string(checked.error().message)));
}

}  // namespace vantorel::shell::commands::documents
