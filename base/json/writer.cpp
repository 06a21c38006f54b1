#include "base/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/json/spelling.hpp"
#include "base/json/value.hpp"
#include "base/panic.hpp"

namespace vantorel::base::json {
namespace {

// 0: kept; otherwise the letter after '\\' ('u' for \u00xx).
constexpr char escape_of(unsigned char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\b': return 'b';
    case '\f': return 'f';
    default: return c < 0x20 ? 'u' : 0;
  }
}

struct EscapeTable {
  char e[256];
  constexpr EscapeTable() : e() {
    for (int c = 0; c < 256; ++c) e[c] = escape_of(static_cast<unsigned char>(c));
  }
};
constexpr EscapeTable kEscapes;

}  // namespace

Writer::Writer(WriteOptions options) : options_(options) {}

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(2 * has_element_.size(), ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_element_.empty()) return;
  next_item();
}

void Writer::next_item() {
  if (has_element_.back() == '1') out_.push_back(',');
  has_element_.back() = '1';
  if (options_.pretty) newline_indent();
}

void Writer::close(char bracket) {
  const bool any = has_element_.back() == '1';
  has_element_.pop_back();
  if (options_.pretty && any) newline_indent();
  out_.push_back(bracket);
}

void Writer::null() {
  before_value();
  out_.append("null");
}

void Writer::boolean(bool v) {
  before_value();
  out_.append(v ? "true" : "false");
}

namespace {

template <class I>
void append_decimal(std::string& out, I v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

void Writer::u64(std::uint64_t v) {
  before_value();
  append_decimal(out_, v);
}

void Writer::i64(std::int64_t v) {
  before_value();
  append_decimal(out_, v);
}

void Writer::f64(double v) { f64(v, options_.float_spelling); }

void Writer::f64(double v, FloatSpelling spelling) {
  before_value();
  if (!std::isfinite(v)) {
    out_.append("null");
  } else if (spelling != nullptr) {
    spelling(out_, v);
  } else {
    append_json_float(out_, v);
  }
}

void Writer::f32(float v) {
  if (!std::isfinite(v) || options_.float_spelling != nullptr) {
    f64(with_float_digits(v));
    return;
  }
  before_value();
  append_json_float_single(out_, v);
}

namespace {

// Whether any of the eight bytes is a quote, a backslash or below 0x20.
bool any_to_escape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (kOnes * '"');
  const std::uint64_t backslash = w ^ (kOnes * '\\');
  const std::uint64_t low = (w - kOnes * 0x20) & ~w;
  const std::uint64_t q = (quote - kOnes) & ~quote;
  const std::uint64_t b = (backslash - kOnes) & ~backslash;
  return ((low | q | b) & kHigh) != 0;
}

}  // namespace

void Writer::escaped(std::string_view s) {
  out_.push_back('"');
  std::size_t start = 0;
  std::size_t i = 0;
  // Runs of bytes that need no escape, eight at a time.
  while (i + 8 <= s.size()) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (any_to_escape(w)) break;
    i += 8;
  }
  for (; i < s.size(); ++i) {
    const char e = kEscapes.e[static_cast<unsigned char>(s[i])];
    if (e == 0) continue;
    out_.append(s.data() + start, i - start);
    out_.push_back('\\');
    out_.push_back(e);
    if (e == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(s[i]);
      out_.append("00");
      out_.push_back(kHex[c >> 4]);
      out_.push_back(kHex[c & 0xF]);
    }
    start = i + 1;
  }
  out_.append(s.data() + start, s.size() - start);
  out_.push_back('"');
}

void Writer::string(std::string_view v) {
  before_value();
  escaped(v);
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  has_element_.push_back('0');
}

void Writer::end_array() {
  if (has_element_.empty()) panic("JSON writer: end_array without an open array");
  close(']');
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  has_element_.push_back('0');
}

void Writer::key(std::string_view k) {
  if (has_element_.empty()) panic("JSON writer: key outside an object");
  next_item();
  escaped(k);
  out_.append(options_.pretty ? ": " : ":");
  after_key_ = true;
}

void Writer::end_object() {
  if (has_element_.empty()) panic("JSON writer: end_object without an open object");
  close('}');
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull: null(); return;
    case Value::Kind::kBool: boolean(v.as_bool()); return;
    case Value::Kind::kNumber: {
      const Number& n = v.as_number();
      if (n.is_u64()) {
        u64(n.u64());
      } else if (n.is_i64()) {
        i64(n.i64());
      } else {
        f64(n.f64());
      }
      return;
    }
    case Value::Kind::kString: string(v.as_string()); return;
    case Value::Kind::kArray:
      begin_array();
      for (const Value& e : v.as_array()) value(e);
      end_array();
      return;
    case Value::Kind::kObject:
      begin_object();
      for (const Member& m : v.as_object()) {
        key(m.key);
        value(m.value);
      }
      end_object();
      return;
  }
}

}  // namespace vantorel::base::json
