#pragma once
// The desktop program's fixed configuration: who the program is, its one
// window, the page's content security policy, where the page comes from,
// the packaged files and the settings of the deep-link and updater plugins.
// Everything here is decided when the program is built; nothing is read from
// disk or from the environment at run time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/config/capability.hpp"
#include "base/result.hpp"

namespace vantorel::apps::desktop::config {

struct Identity {
  std::string product_name;
  std::string main_program_name;
  std::string version;
  std::string identifier;  // also the per-user data folder's name
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build_metadata;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct WindowConfig {
  std::string label;
  std::string page;  // a path of the embedded interface
  std::string title;
  LogicalSize inner_size;
  LogicalSize min_inner_size;
  bool has_max_size = false;
  bool has_position = false;
  bool centered = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true;
  bool visible = true, focused = true, focusable = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool skip_taskbar = false, content_protected = false;
  bool shadow = true;
  bool forced_theme = false;  // none: the window follows the system's light or dark setting
  bool file_drop = true;
  bool zoom_hotkeys = false, browser_extensions = false, incognito = false;
};

// Where the window's page comes from. The development server is used only
// when the build asks for it explicitly; release and sanitizer builds always
// show the embedded interface.
struct BuildSettings {
  std::string frontend_dist;  // relative to the desktop program's configuration folder
  std::string dev_url;
  bool use_dev_server = false;
};

struct DeepLinkSettings {
  std::vector<std::string> desktop_schemes;
};

struct UpdaterSettings {
  std::string pubkey;  // base64 text of a minisign public-key file
  bool require_signed_version = true;
  std::string install_mode;
};

struct BundleSettings {
  std::vector<std::string> icons;
  std::vector<std::string> external_programs;
  std::string desktop_entry;  // the freedesktop entry that owns the deep-link scheme
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  BuildSettings build;
  BundleSettings bundle;
  DeepLinkSettings deep_link;
  UpdaterSettings updater;
  PackageInfo package;
  std::string site_root;  // the maker's web site, the opener's scope
  Capability capability;  // what the page may call
};

// The settings that the build chooses; the defaults are this build's.
struct BuildInputs {
  std::string avatar_host;  // HTTPS wildcard host of account pictures
  std::string site_root;    // HTTPS root address of the maker's site
  std::string updater_pubkey;
  bool use_dev_server = false;
};
BuildInputs build_inputs();

// The content security policy of the page: one line of eight directives.
std::string content_security_policy(std::string_view avatar_host);

// Checks of the build settings: an empty text, or the sentence that refuses
// the setting.
std::string check_site_root(std::string_view root);
std::string check_avatar_host(std::string_view source);
std::string check_updater_pubkey(std::string_view base64_text);

// Assembles the configuration; a build setting that fails its check stops
// with a KernelPanic naming it.
AppConfig build_generated_context(const BuildInputs& inputs = build_inputs());

// The name of the thread that assembles the configuration, and its stack.
inline constexpr std::string_view kConfigThreadName = "generated webshell context creation";
inline constexpr std::size_t kConfigThreadStack = 8u * 1024u * 1024u;

// Why assembling on its own thread failed: the line the program stops
// with ("unable to create thread with 8MiB stack", or "the generated
// Webshell `Context` panicked during creation") and the stop's own text.
struct ContextFailure {
  std::string line;
  std::string cause;
};

// Assembles the configuration on a thread of its own with an 8 MiB stack and
// waits for it, as the program does once at start.
base::Result<AppConfig, ContextFailure> build_generated_context_on_own_thread(
    const BuildInputs& inputs = build_inputs());

}  // namespace vantorel::apps::desktop::config
