/*
 * Appends JSON text to one buffer as the calls arrive, with no tree in between. before_value
 * settles the comma ahead of a key or value, using a stack of '0' and '1' characters, one for each
 * open container. The caller keeps begin and end calls paired and follows a key with one value.
 */
#include "shell/commands/records/json_out.hpp"

#include <cmath>

#include "base/json/spelling.hpp"

namespace vantorel::shell::commands::records {

// A value after its key takes no comma, because key() already settled it for the whole member. In
// an array the first value turns '0' into '1', and the second finds '1' and writes the comma.
// Outside a container the stack is empty and nothing is added.
void JsonOut::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_item_.empty()) {
    if (has_item_.back() == '1') out_.push_back(',');
    has_item_.back() = '1';
  }
}

JsonOut& JsonOut::key(std::string_view k) {
  before_value();
  quoted(k);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonOut& JsonOut::begin_object() {
  before_value();
  out_.push_back('{');
  has_item_.push_back('0');
  return *this;
}

JsonOut& JsonOut::end_object() {
  out_.push_back('}');
  has_item_.pop_back();
  return *this;
}

JsonOut& JsonOut::begin_array() {
  before_value();
  out_.push_back('[');
  has_item_.push_back('0');
  return *this;
}

JsonOut& JsonOut::end_array() {
  out_.push_back(']');
  has_item_.pop_back();
  return *this;
}

JsonOut& JsonOut::string(std::string_view s) {
  before_value();
  quoted(s);
  return *this;
}

void JsonOut::quoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_.push_back('"');
  for (const char ch : s) {
    // Bytes of a multi-byte UTF-8 character are 0x80 and up; as a signed char they would be
    // negative and pass the c < 0x20 test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      default:
        if (c < 0x20) {
          out_ += "\\u00";
          out_.push_back(kHex[c >> 4]);
          out_.push_back(kHex[c & 15]);
        } else {
          out_.push_back(ch);
        }
    }
  }
  out_.push_back('"');
}

JsonOut& JsonOut::f64(double x) {
  before_value();
  if (std::isfinite(x)) base::json::append_json_float(out_, x);
  else out_ += "null";
  return *this;
}

JsonOut& JsonOut::u64(std::uint64_t x) {
  before_value();
  out_ += std::to_string(x);
  return *this;
}

JsonOut& JsonOut::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

JsonOut& JsonOut::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonOut& JsonOut::expr_number(double x) {
  // 9e15 is below 2^53, so the cast is exact: 3.0 gives 3, while 2.5 falls through.
  if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 9e15) {
    before_value();
    out_ += std::to_string(static_cast<std::int64_t>(x));
    return *this;
  }
  // f64 calls before_value itself, so it has not run on this path; a second call would add a stray
  // comma.
  return f64(x);
}

JsonOut& JsonOut::expr(const core::part::Expr& e) {
  if (e.is_number()) return expr_number(e.number());
  return string(e.text());
}

JsonOut& JsonOut::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

}  // namespace vantorel::shell::commands::records
