/*
 * Pins the words, field handling and fixed text of the error values, comparing whole errors where
 * a stray change to another field should show.
 */
#include "core/operation/op_error.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::operation {
namespace {

TEST(OpErrorTest, CodeWordsFollowTheValueOrder) {
  // Position is the code's numeric value, so reordering the enumeration fails here even if each
  // word still matches its name.
  const char* words[] = {"bad_request", "not_found", "io",        "parse",   "unsupported",
                         "geometry",    "panic",     "cancelled", "internal"};
  for (unsigned i = 0; i < std::size(words); ++i) {
    EXPECT_EQ(error_code_word(static_cast<ErrorCode>(i)), words[i]);
  }
}

TEST(OpErrorTest, WithHintReplacesTheHintAndKeepsTheRest) {
  OpError e = OpError::make(ErrorCode::kNotFound, "no open model with id 'm9'");
  e.op_index = 3;
  e.feature_id = "f2";
  // An earlier hint is set so that the test proves replacement, not just filling.
  e.hint = "old";
  const OpError hinted = OpError::with_hint(e, "open it first");
  EXPECT_EQ(hinted.hint, "open it first");
  OpError expected = e;
  expected.hint = "open it first";
  EXPECT_EQ(hinted, expected);
}

TEST(OpErrorTest, CancelledCommitSaysNothingChanged) {
  const OpError e = cancelled_before_commit_error();
  EXPECT_EQ(e.message, "the operation was cancelled before it committed; nothing was changed");
  EXPECT_EQ(e.code, ErrorCode::kCancelled);
  EXPECT_FALSE(e.hint || e.feature_id || e.op_index);
}

}  // namespace
}  // namespace vantorel::core::operation
