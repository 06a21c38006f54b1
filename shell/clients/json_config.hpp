#pragma once
// The MCP server entry "vantorel" in a client's JSON configuration.
//
// A file is read strictly first; one that only reads once its comments and
// trailing commas are removed is Lenient: it may be shown but is never
// rewritten, so the user's comments are never lost. A rewrite keeps every
// other member in its place, writes the pretty form with a final line feed,
// and keeps a repeated key once (the backup holds the original).
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "shell/clients/catalogue.hpp"
#include "shell/clients/config_file.hpp"
#include "shell/clients/config_value.hpp"

namespace vantorel::shell::clients {

struct JsonConfigRead {
  enum class Form { kPlain, kLenient };
  Form form = Form::kPlain;
  ConfigValue root = ConfigValue::object();
};

base::Result<JsonConfigRead, std::string> read_json_config(const std::filesystem::path& path);

// {"type": "stdio"}? {"command": C} {"args": []}? {"env": kept}?
ConfigValue build_mcp_entry(const std::string& command, bool entry_type, bool entry_args,
                            const std::optional<ConfigValue>& env);

// write_config_pretty and a final line feed.
base::Result<std::string, std::string> encode_json_config(const ConfigValue& root);

struct Unchanged {};
struct NotPresent {};
using AddOutcome = std::variant<Unchanged, WriteOutcome>;
using RemoveOutcome = std::variant<NotPresent, WriteOutcome>;

base::Result<AddOutcome, std::string> add_json_entry(const AiClientSpec& spec,
                                                     const std::filesystem::path& path,
                                                     const std::string& server_path,
                                                     std::chrono::system_clock::time_point started);

// A Lenient file is refused with the disconnect wording.
base::Result<RemoveOutcome, std::string> remove_json_entry(
    const AiClientSpec& spec, const std::filesystem::path& path,
    std::chrono::system_clock::time_point started);

// The registered entry as the status probe reads it: none when not
// registered; else the entry's string "command", if any.
struct JsonEntry {
  std::optional<std::string> command;
};
std::optional<JsonEntry> find_json_entry(const ConfigValue& root, std::string_view servers_key);

inline constexpr const char* kServerName = "vantorel";

}  // namespace vantorel::shell::clients
