/*
 * Answers the page's reads and writes of its settings by resolving the file's path anew on each
 * call and leaving the reading and merging to the files layer. Errors go back as JSON strings,
 * results as JSON text.
 */
#include "shell/commands/settings/preferences_commands.hpp"

#include "base/json/json.hpp"
#include "base/user_dirs.hpp"
#include "shell/files/preferences.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;

base::Result<std::filesystem::path, std::string> preferences_path() {
  const auto folder = base::per_user_folder();
  if (!folder) return base::Err(std::string("no app data dir: neither XDG_CONFIG_HOME nor HOME names an absolute folder"));
  return *folder / files::kPreferencesFileName;
}

namespace bodies {

void get_preferences(CommandCall& call) {
  auto path = preferences_path();
  if (!path) return call.reply.reject(json::to_text(json::Value(path.error())));
  call.reply.resolve(json::to_text(files::read_preferences(*path)));
}

void set_preferences(CommandCall& call) {
  auto path = preferences_path();
  if (!path) return call.reply.reject(json::to_text(json::Value(path.error())));
  // A call without prefs is refused before this body runs, so the pointer can be followed. The
  // answer is the whole merged object, not just the change.
  auto merged = files::update_preferences(*path, *call.args.get("prefs"));
  if (!merged) return call.reply.reject(json::to_text(json::Value(merged.error())));
  call.reply.resolve(json::to_text(*merged));
}

}  // namespace bodies
}  // namespace vantorel::shell::commands
