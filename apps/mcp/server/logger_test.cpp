/*
 * Checks the filter through from_environment() and enabled(), the path a real setting takes, and
 * the line format through format_log_line() with a fixed time. The filter test runs a table in
 * which each row builds a fresh filter and asks about one event, so rows do not influence one
 * another. StderrLog itself is not exercised.
 */
#include "apps/mcp/server/logger.hpp"

#include <gtest/gtest.h>

namespace vantorel::apps::mcp::server {
namespace {

constexpr std::string_view kMain = control::kTargetMain;
constexpr std::string_view kControl = control::kTargetControl;

TEST(LogFilter, MostSpecificDirectiveDecides) {
  struct Case {
    const char* value;  // nullptr: unset
    Level level;
    std::string_view target;
    bool passes;
  };
  // Rows sharing a value probe both sides of a boundary: unset lets info through and stops debug.
  // The rows naming vantorel_mcp::control rely on kControl beginning with that text and kMain not.
  const Case cases[] = {
      {nullptr, Level::kInfo, kMain, true},
      {nullptr, Level::kDebug, kMain, false},
      {"debug", Level::kDebug, kControl, true},
      {"warn", Level::kInfo, kMain, false},
      {"WARN", Level::kWarn, kMain, true},
      {"", Level::kError, kMain, false},
      {"vantorel_mcp=loud", Level::kInfo, kMain, true},  // invalid: "info"
      {"vantorel_mcp=loud", Level::kDebug, kMain, false},
      {"vantorel_mcp::control", Level::kTrace, kControl, true},
      {"vantorel_mcp::control", Level::kError, kMain, false},
      {"info,vantorel_mcp::control=debug", Level::kDebug, kControl, true},
      {"info,vantorel_mcp::control=debug", Level::kDebug, kMain, false},
      {"trace,vantorel_mcp=off", Level::kError, kControl, false},
      {"vantorel_mcp=off,vantorel_mcp::control=error", Level::kError, kControl, true},
      {",,error,,", Level::kError, kMain, true},
      {"\xff", Level::kInfo, kMain, true},  // not UTF-8: "info"
  };
  for (const Case& c : cases) {
    const LogFilter f = LogFilter::from_environment(c.value);
    EXPECT_EQ(f.enabled(c.level, c.target), c.passes) << (c.value ? c.value : "(unset)") << " " << c.target;
  }
}

TEST(FormatLogLine, TimeLevelMessageAndFields) {
  const auto when = std::chrono::system_clock::time_point(std::chrono::microseconds(1738326896789012));
  EXPECT_EQ(format_log_line(when, Level::kInfo, "vantorel-mcp starting on stdio",
                            {{"version", "0.5.2"}, {"control_file", "<none>", false}}),
            "2025-01-31T12:34:56.789012Z  INFO vantorel-mcp starting on stdio version=\"0.5.2\" control_file=<none>");
  EXPECT_EQ(format_log_line(when, Level::kError, "a\nb", {}), "2025-01-31T12:34:56.789012Z ERROR a\\nb");
  // The time takes 27 characters and the space after it one, so position 28 is the first letter of
  // the level.
  EXPECT_EQ(format_log_line(when, Level::kTrace, "t", {}).substr(28), "TRACE t");
}

}  // namespace
}  // namespace vantorel::apps::mcp::server
