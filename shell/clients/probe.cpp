#include "shell/clients/probe.hpp"

#include "shell/clients/cli_runner.hpp"
#include "shell/clients/json_config.hpp"
#include "shell/clients/toml_config.hpp"

namespace vantorel::shell::clients {

namespace {

bool plain_argument(const std::string& s) {
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '-' || c == ':' || c == '\\';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string entry_preview(const AiClientSpec& spec, const std::optional<std::string>& server_path) {
  const std::string command = server_path.value_or(kServerPlaceholder);
  switch (spec.config_kind) {
    case ConfigKind::kJsonFile: {
      ConfigValue servers = ConfigValue::object();
      config_object_insert(
          servers, kServerName,
          build_mcp_entry(command, spec.entry_type, spec.entry_args, std::nullopt));
      ConfigValue root = ConfigValue::object();
      config_object_insert(root, spec.servers_key.value_or("mcpServers"), std::move(servers));
      return write_config_pretty(root);
    }
    case ConfigKind::kTomlFile:
      return toml_entry_table(command);
    case ConfigKind::kCli:
      // A display line only: it is never run.
      return std::string("claude mcp add --scope user ") + kServerName + " -- " +
             (plain_argument(command) ? command : "\"" + command + "\"");
  }
  return {};
}

AiClientStatus probe_ai_client(const AiClientSpec& spec, const AiClientDirs& dirs,
                               const std::optional<std::string>& server_path) {
  const AiClientDetection detection = detect_ai_clients(spec, dirs);
  AiClientStatus s;
  s.id = std::string(spec.id);
  s.name = std::string(spec.name);
  s.installed = detection.installed;
  s.method = spec.config_kind == ConfigKind::kCli ? "cli" : "config";
  if (detection.config_path) s.config_path = detection.config_path->string();
  if (detection.cli_path) s.cli_path = detection.cli_path->string();

  std::optional<JsonEntry> entry;
  switch (spec.config_kind) {
    case ConfigKind::kJsonFile:
      if (detection.config_path) {
        if (auto read = read_json_config(*detection.config_path)) {
          entry = find_json_entry(read->root, spec.servers_key.value_or("mcpServers"));
        }
      }
      break;
    case ConfigKind::kTomlFile:
      if (detection.config_path) entry = read_toml_entry(*detection.config_path);
      break;
    case ConfigKind::kCli:
      if (detection.cli_path) {
        const CliRegistration reg = probe_cli_registration(*detection.cli_path);
        if (reg.found) entry = JsonEntry{reg.command};
      }
      break;
  }
  s.registered = entry.has_value();
  if (entry) {
    if (entry->command) {
      s.up_to_date = server_path.has_value() && *entry->command == *server_path;
    } else {
      s.up_to_date = spec.config_kind == ConfigKind::kCli && server_path.has_value();
    }
  }
  s.preview = entry_preview(spec, server_path);
  return s;
}

}  // namespace vantorel::shell::clients
