/*
 * Connects the page and the program's start with one shared update::Updates object. start_updates
 * builds and registers it; the commands and the background check then fetch it from the shell's
 * states. Status is answered at once, while checking and installing run as blocking tasks that can
 * outlast the call that began them. The background check has no reply to fill, so it writes its
 * outcome to a log and sends the page an event when it finds an update.
 */
#include "shell/commands/services/update_commands.hpp"

#include <iostream>
#include <thread>

#include "base/json/json.hpp"
#include "shell/commands/base/error_bodies.hpp"
#include "shell/commands/base/runtime.hpp"
#include "shell/files/menu/menu_table.hpp"
#include "shell/update/progress.hpp"
#include "shell/update/updates.hpp"

namespace vantorel::shell::commands::services {

namespace {

std::string error_body(const update::UpdateError& error) {
  return base::json::to_text(ServiceError{error.code, error.message, error.hint, std::nullopt}.to_json());
}

}  // namespace

void update_status(CommandCall& call) {
  // Used without a null test because dispatch refuses the command when this state is not
  // registered.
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
  // Both pointers are captured by value, which keeps the service and the reply alive after this
  // function has returned.
  call.shell.async_runtime().spawn_blocking([updates, reply] {
    auto checked = updates->check_for_update();
    if (!checked) return reply->reject(error_body(checked.error()));
    // Two questions are nested here: `checked` tells whether the check worked, and its value
    // whether an update was found. Finding none is a normal answer.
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
    // Leaving here keeps a failed installation from reaching the relaunch. After a success
    // request_exit is tried first, and exit_now follows only if that is refused.
    if (!installed) return reply->reject(error_body(installed.error()));
    // No answer: the program ends and starts again as the new version.
    if (app && !app->request_exit(update::kRelaunchExitCode)) app->exit_now(update::kRelaunchExitCode);
  });
}

base::Result<void, std::string> emit_update_available(Shell& shell, const update::UpdateInfo& info) {
  if (!shell.app) return base::Err(std::string("no window"));
  return shell.app->emit(kUpdateAvailableEvent, update::update_info_json(info));
}

void background_update_check(Shell& shell, std::chrono::milliseconds delay, std::ostream& log) {
  // Waits in short steps so that a program ending during the wait is not
  // held up by it.
  constexpr auto kStep = std::chrono::milliseconds(100);
  // The last sleep is cut to what remains: a delay of 250 ms sleeps 100, 100 and 50. A delay of
  // zero skips the loop.
  for (auto waited = std::chrono::milliseconds(0); waited < delay; waited += kStep) {
    if (shell.async_runtime().stopping()) return;
    std::this_thread::sleep_for(std::min(kStep, delay - waited));
  }
  auto updates = shell.states.get<update::Updates>();
  if (!updates) return;
  auto checked = updates->check_for_update();
  if (!checked) {
    log << "[updates] background check failed: " << checked.error().message << "\n";
    return;
  }
  if (!checked.value()) {
    log << "[updates] up to date\n";
    return;
  }
  // Refers into `checked`, which therefore has to live until the last use of `info`.
  const update::UpdateInfo& info = *checked.value();
  log << "[updates] " << info.version << " is available (running " << info.current_version << ")\n";
  if (auto sent = emit_update_available(shell, info); !sent) {
    log << "[updates] cannot emit " << kUpdateAvailableEvent << ": " << sent.error() << "\n";
  }
}

void start_updates(Shell& shell, const std::optional<std::string>& feed_url,
                   const std::optional<std::filesystem::path>& per_user_folder, const UpdateStart& start) {
  update::UpdateSettings settings;
  settings.feed_url = feed_url;
  if (per_user_folder) settings.state_file = *per_user_folder / "update-state.json";
  settings.public_key = start.public_key;
  settings.current_version = shell.app_version;
  settings.install_folder = start.install_folder;
  settings.program = start.program;
  // `settings` is moved from here, so later lines ask `updates` whether a feed is configured.
  auto updates = std::make_shared<update::Updates>(std::move(settings));
  // Registration precedes the task, because background_update_check looks the service up in the
  // states and returns silently when it is absent.
  shell.states.manage(updates);
  ::vantorel::shell::files::menu::set_menu_item_enabled(
      shell.states.get<::vantorel::shell::files::menu::MenuItems>().get(), "check_updates", updates->configured());
  if (!updates->background_check_due()) return;
  Shell* s = &shell;  // the shell outlives every task
  // Copied because `start` belongs to the caller and may be gone when the task runs.
  const auto delay = start.first_check_delay;
  shell.async_runtime().spawn_blocking([s, delay] { background_update_check(*s, delay, std::cerr); });
}

}  // namespace vantorel::shell::commands::services
