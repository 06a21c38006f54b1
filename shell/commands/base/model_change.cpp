#include "shell/commands/base/model_change.hpp"

#include <string_view>

#include "base/json/json.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;

namespace {

// `,"key":"value"` at `at`, the form the payload's other members take after
// the first; answers its length.
std::size_t insert_member(std::string& text, std::size_t at, std::string_view key,
                          const std::string& value) {
  std::string member = ",";
  member += json::to_text(json::Value(key));
  member.push_back(':');
  member += json::to_text(json::Value(value));
  text.insert(at, member);
  return member.size();
}

}  // namespace

void set_saved_path(ModelChange& change, std::string path) {
  if (change.saved_path) return;
  // "savedPath" sorts before "source": the source's place moves with it.
  const std::size_t added = insert_member(change.text, change.saved_path_at, "savedPath", path);
  change.source_at += added;
  change.saved_path = std::move(path);
}

void set_source(ModelChange& change, std::string source) {
  if (change.source) return;
  insert_member(change.text, change.source_at, "source", source);
  change.source = std::move(source);
}

void carry_over(ModelChange& newer, const ModelChange& older) {
  if (older.saved_path && !newer.saved_path) set_saved_path(newer, *older.saved_path);
  if (older.source && !newer.source) set_source(newer, *older.source);
}

}  // namespace vantorel::shell::commands
