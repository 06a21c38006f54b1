#include "shell/clients/json_config.hpp"

namespace vantorel::shell::clients {

namespace fs = std::filesystem;

namespace {

bool blank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

base::Result<JsonConfigRead, std::string> read_json_config(const fs::path& path) {
  auto read = read_config_text(path);
  if (!read) return base::Err(std::move(read).error());
  JsonConfigRead out;
  if (!read->has_value()) return out;
  std::string_view text = **read;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (blank(text)) return out;

  const std::string not_object = path.string() + " does not contain a JSON object";
  auto strict = parse_config_value(text);
  if (strict) {
    if (!strict->is_object()) return base::Err(not_object);
    out.root = std::move(*strict);
    return out;
  }
  // The second pass drops a comma that only met its closing bracket once the
  // first pass had removed a comment between them.
  const std::string stripped = strip_json_comments(strip_json_comments(text));
  auto lenient = parse_config_value(stripped);
  if (!lenient) {
    return base::Err(path.string() + " is not valid JSON (" + strict.error().text() +
                     "); fix it, then try again");
  }
  if (!lenient->is_object()) return base::Err(not_object);
  out.form = JsonConfigRead::Form::kLenient;
  out.root = std::move(*lenient);
  return out;
}

ConfigValue build_mcp_entry(const std::string& command, bool entry_type, bool entry_args,
                            const std::optional<ConfigValue>& env) {
  ConfigValue entry = ConfigValue::object();
  if (entry_type) config_object_insert(entry, "type", ConfigValue::text("stdio"));
  config_object_insert(entry, "command", ConfigValue::text(command));
  if (entry_args) config_object_insert(entry, "args", ConfigValue::array());
  if (env) config_object_insert(entry, "env", *env);
  return entry;
}

base::Result<std::string, std::string> encode_json_config(const ConfigValue& root) {
  return write_config_pretty(root) + "\n";
}

base::Result<AddOutcome, std::string> add_json_entry(
    const AiClientSpec& spec, const fs::path& path, const std::string& server_path,
    std::chrono::system_clock::time_point started) {
  auto read = read_json_config(path);
  if (!read) return base::Err(std::move(read).error());
  if (read->form == JsonConfigRead::Form::kLenient) {
    return base::Err(path.string() +
                     " contains comments or trailing commas; add the Vantorel entry by hand (copy "
                     "the preview) so "
                     "they are kept");
  }
  const std::string key(spec.servers_key.value_or("mcpServers"));
  ConfigValue& root = read->root;
  ConfigValue servers = ConfigValue::object();
  if (const ConfigValue* existing = root.find(key)) {
    if (!existing->is_object())
      return base::Err("`" + key + "` in " + path.string() + " is not an object");
    servers = *existing;
  }
  std::optional<ConfigValue> env;
  const ConfigValue* old = servers.find(kServerName);
  if (old != nullptr && old->is_object()) {
    if (const ConfigValue* e = old->find("env")) env = *e;
  }
  ConfigValue entry = build_mcp_entry(server_path, spec.entry_type, spec.entry_args, env);
  if (old != nullptr && config_value_eq(*old, entry)) return AddOutcome(Unchanged{});
  config_object_insert(servers, kServerName, std::move(entry));
  config_object_insert(root, key, std::move(servers));
  auto text = encode_json_config(root);
  if (!text) return base::Err(std::move(text).error());
  auto written = write_client_config(path, *text, started);
  if (!written) return base::Err(std::move(written).error());
  return AddOutcome(std::move(*written));
}

base::Result<RemoveOutcome, std::string> remove_json_entry(
    const AiClientSpec& spec, const fs::path& path, std::chrono::system_clock::time_point started) {
  if (!entry_exists(path)) return RemoveOutcome(NotPresent{});
  auto read = read_json_config(path);
  if (!read) return base::Err(std::move(read).error());
  if (read->form == JsonConfigRead::Form::kLenient) {
    return base::Err(path.string() +
                     " contains comments or trailing commas, so it is not rewritten; remove the "
                     "\"vantorel\" entry "
                     "by hand so they are kept");
  }
  ConfigValue* servers = read->root.find(spec.servers_key.value_or("mcpServers"));
  if (servers == nullptr || !servers->is_object() || !servers->erase(kServerName)) {
    return RemoveOutcome(NotPresent{});
  }
  auto text = encode_json_config(read->root);
  if (!text) return base::Err(std::move(text).error());
  auto written = write_client_config(path, *text, started);
  if (!written) return base::Err(std::move(written).error());
  return RemoveOutcome(std::move(*written));
}

std::optional<JsonEntry> find_json_entry(const ConfigValue& root, std::string_view servers_key) {
  const ConfigValue* servers = root.find(servers_key);
  if (servers == nullptr || !servers->is_object()) return std::nullopt;
  const ConfigValue* entry = servers->find(kServerName);
  if (entry == nullptr) return std::nullopt;
  JsonEntry out;
  if (entry->is_object()) {
    const ConfigValue* command = entry->find("command");
    if (command != nullptr && command->kind == ConfigValue::Kind::kString)
      out.command = command->string;
  }
  return out;
}

}  // namespace vantorel::shell::clients
