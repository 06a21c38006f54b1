#pragma once
// The page's one capability and the access check of page commands.
//
// A plugin command is named by its key "plugin:<plugin>|<command>". The
// capability is a sorted table of the allowed keys, each for the window
// pattern "main" and local pages only; only "plugin:opener|open_url" carries
// a scope: the addresses it may open, as glob patterns in which "*" stands
// for any run of characters. Commands without the "plugin:" prefix are the
// program's own: no table lists them, but they too answer only the window
// "main" and local pages.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantorel::apps::desktop::config {

struct CapabilityEntry {
  std::string_view key;
  bool scoped = false;            // true for the opener's open_url only
  bool on_this_platform = true;   // false: granted, but GTK has no counterpart
};

struct Capability {
  std::span<const CapabilityEntry> entries;  // sorted by key
  std::vector<std::string> windows;          // window label patterns
  std::vector<std::string> opener_allow;     // address patterns of open_url
  std::vector<std::string> opener_deny;
  std::vector<std::string> local_origins;    // page origins counted as local
};

// The origin under which the window serves the embedded interface.
inline constexpr std::string_view kEmbeddedOrigin = "webshell://localhost";

// The 95 allowed plugin commands, sorted by key.
std::span<const CapabilityEntry> allowed_plugin_commands();

// The program's capability for the given site root (the opener scope is the
// root and everything below it); the development server's origin counts as
// local only when the build uses it.
Capability program_capability(std::string_view site_root, bool use_dev_server, std::string_view dev_url);

struct PageCall {
  std::string_view command;       // "plugin:<plugin>|<command>" or an own command's name
  std::string_view window_label;  // the calling window
  std::string_view page_url;      // the address of the calling page
  std::optional<std::string_view> open_address;  // the address asked of open_url
};

// What a granted call may do: the entry it matched (none for own commands).
struct Grant {
  std::optional<CapabilityEntry> entry;
};

// Refusals are sentences that begin with the command and "not allowed".
base::Result<Grant, std::string> check_page_call(const Capability& capability, const PageCall& call);

// The answer of a granted command that this platform cannot carry out.
inline constexpr std::string_view kNotOnThisPlatform = "not available on this platform";
std::optional<std::string> platform_refusal(const Grant& grant);

// Glob match of the capability's patterns: "*" matches any run of
// characters (separators included), everything else itself.
bool pattern_matches(std::string_view pattern, std::string_view text);

}  // namespace vantorel::apps::desktop::config
