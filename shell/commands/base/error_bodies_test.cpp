#include "shell/commands/base/error_bodies.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::shell::commands {
namespace {

using core::operation::ErrorCode;
using core::operation::OpError;

OpError error(ErrorCode code, std::string message, std::optional<std::string> hint = {},
              std::optional<std::string> feature = {}, std::optional<std::uint64_t> op = {}) {
  OpError e = OpError::make(code, std::move(message));
  e.hint = std::move(hint);
  e.feature_id = std::move(feature);
  e.op_index = op;
  return e;
}

TEST(CommandErrorBody, WritesPresentMembersInKeyOrderAndNeverNull) {
  struct Row {
    OpError error;
    const char* text;
  };
  const Row rows[] = {
      {error(ErrorCode::kNotFound, "no open model with id 'm9'"),
       R"({"code":"not_found","message":"no open model with id 'm9'"})"},
      {error(ErrorCode::kBadRequest, "bad \"op\"", "", "f1", 0),
       R"({"code":"bad_request","featureId":"f1","hint":"","message":"bad \"op\"","opIndex":0})"},
      {error(ErrorCode::kGeometry, " spaced ", "fix it", std::nullopt, 18446744073709551615ull),
       R"({"code":"geometry","hint":"fix it","message":" spaced ","opIndex":18446744073709551615})"},
  };
  for (const Row& row : rows) EXPECT_EQ(command_error_text(row.error), row.text);
}

TEST(CommandErrorBody, EveryKindHasItsOwnWord) {
  const std::pair<ErrorCode, const char*> words[] = {
      {ErrorCode::kBadRequest, "bad_request"}, {ErrorCode::kNotFound, "not_found"},
      {ErrorCode::kIo, "io"},                  {ErrorCode::kParse, "parse"},
      {ErrorCode::kUnsupported, "unsupported"}, {ErrorCode::kGeometry, "geometry"},
      {ErrorCode::kPanic, "panic"},            {ErrorCode::kCancelled, "cancelled"},
      {ErrorCode::kInternal, "internal"},
  };
  for (const auto& [code, word] : words) {
    EXPECT_EQ(command_error_text(error(code, "m")), std::string(R"({"code":")") + word + R"(","message":"m"})");
  }
}

TEST(ServiceErrorBody, StatusIsAnIntegerBesideTheCode) {
  EXPECT_EQ(base::json::to_text(ServiceError{"rate_limited", "slow down", std::nullopt, 429}.to_json()),
            R"({"code":"rate_limited","message":"slow down","status":429})");
  EXPECT_EQ(base::json::to_text(ServiceError{"network", "offline", "check the cable", std::nullopt}.to_json()),
            R"({"code":"network","hint":"check the cable","message":"offline"})");
}

}  // namespace
}  // namespace vantorel::shell::commands
