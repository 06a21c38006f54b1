#pragma once
// One member of a message looked for while the message passes, chunk by
// chunk, without keeping it: how a refusal of a line too large to hold, or
// one that nests too deeply to parse, still names the request it answers.
//
// Only the object that the text begins is looked at; its members' values are
// passed over by counting brackets outside strings, so no nesting depth and
// no length makes the scan give up, and nothing but the wanted value (up to
// its bound) is kept. The member found is the last one of that name, as a
// parse keeps it; a name written with escapes is not recognised.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"

namespace vantorel::base::json {

class MemberScan {
 public:
  MemberScan(std::string key, std::size_t max_value_bytes) : key_(std::move(key)), max_(max_value_bytes) {}

  // Takes the next chunk of the text.
  void feed(std::string_view chunk);
  // The member's value as far as the text has come: none when the text is
  // no object, the member was not seen whole, or its value is longer than
  // the bound or no JSON value.
  const std::optional<Value>& found() const { return found_; }

 private:
  enum class State { kBefore, kKeyOrEnd, kKey, kColon, kValueStart, kValue, kDone };
  void step(char c);
  void value_byte(char c);
  void end_value();

  std::string key_;
  std::size_t max_;
  State state_ = State::kBefore;
  std::string name_;             // the member name being read, up to one byte past key_
  bool name_escaped_ = false;    // the name holds an escape
  bool wanted_ = false;          // the value being passed over is the wanted one
  std::string value_;            // its text, up to one byte past the bound
  std::size_t nesting_ = 0;      // brackets open inside the value
  bool in_string_ = false;
  bool escaped_ = false;
  std::optional<Value> found_;
};

// The scan of one whole text.
std::optional<Value> scan_member(std::string_view text, std::string_view key, std::size_t max_value_bytes);

}  // namespace vantorel::base::json
