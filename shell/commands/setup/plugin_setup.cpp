/*
 * Brings up the shell's parts in a fixed order, each step fetching its own state and returning
 * early when that is absent. The steps share nothing but the shell's states, so one that gives up
 * does not stop the next. The grants and the start documents meet in the same PathAccess, and the
 * menu step registers the RecentMenu that the item hook may rely on.
 */
#include "shell/commands/setup/plugin_setup.hpp"

#include <iostream>

#include "base/user_dirs.hpp"
#include "core/document/store/model_store.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/events/model_changed.hpp"
#include "shell/files/open_files_queue.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recovery_state.hpp"
#include "shell/files/setup/recovery_folder.hpp"
#include "shell/files/setup/start_documents.hpp"
#include "shell/files/state_file.hpp"

namespace vantorel::shell::commands {

namespace {

void load_remembered_grants(Shell& shell) {
  auto access = shell.states.get<files::PathAccess>();
  const auto folder = base::per_user_folder();
  if (!access || !folder) return;
  access->load_known_paths(*folder / files::kKnownPathsFileName);
}

void queue_start_documents(Shell& shell, const std::vector<std::string>& argv) {
  auto queue = shell.states.get<files::OpenFilesQueue>();
  if (!queue) return;
  auto documents = files::collect_document_arguments(argv, files::current_folder());
  std::shared_ptr<AppHandle> app = shell.app;
  // Holds the window handle itself, not the shell, so the callback stays valid on its own. Without
  // a window it reports an error instead of dropping the event silently.
  files::EmitEvent emit = [app](std::string_view event, std::string payload) -> base::Result<void, std::string> {
    if (!app) return base::Err(std::string("no window"));
    return app->emit(event, std::move(payload));
  };
  queue->push(shell.states.get<files::PathAccess>().get(), emit, std::move(documents));
}

void install_change_hook(Shell& shell) {
  auto state = shell.states.get<VantorelState>();
  if (!state || !state->store || !shell.app) return;
  state->store->set_change_listener(make_change_hook(shell.app, state->store));
}

// Writes killed mid-way (a crash, a kill, a power loss) leave their
// temporary files for good unless someone removes them.
void remove_leftovers() {
  if (const auto folder = base::per_user_folder()) files::remove_abandoned_state_temporaries(*folder);
}

void prepare_recovery(Shell& shell) {
  auto prepared = files::prepare_recovery_folder(shell.states.get<files::RecoveryState>().get(), base::per_user_folder(),
                                                 files::current_recovery_session_name());
  if (!prepared) std::cerr << "[recovery] disabled: " << prepared.error() << "\n";
}

void build_menu(Shell& shell, const SetupHooks& hooks) {
  if (!hooks.build_native_menu) return;
  auto submenu = hooks.build_native_menu();
  base::Result<void, std::string> filled;
  // Three outcomes are told apart here: an error from the builder, a menu built without the
  // submenu (a null pointer), and a submenu that can be filled. The first two and a failed fill
  // share the one error line below.
  if (submenu && submenu.value()) {
    filled = files::rebuild_recent_menu(*submenu.value(), {});
  } else {
    filled = base::Err(submenu ? std::string("the menu has no Open Recent submenu") : submenu.error());
  }
  if (!filled) {
    std::cerr << "[menu] cannot build the native menu: " << filled.error() << "\n";
    return;
  }
  // Registered only after the first fill succeeded, with an empty list to match what the submenu
  // shows. It comes before the item hook, which may look it up.
  shell.states.manage(std::make_shared<files::RecentMenu>(std::move(submenu).value(), std::vector<files::RecentFile>{}));
  if (hooks.register_menu_items) hooks.register_menu_items(shell);
}

}  // namespace

void plugin_setup(Shell& shell, const SetupHooks& hooks) {
  // The remembered grants are loaded before the queue gets the same PathAccess for the start
  // documents.
  load_remembered_grants(shell);
  queue_start_documents(shell, hooks.argv);
  install_change_hook(shell);
  remove_leftovers();
  prepare_recovery(shell);
  build_menu(shell, hooks);
  if (hooks.start_services) hooks.start_services(shell);
  if (hooks.start_control) hooks.start_control(shell);
}

}  // namespace vantorel::shell::commands
