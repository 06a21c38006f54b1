/*
 * Picks one top-level member out of a JSON object as its text streams through, without building
 * the rest of the document. Bytes go one at a time through a state machine whose whole state lives
 * in members, so a chunk may end anywhere, even inside an escape. Value bytes are kept just for
 * the wanted name and parsed once the value's closing delimiter arrives.
 */
#include "base/json/member_scan.hpp"

#include "base/json/json.hpp"

namespace vantorel::base::json {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void MemberScan::feed(std::string_view chunk) {
  for (const char c : chunk) {
    if (state_ == State::kDone) return;
    step(c);
  }
}

void MemberScan::step(char c) {
  switch (state_) {
    case State::kBefore:
      if (!is_space(c)) state_ = c == '{' ? State::kKeyOrEnd : State::kDone;
      return;
    case State::kKeyOrEnd:
      if (is_space(c)) return;
      if (c != '"') {
        state_ = State::kDone;  // the end of the object, or no member name where one belongs
        return;
      }
      name_.clear();
      name_escaped_ = false;
      escaped_ = false;
      state_ = State::kKey;
      return;
    case State::kKey:
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = name_escaped_ = true;
      } else if (c == '"') {
        // A name containing a backslash never matches, even if it would decode to the key.
        wanted_ = !name_escaped_ && name_ == key_;
        state_ = State::kColon;
        return;
      }
      // Storing one byte beyond the key's length is enough to make longer names differ: for key
      // "id", "index" is held as "ind".
      if (name_.size() <= key_.size()) name_.push_back(c);
      return;
    case State::kColon:
      if (!is_space(c)) state_ = c == ':' ? State::kValueStart : State::kDone;
      return;
    case State::kValueStart:
      if (is_space(c)) return;
      value_.clear();
      nesting_ = 0;
      in_string_ = escaped_ = false;
      state_ = State::kValue;
      // The first byte may open a string or a container, so it must be counted too.
      value_byte(c);
      return;
    case State::kValue: value_byte(c); return;
    case State::kDone: return;
  }
}

void MemberScan::value_byte(char c) {
  if (!in_string_ && nesting_ == 0 && (c == ',' || c == '}' || c == ']')) {
    end_value();
    state_ = c == ',' ? State::kKeyOrEnd : State::kDone;
    return;
  }
  // Growth stops at max_ + 1 bytes, which end_value() reads as too long.
  if (wanted_ && value_.size() <= max_) value_.push_back(c);
  if (in_string_) {
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      in_string_ = false;
    }
    return;
  }
  if (c == '"') {
    in_string_ = true;
  } else if (c == '[' || c == '{') {
    ++nesting_;
  } else if (c == ']' || c == '}') {
    --nesting_;
  }
}

void MemberScan::end_value() {
  if (!wanted_) return;
  wanted_ = false;
  // The last duplicate decides: an oversized or unparsable one also clears an earlier result.
  if (value_.size() > max_) {
    found_.reset();
  } else if (auto parsed = parse(value_)) {
    found_ = std::move(*parsed);
  } else {
    found_.reset();
  }
  value_.clear();
}

std::optional<Value> scan_member(std::string_view text, std::string_view key, std::size_t max_value_bytes) {
  MemberScan scan{std::string(key), max_value_bytes};
  scan.feed(text);
  return scan.found();
}

}  // namespace vantorel::base::json
