#pragma once
// The code word of an error kind as a JSON value, and the operation index
// that error replies carry when a failure belongs to one operation of a
// submitted batch.
#include <cstdint>

#include "base/json/value.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::shell::commands {

// The kind's word ("bad_request" … "internal") as a JSON string.
base::json::Value error_code_value(core::operation::ErrorCode code);

// Adds "opIndex" (an unsigned integer) to an object being built.
void insert_op_index(base::json::Map& object, std::uint64_t index);

}  // namespace vantorel::shell::commands
