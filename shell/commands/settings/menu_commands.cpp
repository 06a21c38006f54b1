/*
 * Carries the page's shortcut changes and its recent-file list over to the native menu. Both
 * functions read their arguments without testing for missing members, so the shapes must have been
 * checked before they run. Success is answered with null and a refused change with a plain JSON
 * string.
 */
#include "shell/commands/settings/menu_commands.hpp"

#include "base/json/json.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/recent_menu.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;

namespace bodies {

void set_menu_accelerators(CommandCall& call) {
  shell::files::menu::AcceleratorChanges changes;
  for (const json::Member& m : call.args.get("accelerators")->as_object()) {
    // A value that is not a string is kept as an empty optional, which differs from a name the
    // page left out: that one gets no entry.
    changes[m.key] = m.value.is_string() ? std::optional<std::string>(m.value.as_string()) : std::nullopt;
  }
  const auto menu = call.shell.states.get<NativeMenuAccess>();
  // Having no native menu to change counts as success.
  if (!menu || !menu->set_accelerators) return call.reply.resolve("null");
  if (auto set = menu->set_accelerators(changes); !set) return call.reply.reject(json::to_text(json::Value(set.error())));
  call.reply.resolve("null");
}

void set_recent_files(CommandCall& call) {
  std::vector<shell::files::RecentFile> items;
  for (const json::Value& item : call.args.get("items")->as_array()) {
    // Entries beyond the limit are dropped from the end of the page's list.
    if (items.size() == kRecentFileLimit) break;
    // The reader checked the shape: an object or a [path, name] pair.
    if (item.is_array()) {
      items.push_back({item.as_array()[0].as_string(), item.as_array()[1].as_string()});
    } else {
      items.push_back({item.find("path")->as_string(), item.find("name")->as_string()});
    }
  }
  // A start without remembered grants takes them back from the page's list
  // once, the first entry ending up first.
  if (auto access = call.shell.states.get<shell::files::PathAccess>(); access && access->take_seed_flag()) {
    // For the list A, B, C the grants go C, B, A, so A is the latest.
    for (auto it = items.rbegin(); it != items.rend(); ++it) access->grant(it->path, true);
    access->save_known_paths();
  }
  const auto recent = call.shell.states.get<shell::files::RecentMenu>();
  if (auto updated = recent->update(items); !updated) {
    return call.reply.reject(json::to_text(json::Value("cannot update Open Recent: " + updated.error())));
  }
  call.reply.resolve("null");
}

}  // namespace bodies
}  // namespace vantorel::shell::commands
