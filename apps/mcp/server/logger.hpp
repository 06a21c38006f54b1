#pragma once
// The log of vantorel-mcp on standard error: the filter of VANTOREL_MCP_LOG
// and the line format.
//
// A filter is a comma-separated list of directives: a level name (trace,
// debug, info, warn, error, off; any letter case) for every event, a
// "target=level" for events whose target begins with that module path, or
// a bare target for every level of it. The most specific matching
// directive decides; an event no directive matches does not pass. One
// invalid level makes the whole value invalid.
//
// A line: RFC 3339 UTC time with microseconds and "Z", the level
// right-aligned in five, the message, then " name=value" per field. No
// target, thread, colour or source location.
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/mcp/control/log.hpp"

namespace vantorel::apps::mcp::server {

using control::Level;
using control::LogField;

class LogFilter {
 public:
  struct Directive {
    std::string target;         // empty: every target
    std::optional<Level> level; // none: off
  };

  // None when a directive holds an invalid level name.
  static std::optional<LogFilter> parse(std::string_view text);
  // The filter of the environment value: unset, not UTF-8 or invalid give
  // "info"; the empty value lets nothing through.
  static LogFilter from_environment(const char* value);

  bool enabled(Level level, std::string_view target) const;
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
};

std::string format_log_line(std::chrono::system_clock::time_point when, Level level, std::string_view message,
                            std::initializer_list<LogField> fields);

// The sink of the program: the filter, and whole lines on standard error.
class StderrLog final : public control::LogSink {
 public:
  explicit StderrLog(LogFilter filter) : filter_(std::move(filter)) {}
  bool enabled(Level level, std::string_view target) const override { return filter_.enabled(level, target); }
  void write(Level level, std::string_view target, std::string_view message,
             std::initializer_list<LogField> fields) override;

 private:
  LogFilter filter_;
};

}  // namespace vantorel::apps::mcp::server
