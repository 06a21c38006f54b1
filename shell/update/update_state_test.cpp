/*
 * Pins which texts count as a recorded check, the exact boundaries of the due rule, and the round
 * trip of a state file through a real temporary folder.
 */
#include "shell/update/update_state.hpp"

#include <gtest/gtest.h>

#include "shell/update/testing/update_fixtures.hpp"

namespace vantorel::shell::update {
namespace {

TEST(UpdateState, OnlyAnUnsignedLastCheckCountsAsARecordedCheck) {
  struct Row {
    const char* text;
    std::optional<std::uint64_t> last;
  };
  const Row rows[] = {
      {R"({"lastCheck":1700000000})", 1700000000},
      {R"({"lastCheck":1,"other":true})", 1},
      {R"({"lastCheck":null})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"lastCheck":-1})", std::nullopt},
      {R"({"lastCheck":"1"})", std::nullopt},
      {R"([1])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(read_last_check(row.text), row.last) << row.text;
}

TEST(UpdateState, ACheckIsDueWithoutRecordAfterADayAndWhenTheClockWentBack) {
  const std::uint64_t now = 1'000'000;
  EXPECT_TRUE(check_due(std::nullopt, now));
  // One second short of the interval is not yet due, while the full interval on the next line is.
  EXPECT_FALSE(check_due(now - 86'399, now));
  EXPECT_TRUE(check_due(now - 86'400, now));
  EXPECT_TRUE(check_due(now + 1, now));
  EXPECT_FALSE(check_due(now, now));
}

TEST(UpdateState, TheFileIsWrittenWholeWithItsFolderAndNoTemporaryLeft) {
  testing::TempFolder dir;
  const auto file = dir.path() / "per-user" / "update-state.json";
  ASSERT_TRUE(write_state_file(file, 42).has_value());
  EXPECT_EQ(testing::read_file(file), R"({"lastCheck":42})");
  EXPECT_EQ(read_last_check_file(file), 42u);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  // The 5000 leading spaces are valid JSON white space, so this text would parse as 1. Getting
  // none shows that the size bound turns the file away before parsing.
  testing::write_file(file, std::string(5000, ' ') + R"({"lastCheck":1})");
  EXPECT_EQ(read_last_check_file(file), std::nullopt);
}

}  // namespace
}  // namespace vantorel::shell::update
