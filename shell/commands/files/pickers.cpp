/*
 * Answers the open and save pickers by showing a file dialog off the calling thread and resolving
 * the command's reply once it closes. Both commands reduce their arguments to a PickPlan, and
 * run_picker does the rest: start folder, dialog, acceptance of the chosen file, reply.
 */
#include "shell/commands/files/pickers.hpp"

#include <memory>
#include <utility>

#include "base/json/json.hpp"
#include "base/json/mapping.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/files/file_dialog.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::commands::files {

namespace json = base::json;
namespace sf = shell::files;
using core::operation::ErrorCode;
using core::operation::OpError;

namespace {

// Filters that do not parse become an empty list, so the dialog still opens; read_dialog_filters
// runs the same parse to report the message.
std::vector<sf::DialogFilter> filters_of(const CommandCall& call) {
  const json::Value* given = call.args.get("filters");
  if (given == nullptr) return {};
  auto read = json::from_value<std::vector<sf::DialogFilter>>(*given);
  return read ? std::move(read).value() : std::vector<sf::DialogFilter>{};
}

struct PickPlan {
  sf::FileDialogRequest request;
  std::optional<std::string> extension;
  bool remember = false;
};

void run_picker(CommandCall& call, PickPlan plan) {
  // The completion below runs after this function has returned, so it owns the reply and the
  // states through shared pointers and never captures `call`.
  std::shared_ptr<Reply> reply = call.shared_reply;
  auto dialogs = call.shell.states.get<sf::FileDialogs>();
  if (!dialogs) {
    frame::answer_error(*reply, OpError::make(ErrorCode::kInternal, "dialog failed: this program shows no file dialogs"));
    return;
  }
  auto access = call.shell.states.get<sf::PathAccess>();
  auto folders = call.shell.states.get<sf::DialogFolders>();
  // A folder already set in the request wins over the remembered one.
  if (folders && !plan.request.folder) plan.request.folder = folders->start_folder();
  // Carries the result between the two callbacks: the pool task fills it, and the completion reads
  // it only when no failure is reported.
  auto answer = std::make_shared<std::optional<sf::ChosenFile>>();
  frame::run_on_blocking_pool(
      call.shell.async_runtime(),
      [dialogs, answer, request = std::move(plan.request)] { *answer = dialogs->show(request); },
      [reply, access, folders, answer, extension = std::move(plan.extension),
       remember = plan.remember](std::optional<frame::TaskFailure> failure) {
        if (failure) {
          frame::answer_error(*reply, OpError::make(ErrorCode::kInternal, "dialog failed: " + failure->text));
          return;
        }
        // An accepted result may still hold no file; that resolves as the text null, not as an
        // error, and leaves the remembered folder unchanged.
        auto chosen = sf::accept_chosen_file(std::move(*answer), extension, access.get(), remember);
        if (!chosen) return frame::answer_error(*reply, std::move(chosen).error());
        if (folders && chosen.value()) folders->remember(*chosen.value());
        reply->resolve(chosen.value() ? json::to_text(json::Value(*chosen.value())) : std::string("null"));
      });
}

}  // namespace

std::optional<std::string> read_dialog_filters(const json::Value& value) {
  auto read = json::from_value<std::vector<sf::DialogFilter>>(value);
  if (read) return std::nullopt;
  return read.error().message;
}

void pick_open_file(CommandCall& call) {
  run_picker(call, PickPlan{sf::open_dialog_request(call.args.optional_string("title"), filters_of(call)),
                            std::nullopt, true});
}

// Unlike opening, which always passes true for `remember` and no extension, saving takes both from
// the caller.
void pick_save_file(CommandCall& call) {
  const bool remember = call.args.boolean("remember");
  run_picker(call, PickPlan{sf::save_dialog_request(call.args.optional_string("title"),
                                                    call.args.optional_string("defaultPath"), filters_of(call)),
                            call.args.optional_string("extension"), remember});
}

}  // namespace vantorel::shell::commands::files
