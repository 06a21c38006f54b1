#include "shell/commands/base/error_bodies.hpp"

#include <utility>

#include "base/json/json.hpp"

namespace vantorel::shell::commands {

namespace json = base::json;

json::Value command_error_json(core::operation::OpError error) {
  json::Map body;
  body.insert_or_assign("code", json::Value(core::operation::error_code_word(error.code)));
  body.insert_or_assign("message", json::Value(std::move(error.message)));
  if (error.hint) body.insert_or_assign("hint", json::Value(std::move(*error.hint)));
  if (error.feature_id) body.insert_or_assign("featureId", json::Value(std::move(*error.feature_id)));
  if (error.op_index) body.insert_or_assign("opIndex", json::Value(*error.op_index));
  return json::Value(std::move(body));
}

std::string command_error_text(core::operation::OpError error) {
  return json::to_text(command_error_json(std::move(error)));
}

json::Value ServiceError::to_json() const {
  json::Map body;
  body.insert_or_assign("code", json::Value(std::string_view(code)));
  body.insert_or_assign("message", json::Value(message));
  if (hint) body.insert_or_assign("hint", json::Value(*hint));
  if (status) body.insert_or_assign("status", json::Value(static_cast<std::uint64_t>(*status)));
  return json::Value(std::move(body));
}

}  // namespace vantorel::shell::commands
