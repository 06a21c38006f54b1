/*
 * Reads the preferences file as a JSON object and merges changes into it. An update works on a
 * copy in memory and reaches the disk only after the names and the total size pass their limits,
 * so a refused change leaves the file as it was.
 */
#include "shell/files/preferences.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/json/json.hpp"
#include "shell/files/bounded_read.hpp"
#include "shell/files/state_file.hpp"
#include "shell/files/unicode_text.hpp"

namespace vantorel::shell::files {
namespace {

namespace json = base::json;

}  // namespace

// The result is always an object: a failed read, bad JSON or another JSON type gives an empty one.
// update_preferences relies on this when it calls as_object().
json::Value read_preferences(const std::filesystem::path& file) {
  const auto bytes = read_bounded_file(file, kMaxPreferencesBytes);
  if (!bytes) return json::Value(json::Map{});
  auto parsed = json::parse(*bytes);
  if (!parsed || !parsed.value().is_object()) return json::Value(json::Map{});
  return std::move(parsed).value();
}

std::string preferences_text(const json::Value& preferences) {
  return json::to_text(preferences, json::WriteOptions{true, nullptr});
}

// Merges top-level members only: {"a":1,"b":2} changed by {"a":null,"c":3} becomes {"b":2,"c":3}.
// A nested object replaces the old one whole.
base::Result<json::Value, std::string> update_preferences(const std::filesystem::path& file,
                                                          const json::Value& changes) {
  if (!changes.is_object()) return base::Err(std::string("preferences must be a JSON object"));
  json::Value merged = read_preferences(file);
  json::Map& members = merged.as_object();
  for (const json::Member& change : changes.as_object()) {  // ascending names
    if (change.key.size() > kMaxPreferenceNameBytes) {
      return base::Err("preference key too long: " + std::string(first_scalars(change.key, 20)) + "\u2026");
    }
    if (change.value.is_null()) {
      members.erase(change.key);
    } else {
      members.insert_or_assign(change.key, change.value);
    }
  }
  const std::string text = preferences_text(merged);
  if (text.size() > kMaxPreferencesBytes) {
    return base::Err("preferences are too large (" + std::to_string(text.size()) + " bytes, max " +
                     std::to_string(kMaxPreferencesBytes) + ")");
  }
  const std::filesystem::path folder = file.parent_path();
  std::error_code ec;
  // A bare file name has no parent folder to create; ec then stays clear and the check below
  // passes.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) return base::Err("create " + folder.string() + ": " + ec.message());
  if (auto failure = write_state_file(file, text)) return base::Err("write " + failure->text(file));
  return merged;
}

}  // namespace vantorel::shell::files
