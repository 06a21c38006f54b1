#include "shell/commands/base/command_call.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;

const json::Value* Args::get(std::string_view name) const {
  for (const auto& e : values_) {
    if (e.name == name) return e.value;
  }
  return nullptr;
}

std::string Args::string(std::string_view name) const {
  const json::Value* v = get(name);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

std::optional<std::string> Args::optional_string(std::string_view name) const {
  const json::Value* v = get(name);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->as_string();
}

bool Args::boolean(std::string_view name) const {
  const json::Value* v = get(name);
  return v != nullptr && v->is_bool() && v->as_bool();
}

}  // namespace vantorel::shell::commands
