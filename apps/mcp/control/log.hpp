#pragma once
// Log events of the MCP server. Code anywhere in the program raises events
// here; the program installs one sink (the filter and the line format on
// standard error) at start. Without a sink nothing is written, which is what
// the library tests want.
//
// Standard output carries MCP lines only, so no event may ever reach it.
#include <initializer_list>
#include <string>
#include <string_view>

namespace vantorel::apps::mcp::control {

// Most severe first; a filter's level lets through itself and everything
// more severe.
enum class Level { kError = 1, kWarn = 2, kInfo = 3, kDebug = 4, kTrace = 5 };

// The module paths that filter directives name.
inline constexpr std::string_view kTargetMain = "vantorel_mcp";
inline constexpr std::string_view kTargetProfile = "vantorel_mcp::profile";
inline constexpr std::string_view kTargetControl = "vantorel_mcp::control";
inline constexpr std::string_view kTargetServer = "vantorel_mcp::server";

struct LogField {
  std::string_view name;
  std::string value;
  bool quoted = true;  // text values in double quotes, plain ones without
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void write(Level level, std::string_view target, std::string_view message,
                     std::initializer_list<LogField> fields) = 0;
};

// The sink stays installed for the rest of the process (nullptr: none).
void install_log_sink(LogSink* sink);

bool log_enabled(Level level, std::string_view target);
void log(Level level, std::string_view target, std::string_view message,
         std::initializer_list<LogField> fields = {});

}  // namespace vantorel::apps::mcp::control
