#include "apps/desktop/config/capability.hpp"

#include <algorithm>
#include <iterator>

namespace vantorel::apps::desktop::config {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// The framework's default page-side sets of its core plugins (app, event,
// image, menu, path, resources, tray, webview, window), plus full-screen
// switching, window dragging and the opener's open_url. Sorted by key.
constexpr CapabilityEntry kAllowed[] = {
    {"plugin:app|bundle_type", false},
    {"plugin:app|identifier", false},
    {"plugin:app|name", false},
    {"plugin:app|register_listener", false},
    {"plugin:app|remove_listener", false},
    {"plugin:app|supports_multiple_windows", false},
    {"plugin:app|version", false},
    {"plugin:app|webshell_version", false},
    {"plugin:event|emit", false},
    {"plugin:event|emit_to", false},
    {"plugin:event|listen", false},
    {"plugin:event|unlisten", false},
    {"plugin:image|from_bytes", false},
    {"plugin:image|from_path", false},
    {"plugin:image|new", false},
    {"plugin:image|rgba", false},
    {"plugin:image|size", false},
    {"plugin:menu|append", false},
    {"plugin:menu|create_default", false},
    {"plugin:menu|get", false},
    {"plugin:menu|insert", false},
    {"plugin:menu|is_checked", false},
    {"plugin:menu|is_enabled", false},
    {"plugin:menu|items", false},
    {"plugin:menu|new", false},
    {"plugin:menu|popup", false},
    {"plugin:menu|prepend", false},
    {"plugin:menu|remove", false},
    {"plugin:menu|remove_at", false},
    {"plugin:menu|set_accelerator", false},
    {"plugin:menu|set_as_app_menu", false},
    {"plugin:menu|set_as_help_menu_for_nsapp", false},
    {"plugin:menu|set_as_window_menu", false},
    {"plugin:menu|set_as_windows_menu_for_nsapp", false},
    {"plugin:menu|set_checked", false},
    {"plugin:menu|set_enabled", false},
    {"plugin:menu|set_icon", false},
    {"plugin:menu|set_text", false},
    {"plugin:menu|text", false},
    {"plugin:opener|open_url", true},
    {"plugin:path|basename", false},
    {"plugin:path|dirname", false},
    {"plugin:path|extname", false},
    {"plugin:path|is_absolute", false},
    {"plugin:path|join", false},
    {"plugin:path|normalize", false},
    {"plugin:path|resolve", false},
    {"plugin:path|resolve_directory", false},
    {"plugin:resources|close", false},
    {"plugin:tray|get_by_id", false},
    {"plugin:tray|new", false},
    {"plugin:tray|remove_by_id", false},
    {"plugin:tray|set_icon", false},
    {"plugin:tray|set_icon_as_template", false},
    {"plugin:tray|set_icon_with_as_template", false},
    {"plugin:tray|set_menu", false},
    {"plugin:tray|set_show_menu_on_left_click", false},
    {"plugin:tray|set_temp_dir_path", false},
    {"plugin:tray|set_title", false},
    {"plugin:tray|set_tooltip", false},
    {"plugin:tray|set_visible", false},
    {"plugin:webview|get_all_webviews", false},
    {"plugin:webview|internal_toggle_devtools", false},
    {"plugin:webview|webview_position", false},
    {"plugin:webview|webview_size", false},
    {"plugin:window|activity_name", false},
    {"plugin:window|available_monitors", false},
    {"plugin:window|current_monitor", false},
    {"plugin:window|cursor_position", false},
    {"plugin:window|get_all_windows", false},
    {"plugin:window|inner_position", false},
    {"plugin:window|inner_size", false},
    {"plugin:window|internal_toggle_maximize", false},
    {"plugin:window|is_always_on_top", false},
    {"plugin:window|is_closable", false},
    {"plugin:window|is_decorated", false},
    {"plugin:window|is_enabled", false},
    {"plugin:window|is_focused", false},
    {"plugin:window|is_fullscreen", false},
    {"plugin:window|is_maximizable", false},
    {"plugin:window|is_maximized", false},
    {"plugin:window|is_minimizable", false},
    {"plugin:window|is_minimized", false},
    {"plugin:window|is_resizable", false},
    {"plugin:window|is_visible", false},
    {"plugin:window|monitor_from_point", false},
    {"plugin:window|outer_position", false},
    {"plugin:window|outer_size", false},
    {"plugin:window|primary_monitor", false},
    {"plugin:window|scale_factor", false},
    {"plugin:window|scene_identifier", false},
    {"plugin:window|set_fullscreen", false},
    {"plugin:window|start_dragging", false},
    {"plugin:window|theme", false},
    {"plugin:window|title", false},
};
static_assert(std::size(kAllowed) == 95);

}  // namespace

std::span<const CapabilityEntry> allowed_plugin_commands() { return kAllowed; }

Capability program_capability(std::string_view site_root, bool use_dev_server, std::string_view dev_url) {
  Capability c;
  c.entries = kAllowed;
  c.windows = {"main"};
  c.opener_allow = {std::string(site_root), std::string(site_root) + "/*"};
  c.local_origins = {std::string(kEmbeddedOrigin)};
  if (use_dev_server) {
    std::string origin(dev_url);
    if (origin.ends_with('/')) origin.pop_back();
    c.local_origins.push_back(std::move(origin));
  }
  return c;
}

bool pattern_matches(std::string_view pattern, std::string_view text) {
  // Greedy match with one back-track point: the last "*" seen.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// A page is local when its address is a local origin itself or lies below
// it; "webshell://localhost.example/" is not below "webshell://localhost".
bool is_local_page(const Capability& c, std::string_view url) {
  return std::any_of(c.local_origins.begin(), c.local_origins.end(), [&](const std::string& origin) {
    return url == origin || (url.starts_with(origin) && url.size() > origin.size() &&
                             (url[origin.size()] == '/' || url[origin.size()] == '?' || url[origin.size()] == '#'));
  });
}

bool matches_any(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return pattern_matches(p, text); });
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

base::Result<Grant, std::string> check_page_call(const Capability& capability, const PageCall& call) {
  const std::string refused = std::string(call.command) + " not allowed";
  const bool plugin = call.command.starts_with(kPluginPrefix);
  std::optional<CapabilityEntry> entry;
  if (plugin) {
    const auto it = std::lower_bound(capability.entries.begin(), capability.entries.end(), call.command,
                                     [](const CapabilityEntry& e, std::string_view k) { return e.key < k; });
    if (it == capability.entries.end() || it->key != call.command)
      return base::Err(refused + ": no capability grants it");
    entry = *it;
  }
  if (!matches_any(capability.windows, call.window_label))
    return base::Err(refused + " on the window " + quoted(call.window_label));
  if (!is_local_page(capability, call.page_url))
    return base::Err(refused + " from the page " + quoted(call.page_url) + ", which is not local");
  if (entry && entry->scoped) {
    const std::string_view address = call.open_address.value_or(std::string_view{});
    if (!call.open_address || !matches_any(capability.opener_allow, address) ||
        matches_any(capability.opener_deny, address))
      return base::Err(refused + " for the address " + quoted(address));
  }
  return Grant{entry};
}

}  // namespace vantorel::apps::desktop::config
