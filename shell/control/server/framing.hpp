#pragma once
// The wire's framing and the hello: one UTF-8 JSON value per line, carriage
// returns before the line feed dropped, blank lines skipped, a line over
// the cap (counted after each chunk without a line feed) ending the
// session, like invalid UTF-8 does.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/member_scan.hpp"
#include "base/json/value.hpp"
#include "shell/control/limits.hpp"

namespace vantorel::shell::control {

class LineReader {
 public:
  // kSkipped: the end of a line given up with skip_line(); skipped_id()
  // tells its id.
  enum class Next { kLine, kNeedMore, kEnd, kSkipped };

  explicit LineReader(std::size_t max_line_bytes = kMaxLineBytes) : max_(max_line_bytes) {}

  // Hands over the next chunk read; call only after next() asked for more.
  void push(std::string_view chunk);
  // The cap for the lines from now on (the hello has a smaller one).
  void set_max(std::size_t max_line_bytes) { max_ = max_line_bytes; }
  // Whether reading ended at a line over the cap.
  bool over_cap() const { return over_cap_; }
  // The longest line this reader collected, for the memory it may have held.
  std::size_t longest() const { return longest_; }
  // The bytes of the line being collected.
  std::size_t collected() const { return pending_.size(); }
  // Whether a line has begun and not yet ended (collected or skipped).
  bool mid_line() const { return skipping_ || !pending_.empty(); }
  // Gives up the line being collected: nothing of it is kept, the rest up
  // to its line feed is read and dropped (the cap still ends the session)
  // while its "id" is looked for, and next() answers kSkipped.
  void skip_line();
  // The id of the line last skipped, read from all of it (null when it has
  // none, or one longer than kMaxEchoedIdBytes).
  base::json::Value skipped_id() const;
  // The id of the line being collected or skipped as far as it has come,
  // or of the line that ended reading over the cap (null when none is
  // seen yet): what a refusal of a line cut off answers under.
  base::json::Value line_id() const;
  // The next non-blank line; kNeedMore once the chunk is used up; kEnd for
  // a line over the cap or not UTF-8 (the session ends; nothing more is read).
  Next next(std::string& line);

 private:
  std::size_t max_;
  std::string pending_;  // the line collected from earlier chunks
  std::string chunk_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  bool over_cap_ = false;
  bool skipping_ = false;
  std::size_t skipped_ = 0;  // bytes of the skipped line dropped so far
  std::optional<base::json::MemberScan> id_scan_;  // over the skipped line
  base::json::Value over_cap_id_;                  // of the line over the cap
  std::size_t longest_ = 0;
};

// Unicode white space only (the blank-line rule).
bool is_blank_text(std::string_view text);
// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

struct AiClientInfo {
  std::optional<std::string> name;
  std::optional<std::string> version;
  bool operator==(const AiClientInfo&) const = default;
};

// {"name", "version"} (each a string or null, other members ignored) or
// [name, version]; any other shape is no information at all.
std::optional<AiClientInfo> read_ai_client(const base::json::Value& value);
// The name trimmed and cut to its first 80 characters; none when empty.
std::optional<std::string> client_label(const std::optional<AiClientInfo>& info);

struct Hello {
  bool admitted = false;
  std::optional<AiClientInfo> ai_client;  // name already made a label
};
// Parses the first line and compares its token with the run's in constant
// time; a line that is not a hello object, or one longer than
// kMaxHelloBytes (not parsed), is refused like a wrong token.
Hello read_hello(std::string_view line, std::string_view token);

std::string hello_accepted_line(std::string_view app_version, std::string_view kernel);
std::string hello_refused_line();

}  // namespace vantorel::shell::control
