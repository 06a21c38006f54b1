#pragma once
// The command table: every own command of the page as data — its name, how
// it runs, its named arguments in decoding order with their readers, the
// managed states it looks up, and its body.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "shell/commands/base/command_call.hpp"
#include "shell/commands/base/invocation.hpp"
#include "shell/commands/base/shell.hpp"

namespace vantorel::shell::commands {

enum class Mode { kSync, kAsync };

// Checks one argument's value; the reason of a refusal is the JSON reader's
// description of the mismatch ("invalid type: integer `5`, expected a string").
using ArgReader = std::optional<std::string> (*)(const base::json::Value& value);

struct ArgSpec {
  std::string_view name;
  bool required = true;
  ArgReader read = nullptr;
};

using CommandBody = void (*)(CommandCall& call);

struct CommandRow {
  std::string_view name;
  Mode mode = Mode::kSync;
  std::vector<ArgSpec> args;
  std::vector<std::string_view> states;  // parameter names: state, access, bridge, guard, ...
  CommandBody body = nullptr;            // nullptr: arrives with a later version of the program
};

std::span<const CommandRow> command_table();
const CommandRow* find_command(std::string_view name);

// Decodes `payload` for `row` in its argument order: the first argument that
// cannot be read gives the rejection text (a plain sentence, to be sent as a
// JSON string).
base::Result<Args, std::string> decode_arguments(const CommandRow& row, const Payload& payload);

// The rejection of a state that was never registered, or none.
std::optional<std::string> missing_state(const Shell& shell, const CommandRow& row);

// Readers shared by the rows.
namespace readers {
std::optional<std::string> string(const base::json::Value& v);
std::optional<std::string> boolean(const base::json::Value& v);
std::optional<std::string> u64(const base::json::Value& v);
std::optional<std::string> u32(const base::json::Value& v);
std::optional<std::string> f64(const base::json::Value& v);
std::optional<std::string> any(const base::json::Value& v);
std::optional<std::string> object(const base::json::Value& v);
std::optional<std::string> array(const base::json::Value& v);
std::optional<std::string> string_array(const base::json::Value& v);
std::optional<std::string> u32_array(const base::json::Value& v);
std::optional<std::string> string_or_null_object(const base::json::Value& v);
std::optional<std::string> control_error(const base::json::Value& v);
std::optional<std::string> recent_files(const base::json::Value& v);
std::optional<std::string> revisions(const base::json::Value& v);
std::optional<std::string> accelerators(const base::json::Value& v);
}  // namespace readers

}  // namespace vantorel::shell::commands
