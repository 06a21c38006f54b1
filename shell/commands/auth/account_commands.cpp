#include "shell/commands/auth/account_commands.hpp"

#include "shell/account/auth_state.hpp"
#include "shell/account/credential_store.hpp"
#include "shell/account/service_calls.hpp"
#include "shell/account/session_lifecycle.hpp"
#include "shell/account/sign_in.hpp"
#include "shell/account/version_policy.hpp"
#include "shell/files/menu/menu_table.hpp"
#include "shell/files/service_config.hpp"
#include "shell/files/service_url.hpp"
#include "shell/update/updates.hpp"

namespace vantorel::shell::commands::auth {
namespace {

namespace acc = ::vantorel::shell::account;

constexpr std::string_view kIdentifier = "com.vantorel.desktop";
constexpr std::string_view kProductName = "Vantorel";

std::string error_body(const acc::ServiceError& error) { return acc::service_error_json(error); }

acc::AccountHost make_host(Shell& shell, std::function<void()> focus) {
  acc::AccountHost host;
  std::shared_ptr<AppHandle> app = shell.app;
  host.emit = [app](std::string_view event, std::string payload) -> base::Result<void, std::string> {
    if (!app) return base::Err(std::string("no window"));
    return app->emit(event, std::move(payload));
  };
  host.open_browser = [app](std::string_view url) -> base::Result<void, std::string> {
    if (!app) return base::Err(std::string("no window"));
    return app->open_uri(url);
  };
  Shell* s = &shell;  // the shell outlives every task
  host.set_menu_item_enabled = [s](std::string_view id, bool enabled) {
    ::vantorel::shell::files::menu::set_menu_item_enabled(s->states.get<::vantorel::shell::files::menu::MenuItems>().get(), id, enabled);
  };
  host.focus_main_window = std::move(focus);
  host.spawn = [s](std::function<void()> task) { s->async_runtime().spawn_blocking(std::move(task)); };
  return host;
}

}  // namespace

void auth_sign_in(CommandCall& call) {
  auto auth = call.shell.states.get<acc::AuthState>();
  auto started = acc::auth_sign_in(*auth);
  if (!started) return call.reply.reject(error_body(started.error()));
  call.reply.resolve(acc::auth_status_json(started.value()));
}

void auth_cancel_sign_in(CommandCall& call) {
  auto auth = call.shell.states.get<acc::AuthState>();
  call.reply.resolve(acc::auth_status_json(acc::auth_cancel_sign_in(*auth)));
}

void auth_status(CommandCall& call) {
  call.reply.resolve(acc::auth_status_json(call.shell.states.get<acc::AuthState>()->status()));
}

void auth_sign_out(CommandCall& call) {
  auto auth = call.shell.states.get<acc::AuthState>();
  std::shared_ptr<Reply> reply = call.shared_reply;
  call.shell.async_runtime().spawn_blocking(
      [auth, reply] { reply->resolve(acc::auth_status_json(acc::auth_sign_out(*auth))); });
}

void api_health(CommandCall& call) {
  auto auth = call.shell.states.get<acc::AuthState>();
  auto config = call.shell.states.get<::vantorel::shell::files::ServiceConfig>();
  std::shared_ptr<Reply> reply = call.shared_reply;
  call.shell.async_runtime().spawn_blocking([auth, config, reply] {
    auto health = acc::api_health(config->api_base_url, *auth);
    if (!health) return reply->reject(error_body(health.error()));
    reply->resolve(std::move(health).value());
  });
}

void version_status(CommandCall& call) {
  call.reply.resolve(acc::version_status_json(call.shell.states.get<acc::VersionChecker>()->status()));
}

void version_check_now(CommandCall& call) {
  auto checker = call.shell.states.get<acc::VersionChecker>();
  std::shared_ptr<Reply> reply = call.shared_reply;
  call.shell.async_runtime().spawn_blocking([checker, reply] {
    if (checker->configured()) checker->check_version();
    reply->resolve(acc::version_status_json(checker->status()));
  });
}

void version_open_download(CommandCall& call) {
  const auto url = acc::is_trusted_download_url(call.shell.states.get<acc::VersionChecker>()->status().download_url);
  if (!url) {
    return call.reply.reject(error_body(
        acc::ServiceError{"not_found", std::nullopt, "No download page is configured for this version.", std::nullopt}));
  }
  if (!call.shell.app) {
    return call.reply.reject(
        error_body(acc::ServiceError{"browser", std::nullopt, "cannot open the web browser: no window", std::nullopt}));
  }
  if (auto opened = call.shell.app->open_uri(*url); !opened) {
    return call.reply.reject(error_body(
        acc::ServiceError{"browser", std::nullopt, "cannot open the web browser: " + opened.error(), std::nullopt}));
  }
  call.reply.resolve("null");
}

void start_services(Shell& shell, const std::optional<std::filesystem::path>& per_user_folder,
                    const std::vector<std::string>& argv, const ServiceStartHooks& hooks) {
  const ::vantorel::shell::files::ServiceConfig config = ::vantorel::shell::files::read_service_config(per_user_folder);
  acc::AccountHost host = make_host(shell, hooks.focus_main_window);
  // Every completed sign-in tells the service which version the user runs;
  // the checker is filled in below, before any link is handed on.
  auto checker_slot = std::make_shared<std::weak_ptr<acc::VersionChecker>>();
  host.signed_in = [checker_slot] {
    if (auto c = checker_slot->lock()) c->touch_profile();
  };

  std::optional<std::string> supabase_url;
  if (config.auth) supabase_url = config.auth->supabase_url;
  auto store = std::make_shared<acc::CredentialEntry>(std::string(kIdentifier), acc::credential_account(supabase_url));
  auto auth = std::make_shared<acc::AuthState>(config.auth, std::move(store),
                                               acc::new_http_client(kProductName, shell.app_version), host);
  shell.states.manage(auth);
  acc::set_account_menu_items(*auth);
  if (config.auth) host.run([auth] { acc::restore_session(auth); });

  if (hooks.start_updates) hooks.start_updates(shell, config);
  if (!shell.states.get<::vantorel::shell::update::Updates>()) {
    shell.states.manage(std::make_shared<::vantorel::shell::update::Updates>(::vantorel::shell::update::UpdateSettings{}));
  }

  acc::VersionSettings settings{
      acc::CheckKey{supabase_url.value_or(""), shell.app_version, std::string(acc::kCheckPlatform), config.update_channel},
      config.auth};
  std::optional<std::filesystem::path> cache;
  if (per_user_folder) cache = *per_user_folder / acc::kVersionCheckFileName;
  auto checker = std::make_shared<acc::VersionChecker>(std::move(settings), std::move(cache),
                                                       acc::new_http_client(kProductName, shell.app_version), host);
  checker->set_account(auth);
  // When the policy announces an update, the updater's own check (when it
  // has a feed) decides whether it can be installed from here.
  if (auto updates = shell.states.get<::vantorel::shell::update::Updates>(); updates->configured()) {
    checker->set_updater_check([updates]() -> base::Result<std::optional<acc::UpdateOffer>, std::string> {
      auto found = updates->check_for_update();
      if (!found) return base::Err(found.error().message);
      if (!found.value()) return std::optional<acc::UpdateOffer>();
      const auto& info = *found.value();
      return std::optional<acc::UpdateOffer>(acc::UpdateOffer{info.version, info.current_version, info.notes, info.date,
                                                              info.message, info.download_url, info.installable});
    });
  }
  *checker_slot = checker;
  shell.states.manage(checker);
  if (checker->configured()) checker->start_loop();

  shell.states.manage(std::make_shared<::vantorel::shell::files::ServiceConfig>(config));

  std::vector<std::string> links;
  for (std::size_t i = 1; i < argv.size(); ++i) links.push_back(argv[i]);
  dispatch_deep_links(shell, links);
}

void dispatch_deep_links(Shell& shell, const std::vector<std::string>& links) {
  auto auth = shell.states.get<acc::AuthState>();
  if (!auth) return;
  for (const std::string& link : links) {
    if (link.size() > acc::kMaxDeepLinkBytes) continue;
    const auto url = ::vantorel::shell::files::parse_url(link);
    if (!url || !acc::is_auth_callback_url(*url)) continue;
    auth->host().run([auth, link] { acc::handle_auth_callback(auth, link); });
  }
}

bool version_blocked(const Shell& shell) {
  auto checker = shell.states.get<acc::VersionChecker>();
  return checker && checker->blocked();
}

}  // namespace vantorel::shell::commands::auth
