#include "shell/commands/base/error_codes.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "shell/commands/base/error_bodies.hpp"

namespace vantorel::shell::commands {
namespace {

namespace json = base::json;
using core::operation::ErrorCode;
using core::operation::OpError;

TEST(ErrorCodes, EachKindHasItsWord) {
  const std::pair<ErrorCode, const char*> rows[] = {
      {ErrorCode::kBadRequest, "bad_request"}, {ErrorCode::kNotFound, "not_found"},
      {ErrorCode::kIo, "io"},                  {ErrorCode::kParse, "parse"},
      {ErrorCode::kUnsupported, "unsupported"}, {ErrorCode::kGeometry, "geometry"},
      {ErrorCode::kPanic, "panic"},            {ErrorCode::kCancelled, "cancelled"},
      {ErrorCode::kInternal, "internal"},
  };
  // The byte values are stored by callers: the table is in value order.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(rows[i].first), i) << rows[i].second;
    EXPECT_EQ(error_code_value(rows[i].first), json::Value(rows[i].second)) << rows[i].second;
  }
}

TEST(ErrorCodes, OpIndexIsAddedOnlyWhenPresentAndZeroCounts) {
  EXPECT_EQ(command_error_text(OpError::make(ErrorCode::kNotFound, "gone")), R"({"code":"not_found","message":"gone"})");
  OpError first = OpError::make(ErrorCode::kGeometry, "no face");
  first.op_index = 0;
  EXPECT_EQ(command_error_text(first), R"({"code":"geometry","message":"no face","opIndex":0})");
  json::Map object;
  insert_op_index(object, 18446744073709551615ULL);
  EXPECT_EQ(json::to_text(json::Value(std::move(object))), R"({"opIndex":18446744073709551615})");
}

}  // namespace
}  // namespace vantorel::shell::commands
