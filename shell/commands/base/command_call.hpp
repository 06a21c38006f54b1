#pragma once
// What a command's body is handed: the shell, the command's name, its
// decoded arguments and the reply it answers through.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "shell/commands/base/invocation.hpp"
#include "shell/commands/base/shell.hpp"

namespace vantorel::shell::commands {

// The decoded arguments of one call: each present and non-null argument's
// value, checked by its reader.
class Args {
 public:
  void set(std::string_view name, const base::json::Value* value) { values_.push_back({name, value}); }
  // The value, or nullptr when absent or null.
  const base::json::Value* get(std::string_view name) const;
  // Typed access to an argument its reader has checked.
  std::string string(std::string_view name) const;
  std::optional<std::string> optional_string(std::string_view name) const;
  bool boolean(std::string_view name) const;

 private:
  struct Entry {
    std::string_view name;
    const base::json::Value* value;
  };
  std::vector<Entry> values_;
};

struct CommandCall {
  Shell& shell;
  std::string_view name;
  const Args& args;
  Reply& reply;
  // The same reply, shared: an asynchronous body that answers after it
  // returns (its work handed to the blocking pool) keeps it alive with this.
  std::shared_ptr<Reply> shared_reply = nullptr;
};

}  // namespace vantorel::shell::commands
