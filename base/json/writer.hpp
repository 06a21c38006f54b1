#pragma once
// Writer: JSON text, compact or pretty.
//
// Pretty layout: two-space indent, ": " after keys, each element and member
// on its own line, "[]" and "{}" for empty containers. Strings escape the
// quote, the backslash, \n \r \t \b \f and other control characters (as
// \u00xx, lower-case hex); every other byte is kept. Integers are written in
// decimal, floats through the number policy (default: append_json_float;
// NaN and infinities become null).
//
// A writer made by Writer::value_builder() builds the Value that reading
// its text would give instead of the text: the same numbers (kinds and
// values) and strings, objects keyed as the reader keys them. It lets a
// writer that streams its text also hand a tree to callers that need one,
// without writing and reading the text again.
//
// A writer made by Writer::in_key_order() writes the text that writing that
// Value gives (json::to_text of it, compact, default spelling): each
// object's members in key order (of a key written twice the last), each
// number as the reader takes the spelling the writer's policy gives it and
// the default spelling writes it again. It lets a caller that hashes a
// value's canonical text write it once, without the tree in between.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
  // Appends to `buffer` (taken over; text() gives it back with the
  // written text after what it held).
  Writer(WriteOptions options, std::string buffer);
  ~Writer();
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;

  // A writer that builds a Value (see the head of this file).
  static Writer value_builder();
  bool building() const { return build_ != nullptr; }
  // A writer of the key-ordered text (see the head of this file); its
  // numbers are first spelled by `spelling` (nullptr: the default).
  static Writer in_key_order(FloatSpelling spelling);
  // The value built; null when nothing was written. Only for a builder.
  Value value() &&;

  void null();
  void boolean(bool v);
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f64(double v);
  // One float in `spelling` (nullptr: the default spelling) whatever the
  // current policy; NaN and infinities are still null.
  void f64(double v, FloatSpelling spelling);
  // A float by its own shortest digits: in the default spelling as
  // append_json_float_single lays them out, in any other spelling as the
  // double those digits read to.
  void f32(float v);
  void string(std::string_view v);
  void value(const Value& v);

  void begin_array();
  void end_array();
  void begin_object();
  // The key of the next member; its value follows as the next write.
  void key(std::string_view k);
  void end_object();

  // The spelling of the floats written from now on; returns the previous
  // one, for the caller to put back (see FloatSpellingScope).
  FloatSpelling set_float_spelling(FloatSpelling spelling) {
    const FloatSpelling previous = options_.float_spelling;
    options_.float_spelling = spelling;
    return previous;
  }
  FloatSpelling float_spelling() const { return options_.float_spelling; }
  bool pretty() const { return options_.pretty; }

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
  struct Builder;
  std::unique_ptr<Builder> build_;
  struct KeyOrder;
  std::unique_ptr<KeyOrder> order_;
};

// Switches a writer's float spelling for the life of the scope.
class FloatSpellingScope {
 public:
  FloatSpellingScope(Writer& w, FloatSpelling spelling) : w_(w), previous_(w.set_float_spelling(spelling)) {}
  ~FloatSpellingScope() { w_.set_float_spelling(previous_); }
  FloatSpellingScope(const FloatSpellingScope&) = delete;
  FloatSpellingScope& operator=(const FloatSpellingScope&) = delete;

 private:
  Writer& w_;
  FloatSpelling previous_;
};

}  // namespace vantorel::base::json
