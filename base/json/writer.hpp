#pragma once
// Writer: JSON text, compact or pretty.
//
// Pretty layout: two-space indent, ": " after keys, each element and member
// on its own line, "[]" and "{}" for empty containers. Strings escape the
// quote, the backslash, \n \r \t \b \f and other control characters (as
// \u00xx, lower-case hex); every other byte is kept. Integers are written in
// decimal, floats through the number policy (default: append_json_float;
// NaN and infinities become null).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::base::json {

class Value;

// Appends the spelling of a finite double.
using FloatSpelling = void (*)(std::string& out, double value);

struct WriteOptions {
  bool pretty = false;
  FloatSpelling float_spelling = nullptr;  // nullptr: the default spelling
};

class Writer {
 public:
  explicit Writer(WriteOptions options = {});

  void null();
  void boolean(bool v);
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f64(double v);
  void string(std::string_view v);
  void value(const Value& v);

  void begin_array();
  void end_array();
  void begin_object();
  // The key of the next member; its value follows as the next write.
  void key(std::string_view k);
  void end_object();

  const std::string& text() const& { return out_; }
  std::string text() && { return std::move(out_); }

 private:
  void before_value();
  // In an open container: the comma after its previous item, then (pretty)
  // the new line of this one.
  void next_item();
  // Closes the innermost open container with `bracket`.
  void close(char bracket);
  void newline_indent();
  void escaped(std::string_view s);

  WriteOptions options_;
  std::string out_;
  // One entry per open container: whether it holds an element yet.
  std::string has_element_;  // '0' or '1'
  bool after_key_ = false;
};

}  // namespace vantorel::base::json
