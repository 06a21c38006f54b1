#include "shell/commands/services/update_commands.hpp"

#include <iostream>

#include "base/json/json.hpp"
#include "shell/commands/error_bodies.hpp"
#include "shell/update/progress.hpp"
#include "shell/update/updates.hpp"

namespace vantorel::shell::commands::services {

namespace {

std::string error_body(const update::UpdateError& error) {
  return base::json::to_text(ServiceError{error.code, error.message, error.hint, std::nullopt}.to_json());
}

}  // namespace

void update_status(CommandCall& call) {
  const auto updates = call.shell.states.get<update::Updates>();
  base::json::Writer w;
  w.begin_object();
  w.key("enabled");
  w.boolean(updates->configured());
  w.key("currentVersion");
  w.string(call.shell.app_version);
  w.end_object();
  call.reply.resolve(std::move(w).text());
}

void update_check(CommandCall& call) {
  auto updates = call.shell.states.get<update::Updates>();
  std::shared_ptr<Reply> reply = call.shared_reply;
  call.shell.async_runtime().spawn_blocking([updates, reply] {
    auto checked = updates->check_for_update();
    if (!checked) return reply->reject(error_body(checked.error()));
    reply->resolve(checked.value() ? update::update_info_json(*checked.value()) : "null");
  });
}

void update_install(CommandCall& call) {
  auto updates = call.shell.states.get<update::Updates>();
  std::shared_ptr<Reply> reply = call.shared_reply;
  std::shared_ptr<AppHandle> app = call.shell.app;
  call.shell.async_runtime().spawn_blocking([updates, reply, app] {
    auto installed = updates->install([&app](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
      // A progress event that cannot be sent is dropped without a line.
      if (app) (void)app->emit("vantorel://update-progress", update::progress_json(downloaded, total));
    });
    if (!installed) return reply->reject(error_body(installed.error()));
    // No answer: the program ends and starts again as the new version.
    if (app && !app->request_exit(update::kRelaunchExitCode)) app->exit_now(update::kRelaunchExitCode);
  });
}

}  // namespace vantorel::shell::commands::services
