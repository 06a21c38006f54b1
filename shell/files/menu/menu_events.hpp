#pragma once
// The one handler of menu choices. The shell acts on "quit" itself (through
// the close guard) and grants the file of an Open Recent entry before the
// page hears of it; every other id of the application's menu goes to the
// page as "vantorel://menu".
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantorel::shell::files {
class PathAccess;
}

namespace vantorel::shell::files::menu {

inline constexpr std::string_view kMenuEvent = "vantorel://menu";
inline constexpr std::string_view kOpenRecentPrefix = "open_recent:";

// What the handler needs of the program, each supplied by the caller.
struct MenuEventHost {
  // The close guard: true when the close is held for the page to confirm.
  std::function<bool()> close_requested;
  // Ends the program with code 0 (through the loop, else at once).
  std::function<void()> exit_application;
  std::function<base::Result<void, std::string>(std::string_view event, std::string payload)> emit;
  // The path of entry `index` of the stored recent list, none when the list
  // is shorter or there is no recent menu (copied under the list's lock).
  std::function<std::optional<std::string>(std::uint64_t index)> recent_path;
  PathAccess* access = nullptr;  // grants of resolved recent files
  std::ostream* log = nullptr;   // standard error when null
};

// The index of an "open_recent:" id: an optional "+" and decimal digits
// that fit 64 bits; anything else (a sign alone, "-", other characters,
// overflow, nothing) is none.
std::optional<std::uint64_t> parse_recent_index(std::string_view rest);

// Never fails towards the menu: a failed emit is logged as
// "[vantorel] cannot emit vantorel://menu: <error>".
void handle_menu_event(const MenuEventHost& host, std::string_view id);

}  // namespace vantorel::shell::files::menu
