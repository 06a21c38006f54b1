// The start, in the order of its components:
//   1. single instance: a second launch forwards {args, cwd} and ends here,
//      before any window exists;
//   2. dialogs: GTK's own (the save dialog of downloads), nothing to start;
//   3. opener: the system's handler for addresses (g_app_info), used by the
//      window for the page's open_url and for links to the maker's site;
//   4. deep links: the freedesktop entry owns x-scheme-handler/vantorel, so a
//      "vantorel:" address arrives as an argument of a (second) launch;
//   5. updater: the shell's update service, installing into the folder of
//      the running executable;
//   6. exit and restart: the loop's exit code, the exit clean-ups, and
//      execv for a restart: of the newly installed program after an update,
//      else of the running executable.
// Then the managed states, the window's handlers, the "kmesh" scheme and the
// dispatcher; the configuration is assembled on its own thread; the display
// is opened and the window shown; the loop runs until the exit.
#include "apps/desktop/run/run.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "apps/desktop/config/app_config.hpp"
#include "apps/desktop/config/assets.hpp"
#include "apps/desktop/dialogs/file_chooser.hpp"
#include "apps/desktop/instance/single_instance.hpp"
#include "apps/desktop/menu/native_menu.hpp"
#include "apps/desktop/run/display.hpp"
#include "apps/desktop/run/handlers.hpp"
#include "apps/desktop/window/desktop_app.hpp"
#include "base/env.hpp"
#include "base/user_dirs.hpp"
#include "core/document/store/model_store.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/app/close_guard.hpp"
#include "shell/commands/auth/account_commands.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/events/page_ended.hpp"
#include "shell/commands/events/recovery_keep.hpp"
#include "shell/commands/files/menu_hookup.hpp"
#include "shell/commands/kmesh/kmesh_responder.hpp"
#include "shell/commands/services/update_commands.hpp"
#include "shell/commands/settings/menu_commands.hpp"
#include "shell/commands/setup/plugin_setup.hpp"
#include "shell/control/server/control_server.hpp"
#include "shell/files/file_dialog.hpp"
#include "shell/files/open_files_queue.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recovery_state.hpp"
#include "shell/files/service_config.hpp"
#include "shell/update/updates.hpp"

namespace vantorel::apps::desktop::run {
namespace {

namespace commands = shell::commands;

constexpr int kStartFailure = 101;
// How long a start waits for its X display to accept connections: a virtual
// server started just before the program takes seconds on a loaded machine.
constexpr std::chrono::milliseconds kDisplayPatience{10000};

// How long the exit waits for the core work of AI clients' requests that
// still runs: an edit's regeneration, seldom more than a few seconds.
constexpr std::chrono::milliseconds kExitWorkPatience{10000};

struct Options {
  bool automation = false;
  std::vector<std::string> forwarded;  // what a second launch hands over
};

Options read_options(int argc, char** argv) {
  Options o;
  // A second launch hands over its whole command line, the program first,
  // as the first instance reads its own.
  if (argc > 0) o.forwarded.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--automation") o.automation = true;
    else o.forwarded.emplace_back(a);
  }
  return o;
}

#ifdef VANTOREL_DEVELOPER_TOOLS
constexpr bool kDeveloperTools = true;
#else
constexpr bool kDeveloperTools = false;
#endif

// Remote inspection and control of the page are for the WebDriver tests
// and development builds only: outside them the variables that would open
// the inspector's server are dropped before WebKit reads them.
void restrict_inspection(bool automation) {
  if (automation || kDeveloperTools) return;
  ::unsetenv("WEBKIT_INSPECTOR_SERVER");
  ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  ::unsetenv("WEBKIT_INSPECTOR_PIPE");
}

std::string current_folder() {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// Step 1. Answers the exit code when this launch ends here.
std::optional<int> claim_instance(const Options& options, std::unique_ptr<instance::InstanceServer>& server) {
  auto folder = base::ensure_socket_folder();
  if (!folder) {
    std::cerr << "[instance] " << folder.error() << "; running without single-instance handling\n";
    return std::nullopt;
  }
  auto claim = instance::claim_or_forward(folder.value(), instance::LaunchFrame{options.forwarded, current_folder()});
  if (!claim) {
    std::cerr << "[instance] " << claim.error().sentence << "\n";
    if (claim.error().another_is_running) return 1;
    std::cerr << "[instance] running without single-instance handling\n";
    return std::nullopt;
  }
  if (std::holds_alternative<instance::Forwarded>(claim.value())) return 0;
  server = std::move(std::get<std::unique_ptr<instance::InstanceServer>>(claim.value()));
  return std::nullopt;
}

// Step 3 of the start: the states, one per type, in this order.
void register_states(commands::Shell& shell) {
  auto store = std::make_shared<core::document::ModelStore>(kernel::adapter::make_kernel());
  store->set_releases_kernel_stores(true);
  shell.states.manage(std::make_shared<commands::VantorelState>(commands::VantorelState{std::move(store)}));
  shell.states.manage(std::make_shared<commands::UiBridge>());
  shell.states.manage(std::make_shared<shell::files::OpenFilesQueue>());
  shell.states.manage(std::make_shared<shell::files::RecoveryState>());
  shell.states.manage(std::make_shared<commands::CloseGuard>());
  shell.states.manage(std::make_shared<shell::files::PathAccess>());
}

// A pause in the models' changes, for the store to judge what the kernel
// may let go of.
void changes_paused(const commands::Shell& shell) {
  if (const auto state = shell.states.get<commands::VantorelState>(); state && state->store)
    state->store->changes_paused();
}

// After an installation the running executable is the old one (moved aside
// and removed), so the restart starts the installed program.
[[noreturn]] void restart(const commands::Shell& shell, char** argv) {
  std::string program = "/proc/self/exe";
  if (auto updates = shell.states.get<shell::update::Updates>()) {
    if (auto installed = updates->installed_program()) program = installed->string();
  }
  std::fflush(nullptr);
  ::execv(program.c_str(), argv);
  std::perror("[vantorel] cannot restart");
  std::_Exit(1);
}

}  // namespace

int run(int argc, char** argv) {
  const Options options = read_options(argc, argv);
  // The command line as started, for a restart (the toolkit takes its own
  // options out of argv).
  std::vector<char*> original(argv, argv + argc);
  original.push_back(nullptr);
  restrict_inspection(options.automation);

  std::unique_ptr<instance::InstanceServer> instance_server;
  if (auto ended = claim_instance(options, instance_server)) return *ended;
  ExitCleanups cleanups;  // control.json and the recovery folder register here when they exist

  // The shell lives as long as the process: a task still running when the
  // loop ends may still reach it.
  commands::Shell& shell = *new commands::Shell();
  register_states(shell);

  auto built = config::build_generated_context_on_own_thread();
  if (!built) {
    const auto& failure = built.error();
    if (failure.line.starts_with("unable to create thread")) {
      std::cerr << failure.line << ": " << failure.cause << "\n";
    } else {
      if (!failure.cause.empty()) std::cerr << "[vantorel] " << failure.cause << "\n";
      std::cerr << failure.line << "\n";
    }
    return kStartFailure;
  }
  const config::AppConfig app_config = std::move(built).value();
  shell.app_version = app_config.identity.version;
  shell.product_name = app_config.package.name;
  shell.build_commit = VANTOREL_BUILD_COMMIT;
  shell.build_date = VANTOREL_BUILD_DATE;
  shell.support_email = VANTOREL_SUPPORT_EMAIL;

  // One patience for the display: what the wait for its socket leaves is
  // the time the toolkit's open may be tried again.
  const DisplaySettings display = display_settings_from_environment();
  const auto display_deadline = std::chrono::steady_clock::now() + kDisplayPatience;
  wait_for_display(display, kDisplayPatience);
  const auto toolkit_patience =
      display_worth_waiting_for(display)
          ? std::max(std::chrono::milliseconds{0}, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       display_deadline - std::chrono::steady_clock::now()))
          : std::chrono::milliseconds{0};
  if (auto opened = window::DesktopApp::init_toolkit(argc, argv, toolkit_patience); !opened) {
    std::cerr << "Vantorel could not start: " << display_failure(display, kDisplayPatience) << "\n";
    return kStartFailure;
  }
  auto app = window::DesktopApp::create(
      window::WindowContent{&app_config, &config::embedded_assets(), window::host_script()},
      window::WindowOptions{options.automation, kDeveloperTools});
  shell.app = app;
  app->attach_shell(&shell);

  commands::PageRestarts page_restarts;
  bool signalled = false;
  app->on_termination_signal([&](int signal) {
    signalled = true;
    app->quit(128 + signal);
  });
  app->open_window(window::WindowEvents{
      .close_requested = [&] { return on_window_event(shell, CloseRequested{"main"}); },
      .files_dropped =
          [&](const std::vector<std::string>& paths) {
            on_window_event(shell, FilesDropped{paths});
          },
      .closed =
          [&] {
            // The last window is gone: an exit request without a code.
            if (!on_run_event(shell, cleanups, ExitRequested{std::nullopt})) app->quit(0);
          },
      .page_ended = [&](const std::string& reason) -> std::optional<std::string> {
        const commands::PageEnded ended = commands::on_page_ended(shell, page_restarts, reason);
        std::cerr << ended.line << "\n";
        if (ended.reload) return std::nullopt;
        return commands::page_not_restarted_html(window::interface_address(app_config, true),
                                                 window::kStoppedQuitAddress);
      },
      .changes_paused = [&shell] { changes_paused(shell); },
  });
  // Without a page nobody asks about unsaved work at a close: the window asks
  // itself, after keeping the latest of it for recovery.
  shell.states.manage(std::make_shared<commands::StoppedPageClose>(commands::StoppedPageClose{[&shell, &app] {
    if (!app->page_stopped() || app->native_window() == nullptr) return false;
    const commands::files::KeptWork kept = commands::files::keep_all_unsaved_work(shell, true);
    for (const auto& failure : kept.failures) std::cerr << "[window] cannot keep " << failure << "\n";
    if (kept.kept.empty() && kept.failures.empty()) return false;
    switch (app->ask_stopped_page_close(commands::stopped_page_close_question(kept.kept.size() + kept.failures.size()))) {
      case window::StoppedPageAnswer::kReload:
        app->reload_page();
        return true;
      case window::StoppedPageAnswer::kStay:
        return true;
      case window::StoppedPageAnswer::kQuit:
        // Asked once: the exit that follows the window's end is not asked again.
        if (auto guard = shell.states.get<commands::CloseGuard>()) guard->confirm();
        return false;
    }
    return true;
  }}));

  // Meshes for the page, the file dialogs, then the shell's setup: grants,
  // start documents, the store's own changes announced like the page's,
  // the recovery folder, the native menu and the control server for AI
  // clients (stopped, control.json and socket removed, at every exit).
  app->set_kmesh_handler(commands::kmesh::make_kmesh_handler(shell));
  std::weak_ptr<window::DesktopApp> weak = app;
  const auto post = [weak](std::function<void()> work) {
    auto a = weak.lock();
    return a && a->post(std::move(work));
  };
  shell.states.manage<shell::files::FileDialogs>(dialogs::make_file_dialogs(
      post, [weak]() -> GtkWindow* {
        auto a = weak.lock();
        return a ? static_cast<GtkWindow*>(a->native_window()) : nullptr;
      }));
  const auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  shell.states.manage(std::make_shared<shell::files::DialogFolders>(
      shell::files::documents_folder(env("HOME"), env("XDG_CONFIG_HOME"))));
  std::unique_ptr<menu::NativeMenuBar> menu_bar;
  commands::SetupHooks hooks;
  hooks.argv.assign(argv, argv + argc);
  hooks.build_native_menu = [&]() -> base::Result<std::shared_ptr<shell::files::RecentSubmenu>, std::string> {
    auto installed = menu::NativeMenuBar::install(
        app->native_window(), [&shell](std::string_view id) { commands::files::handle_menu_event(shell, id); }, post);
    if (!installed) return base::Err(installed.error());
    menu_bar = std::move(installed).value();
    return menu_bar->open_recent();
  };
  hooks.register_menu_items = [&](commands::Shell& s) {
    if (!menu_bar) return;
    s.states.manage(menu_bar->items());
    menu::NativeMenuBar* bar = menu_bar.get();  // lives until run() returns
    s.states.manage(std::make_shared<commands::NativeMenuAccess>(commands::NativeMenuAccess{
        [bar](const shell::files::menu::AcceleratorChanges& changes) { return bar->set_accelerators(changes); }}));
  };
  // The account, update and version-policy services; sign-in links of
  // this start are handed on here, those of later launches below.
  hooks.start_services = [&](commands::Shell& s) {
    commands::auth::start_services(s, base::per_user_folder(), hooks.argv,
                                      commands::auth::ServiceStartHooks{[post, weak] {
                                        post([weak] {
                                          if (auto a = weak.lock()) a->present();
                                        });
                                      },
                                      [&app_config](commands::Shell& s2, const shell::files::ServiceConfig& config) {
                                        commands::services::UpdateStart start;
                                        start.public_key = app_config.updater.pubkey;
                                        start.install_folder =
                                            shell::update::running_install_folder().value_or(std::filesystem::path());
                                        commands::services::start_updates(s2, config.feed_url, base::per_user_folder(),
                                                                          start);
                                      }});
  };
  hooks.start_control = [&](commands::Shell& s) {
    shell::control::ControlServerOptions control_options;
    control_options.hooks.version_blocked = [&s] { return commands::auth::version_blocked(s); };
    if (base::env_present(shell::control::kShortLineWaitSwitch)) {
      control_options.timings.line_wait = shell::control::kShortLineWait;
    }
    if (auto control = shell::control::ControlServer::start(s, std::move(control_options))) {
      s.states.manage(control);
      cleanups.add([control](ExitKind) {
        control->stop();
        // What a client's request still changes lands before the unsaved
        // work is kept; a request past the patience is given up.
        if (!control->finish_running_work(kExitWorkPatience))
          std::cerr << "[control] requests still running at the exit are given up; what they change is not kept\n";
      });
    }
  };
  commands::plugin_setup(shell, hooks);
  add_recovery_cleanups(cleanups, shell);

  if (instance_server) {
    instance_server->start([&shell, weak](instance::LaunchFrame frame) {
      auto a = weak.lock();
      if (!a) return;
      a->post([&shell, weak, frame = std::move(frame)] {
        commands::auth::dispatch_deep_links(shell, frame.args);
        commands::files::forward_second_launch(shell, frame.args, frame.cwd, [weak] {
          if (auto b = weak.lock()) b->present();
        });
      });
    });
  }

  const int code = app->run();
  on_run_event(shell, cleanups, Exiting{signalled ? ExitKind::kSignal : ExitKind::kClean});
  if (instance_server) instance_server->stop();
  if (code == kRestartCode) restart(shell, original.data());
  return code;
}

}  // namespace vantorel::apps::desktop::run
