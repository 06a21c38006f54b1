/*
 * Decides whether a command called by a page may run. program_capability combines the static table
 * of plugin commands with the site root and the page origins; check_page_call then tests a call
 * against it, in the order command, window, page, address, and returns either a grant or the first
 * refusal. The glob matcher serves window labels and addresses alike. Whether the platform can
 * carry out a granted command is a separate question, put to platform_refusal with the grant.
 */
#include "apps/desktop/config/capability.hpp"

#include <algorithm>
#include <iterator>

namespace vantorel::apps::desktop::config {
namespace {

// The colon is part of the prefix: a name that merely begins with "plugin" counts as an own
// command and is not looked up.
constexpr std::string_view kPluginPrefix = "plugin:";

// The framework's default page-side sets of its core plugins (app, event,
// image, menu, path, resources, tray, webview, window), plus full-screen
// switching, window dragging and the opener's open_url. Sorted by key. The
// commands of other systems' menus, tray template images, left-click tray
// menus and mobile windows have no GTK counterpart: they stay granted, as the
// page may call them, and answer that they are not available.
constexpr CapabilityEntry kAllowed[] = {
    {"plugin:app|bundle_type", false, true},
    {"plugin:app|identifier", false, true},
    {"plugin:app|name", false, true},
    {"plugin:app|register_listener", false, true},
    {"plugin:app|remove_listener", false, true},
    {"plugin:app|supports_multiple_windows", false, true},
    {"plugin:app|version", false, true},
    {"plugin:app|webshell_version", false, true},
    {"plugin:event|emit", false, true},
    {"plugin:event|emit_to", false, true},
    {"plugin:event|listen", false, true},
    {"plugin:event|unlisten", false, true},
    {"plugin:image|from_bytes", false, true},
    {"plugin:image|from_path", false, true},
    {"plugin:image|new", false, true},
    {"plugin:image|rgba", false, true},
    {"plugin:image|size", false, true},
    {"plugin:menu|append", false, true},
    {"plugin:menu|create_default", false, true},
    {"plugin:menu|get", false, true},
    {"plugin:menu|insert", false, true},
    {"plugin:menu|is_checked", false, true},
    {"plugin:menu|is_enabled", false, true},
    {"plugin:menu|items", false, true},
    {"plugin:menu|new", false, true},
    {"plugin:menu|popup", false, true},
    {"plugin:menu|prepend", false, true},
    {"plugin:menu|remove", false, true},
    {"plugin:menu|remove_at", false, true},
    {"plugin:menu|set_accelerator", false, true},
    {"plugin:menu|set_as_app_menu", false, false},
    {"plugin:menu|set_as_help_menu_for_nsapp", false, false},
    {"plugin:menu|set_as_window_menu", false, true},
    {"plugin:menu|set_as_windows_menu_for_nsapp", false, false},
    {"plugin:menu|set_checked", false, true},
    {"plugin:menu|set_enabled", false, true},
    {"plugin:menu|set_icon", false, true},
    {"plugin:menu|set_text", false, true},
    {"plugin:menu|text", false, true},
    {"plugin:opener|open_url", true, true},
    {"plugin:path|basename", false, true},
    {"plugin:path|dirname", false, true},
    {"plugin:path|extname", false, true},
    {"plugin:path|is_absolute", false, true},
    {"plugin:path|join", false, true},
    {"plugin:path|normalize", false, true},
    {"plugin:path|resolve", false, true},
    {"plugin:path|resolve_directory", false, true},
    {"plugin:resources|close", false, true},
    {"plugin:tray|get_by_id", false, true},
    {"plugin:tray|new", false, true},
    {"plugin:tray|remove_by_id", false, true},
    {"plugin:tray|set_icon", false, true},
    {"plugin:tray|set_icon_as_template", false, false},
    {"plugin:tray|set_icon_with_as_template", false, false},
    {"plugin:tray|set_menu", false, true},
    {"plugin:tray|set_show_menu_on_left_click", false, false},
    {"plugin:tray|set_temp_dir_path", false, true},
    {"plugin:tray|set_title", false, true},
    {"plugin:tray|set_tooltip", false, true},
    {"plugin:tray|set_visible", false, true},
    {"plugin:webview|get_all_webviews", false, true},
    {"plugin:webview|internal_toggle_devtools", false, true},
    {"plugin:webview|webview_position", false, true},
    {"plugin:webview|webview_size", false, true},
    {"plugin:window|activity_name", false, false},
    {"plugin:window|available_monitors", false, true},
    {"plugin:window|current_monitor", false, true},
    {"plugin:window|cursor_position", false, true},
    {"plugin:window|get_all_windows", false, true},
    {"plugin:window|inner_position", false, true},
    {"plugin:window|inner_size", false, true},
    {"plugin:window|internal_toggle_maximize", false, true},
    {"plugin:window|is_always_on_top", false, true},
    {"plugin:window|is_closable", false, true},
    {"plugin:window|is_decorated", false, true},
    {"plugin:window|is_enabled", false, true},
    {"plugin:window|is_focused", false, true},
    {"plugin:window|is_fullscreen", false, true},
    {"plugin:window|is_maximizable", false, true},
    {"plugin:window|is_maximized", false, true},
    {"plugin:window|is_minimizable", false, true},
    {"plugin:window|is_minimized", false, true},
    {"plugin:window|is_resizable", false, true},
    {"plugin:window|is_visible", false, true},
    {"plugin:window|monitor_from_point", false, true},
    {"plugin:window|outer_position", false, true},
    {"plugin:window|outer_size", false, true},
    {"plugin:window|primary_monitor", false, true},
    {"plugin:window|scale_factor", false, true},
    {"plugin:window|scene_identifier", false, false},
    {"plugin:window|set_fullscreen", false, true},
    {"plugin:window|start_dragging", false, true},
    {"plugin:window|theme", false, true},
    {"plugin:window|title", false, true},
};
// Keeps the count in step with the table when a row is added or dropped. It does not check the
// order, on which the binary search in check_page_call depends: a misplaced row could make a
// listed command look ungranted.
static_assert(std::size(kAllowed) == 95);

}  // namespace

std::span<const CapabilityEntry> allowed_plugin_commands() { return kAllowed; }

// An own command has no entry and so is never refused here. The grant itself stays as it is.
std::optional<std::string> platform_refusal(const Grant& grant) {
  if (grant.entry && !grant.entry->on_this_platform) return std::string(kNotOnThisPlatform);
  return std::nullopt;
}

Capability program_capability(std::string_view site_root, bool use_dev_server, std::string_view dev_url) {
  Capability c;
  c.entries = kAllowed;
  c.windows = {"main"};
  c.opener_allow = {std::string(site_root), std::string(site_root) + "/*"};
  c.local_origins = {std::string(kEmbeddedOrigin)};
  if (use_dev_server) {
    std::string origin(dev_url);
    // is_local_page looks at the character right after the origin. Were the slash kept, that
    // character for the page "/index.html" would be "i" and the page would not count as local.
    if (origin.ends_with('/')) origin.pop_back();
    c.local_origins.push_back(std::move(origin));
  }
  return c;
}

// Each "*" first takes nothing and grows by one character per mismatch. Only the latest star has
// to grow: an earlier one already has its shortest match, which leaves the most text for the rest.
// "*b" on "aaab" fails on each "a", extends the star to "aaa" and then matches "b".
bool pattern_matches(std::string_view pattern, std::string_view text) {
  // Greedy match with one back-track point: the last "*" seen.
  std::size_t p = 0, t = 0;
  // `star` is the position of the last star in the pattern, `resume` the place in the text where
  // the part after it was last tried.
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a "*" in the pattern is a wildcard even where the
    // text holds a "*".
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
      // Without a star nothing can be retried: "main" fails here on the "2" of "main2".
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, and what is left of the pattern may only be stars. "main" on "mai" stops
  // before its "n" and fails.
  return p == pattern.size();
}

namespace {

// A page is local when its address is a local origin itself or lies below
// it; "webshell://localhost.example/" is not below "webshell://localhost".
bool is_local_page(const Capability& c, std::string_view url) {
  return std::any_of(c.local_origins.begin(), c.local_origins.end(), [&](const std::string& origin) {
    // The length is tested before the index, so the character after the origin exists when it is
    // read.
    return url == origin || (url.starts_with(origin) && url.size() > origin.size() &&
                             (url[origin.size()] == '/' || url[origin.size()] == '?' || url[origin.size()] == '#'));
  });
}

// An empty list matches nothing: with no window patterns each call is refused, while an empty deny
// list refuses none.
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
    // Finds the first key not less than the command, which need not be equal:
    // "plugin:window|set_title" lands on "plugin:window|start_dragging", hence the comparison
    // after it.
    const auto it = std::lower_bound(capability.entries.begin(), capability.entries.end(), call.command,
                                     [](const CapabilityEntry& e, std::string_view k) { return e.key < k; });
    if (it == capability.entries.end() || it->key != call.command)
      return base::Err(refused + ": no capability grants it");
    entry = *it;
  }
  // Own commands skip the table but not this test or the next.
  if (!matches_any(capability.windows, call.window_label))
    return base::Err(refused + " on the window " + quoted(call.window_label));
  if (!is_local_page(capability, call.page_url))
    return base::Err(refused + " from the page " + quoted(call.page_url) + ", which is not local");
  if (entry && entry->scoped) {
    const std::string_view address = call.open_address.value_or(std::string_view{});
    // A missing address is tested by itself, because a pattern such as "*" would match the empty
    // text used in its place. A deny pattern wins over an allow pattern.
    if (!call.open_address || !matches_any(capability.opener_allow, address) ||
        matches_any(capability.opener_deny, address))
      return base::Err(refused + " for the address " + quoted(address));
  }
  return Grant{entry};
}

}  // namespace vantorel::apps::desktop::config
