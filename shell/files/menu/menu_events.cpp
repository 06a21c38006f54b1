/*
 * Turns the id of a chosen menu item into an action: quitting, or an event sent through the host.
 * handle_menu_event tries the quit id, then the application's own ids, then the recent-file
 * prefix, and ignores the rest. Failure to send is logged and not reported to the caller.
 */
#include "shell/files/menu/menu_events.hpp"

#include <iostream>

#include "base/json/writer.hpp"
#include "shell/files/menu/menu_table.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::files::menu {
namespace {

std::string payload(std::string_view id, const std::optional<std::string>& path) {
  base::json::Writer w;
  w.begin_object();
  w.key("id");
  w.string(id);
  // Without a path the member is left out, not written as null.
  if (path) {
    w.key("path");
    w.string(*path);
  }
  w.end_object();
  return std::move(w).text();
}

void emit_menu(const MenuEventHost& host, std::string_view id, const std::optional<std::string>& path) {
  auto sent = host.emit ? host.emit(kMenuEvent, payload(id, path))
                        : base::Result<void, std::string>(base::Err(std::string("no window")));
  if (!sent) (host.log ? *host.log : std::cerr) << "[vantorel] cannot emit " << kMenuEvent << ": " << sent.error() << '\n';
}

}  // namespace

std::optional<std::uint64_t> parse_recent_index(std::string_view rest) {
  if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap: after 1844674407370955161 a digit 5
    // still fits and gives the largest 64-bit value, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

void handle_menu_event(const MenuEventHost& host, std::string_view id) {
  if (id == "quit") {
    // True means the host has dealt with the request, so the exit below is skipped; without such a
    // hook the exit is called directly.
    if (host.close_requested && host.close_requested()) return;
    if (host.exit_application) host.exit_application();
    return;
  }
  if (is_menu_item_id(id)) {
    emit_menu(host, id, std::nullopt);
    return;
  }
  if (id.substr(0, kOpenRecentPrefix.size()) != kOpenRecentPrefix) return;
  // The prefix matched, so the id is long enough for this substr; "+3" reads as 3, and an empty
  // rest gives none.
  const auto index = parse_recent_index(id.substr(kOpenRecentPrefix.size()));
  if (!index) return;
  // The list's lock is held only inside recent_path: the grant below takes
  // the path-access lock, and the two are never held together.
  std::optional<std::string> path = host.recent_path ? host.recent_path(*index) : std::nullopt;
  // Granted before the event goes out, so the receiver does not learn of the path ahead of its
  // grant. An index with no path still sends the event, with the id alone.
  if (path && host.access) host.access->grant(*path, true);
  emit_menu(host, id, path);
}

}  // namespace vantorel::shell::files::menu
