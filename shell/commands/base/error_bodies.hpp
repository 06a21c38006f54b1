#pragma once
// The two error bodies in which commands fail: the command error body of the
// document and file commands, and the service error body of the account,
// update, version and support commands. Both are JSON objects with their
// members in key order; absent members are left out, never null.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::shell::commands {

// {code, featureId?, hint?, message, opIndex?}
base::json::Value command_error_json(core::operation::OpError error);
std::string command_error_text(core::operation::OpError error);

struct ServiceError {
  const char* code = "";  // a constant word fixed where the error is raised
  std::string message;
  std::optional<std::string> hint;
  std::optional<std::uint16_t> status;

  // {code, hint?, message, status?}
  base::json::Value to_json() const;
};

}  // namespace vantorel::shell::commands
