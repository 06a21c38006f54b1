#include "shell/commands/base/error_codes.hpp"

namespace vantorel::shell::commands {

base::json::Value error_code_value(core::operation::ErrorCode code) {
  return base::json::Value(core::operation::error_code_word(code));
}

void insert_op_index(base::json::Map& object, std::uint64_t index) {
  object.insert_or_assign("opIndex", base::json::Value(index));
}

}  // namespace vantorel::shell::commands
