/*
 * Parses a filter text into directives, decides with them whether an event passes, and renders an
 * event as one line of text. from_environment() wraps parse() and falls back to "info", so a
 * malformed setting does not silence the log. StderrLog joins the two halves, but its write() does
 * not ask the filter: a caller has to check enabled() first and then write. The directives are
 * filled in while parsing and stay unchanged afterwards.
 */
#include "apps/mcp/server/logger.hpp"

#include <cstdio>
#include <ctime>

#include "base/trace.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::mcp::server {
namespace {

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A level name in any letter case; `off` gives a directive without level.
bool parse_level(std::string_view name, std::optional<Level>& out) {
  std::string lower;
  for (char c : name) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (lower == "trace") out = Level::kTrace;
  else if (lower == "debug") out = Level::kDebug;
  else if (lower == "info") out = Level::kInfo;
  else if (lower == "warn") out = Level::kWarn;
  else if (lower == "error") out = Level::kError;
  else if (lower == "off") out = std::nullopt;
  else return false;
  return true;
}

std::string_view level_text(Level level) {
  switch (level) {
    case Level::kTrace: return "TRACE";
    case Level::kDebug: return "DEBUG";
    case Level::kInfo: return " INFO";
    case Level::kWarn: return " WARN";
    case Level::kError: return "ERROR";
  }
  return "?????";
}

// One event, one line: line breaks inside texts are shown escaped.
void append_one_line(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
}

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma, find() gives npos and substr() takes the rest, so the last item needs no
    // special case. Empty items are skipped: ",,error,," yields one directive, and an empty text
    // yields a filter with none.
    const std::string_view item = trim_ascii(text.substr(0, comma));
    if (!item.empty()) {
      Directive d;
      const std::size_t eq = item.find('=');
      if (eq != std::string_view::npos) {
        d.target = std::string(item.substr(0, eq));
        // The part after '=' is not trimmed again, so "a= info" fails here and the whole text is
        // rejected.
        if (!parse_level(item.substr(eq + 1), d.level)) return std::nullopt;
      } else if (!parse_level(item, d.level)) {
        d.target = std::string(item);  // a bare target: every level of it
        d.level = Level::kTrace;
      }
      filter.directives_.push_back(std::move(d));
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

LogFilter LogFilter::from_environment(const char* value) {
  if (value != nullptr && base::is_valid_utf8(value)) {
    if (auto f = parse(value)) return std::move(*f);
  }
  // This constant parses, so the optional holds a filter and may be dereferenced.
  return *parse("info");
}

bool LogFilter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& d : directives_) {
    if (!target.starts_with(d.target)) continue;
    // On equal length the later directive wins: in "info,debug" both targets are empty and debug
    // decides.
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  // Needs Level values that grow from error to trace. With no match, or a best match that is off,
  // the event is stopped.
  return best != nullptr && best->level && static_cast<int>(level) <= static_cast<int>(*best->level);
}

std::string format_log_line(std::chrono::system_clock::time_point when, Level level, std::string_view message,
                            std::initializer_list<LogField> fields) {
  std::string line;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  // Division truncates toward zero, so times before 1970 are rounded down by hand: -1 microsecond
  // gives second -1 and fraction 999999, not second 0 with a negative fraction.
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000 - (micros % 1000000 < 0 ? 1 : 0));
  const long fraction = static_cast<long>(((micros % 1000000) + 1000000) % 1000000);
  std::tm tm{};
  char stamp[64];
  if (::gmtime_r(&seconds, &tm) != nullptr &&
      std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction) > 0) {
    line = stamp;
  } else {
    line = "<unknown time>";
  }
  line += ' ';
  line += level_text(level);
  line += ' ';
  append_one_line(line, message);
  for (const LogField& f : fields) {
    line += ' ';
    line += f.name;
    line += '=';
    if (f.quoted) {
      line += '"';
      append_one_line(line, f.value);
      line += '"';
    } else {
      append_one_line(line, f.value);
    }
  }
  return line;
}

void StderrLog::write(Level level, std::string_view, std::string_view message, std::initializer_list<LogField> fields) {
  base::trace_line(format_log_line(std::chrono::system_clock::now(), level, message, fields));
}

}  // namespace vantorel::apps::mcp::server
