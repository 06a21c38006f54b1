// The text source: one pass over the bytes with the reader's rules and
// refusal texts. Below it, the text read in key order: a checked text
// mapped under the node sources' rules (node_source.hpp), as its Value.
//
// Positions: index_ is the next unread byte. error() reports the position
// of the last byte read (column = bytes read on the current line, so 0 right
// after a line feed), peek_error() that of the next byte. A refusal raised
// without a position (by a visitor) takes position() of the deserializer
// method that encloses it, after that method's closing bracket handling —
// which is where the reader reports such refusals.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "base/json/buffered.hpp"
#include "base/json/internal.hpp"
#include "base/json/json.hpp"
#include "base/json/node_source.hpp"
#include "base/json/value.hpp"
#include "base/utf8.hpp"

namespace vantorel::base::json {
namespace {

enum class Code {
  kEofList, kEofObject, kEofString, kEofValue, kExpectedColon, kExpectedListCommaOrEnd,
  kExpectedObjectCommaOrEnd, kExpectedIdent, kExpectedValue, kInvalidEscape, kInvalidNumber,
  kNumberOutOfRange, kInvalidUnicode, kControlCharacter, kKeyMustBeString,
  kLoneLeadingSurrogate, kTrailingComma, kTrailingCharacters, kUnexpectedEndOfHexEscape,
  kRecursionLimit,
};

const char* code_text(Code c) {
  switch (c) {
    case Code::kEofList: return "EOF while parsing a list";
    case Code::kEofObject: return "EOF while parsing an object";
    case Code::kEofString: return "EOF while parsing a string";
    case Code::kEofValue: return "EOF while parsing a value";
    case Code::kExpectedColon: return "expected `:`";
    case Code::kExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Code::kExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Code::kExpectedIdent: return "expected ident";
    case Code::kExpectedValue: return "expected value";
    case Code::kInvalidEscape: return "invalid escape";
    case Code::kInvalidNumber: return "invalid number";
    case Code::kNumberOutOfRange: return "number out of range";
    case Code::kInvalidUnicode: return "invalid unicode code point";
    case Code::kControlCharacter: return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::kKeyMustBeString: return "key must be a string";
    case Code::kLoneLeadingSurrogate: return "lone leading surrogate in hex escape";
    case Code::kTrailingComma: return "trailing comma";
    case Code::kTrailingCharacters: return "trailing characters";
    case Code::kUnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Code::kRecursionLimit: return internal::kRecursionLimitText.data();  // a literal: NUL-ended
  }
  return "";
}

struct ParsedNumber {
  enum class Kind { kU64, kI64, kF64 } kind;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;

  void visit(Visitor& v) const {
    switch (kind) {
      case Kind::kU64: v.visit_u64(u); break;
      case Kind::kI64: v.visit_i64(i); break;
      case Kind::kF64: v.visit_f64(f); break;
    }
  }
  Unexpected unexpected() const {
    switch (kind) {
      case Kind::kU64: return Unexpected::unsigned_integer(u);
      case Kind::kI64: return Unexpected::signed_integer(i);
      case Kind::kF64: break;
    }
    return Unexpected::floating(f);
  }
};

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The bytes among eight (loaded little-endian) that are a quote, a backslash
// or below 0x20, the bytes that end a plain run inside a string: the high
// bit of each such byte is set in the result. Bytes above the first such
// byte may be flagged wrongly (a borrow runs upwards), so only the lowest
// flag is used.
std::uint64_t string_end_flags(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (kOnes * '"');
  const std::uint64_t backslash = w ^ (kOnes * '\\');
  const std::uint64_t low = (w - kOnes * 0x20) & ~w;
  const std::uint64_t q = (quote - kOnes) & ~quote;
  const std::uint64_t b = (backslash - kOnes) & ~backslash;
  return (low | q | b) & kHigh;
}

class TextDeserializer;

class TextSeqAccess final : public SeqAccess {
 public:
  explicit TextSeqAccess(TextDeserializer& de) : de_(de) {}
  bool next_element(ReadFn read) override;

 private:
  TextDeserializer& de_;
  bool first_ = true;
};

class TextMapAccess final : public MapAccess {
 public:
  explicit TextMapAccess(TextDeserializer& de) : de_(de) {}
  bool next_key(KeyFn key) override;
  void next_value(ReadFn read) override;

 private:
  TextDeserializer& de_;
  bool first_ = true;
};

class TextVariantAccess final : public EnumAccess {
 public:
  explicit TextVariantAccess(TextDeserializer& de) : de_(de) {}
  void variant(ReadFn read_identifier) override;
  void unit_variant() override;
  void newtype_variant(ReadFn read) override;
  void tuple_variant(Visitor& v) override;
  void struct_variant(Visitor& v) override;

 private:
  TextDeserializer& de_;
};

class TextUnitVariantAccess final : public internal::UnitVariantAccess {
 public:
  explicit TextUnitVariantAccess(TextDeserializer& de) : de_(de) {}
  void variant(ReadFn read_identifier) override;

 private:
  TextDeserializer& de_;
};

class TextDeserializer final : public Deserializer {
 public:
  explicit TextDeserializer(std::string_view text) : text_(text) {}

  // --- cursor -------------------------------------------------------------
  int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1; }
  int peek_or_null() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : 0; }
  void eat() { ++index_; }
  int next_char() { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_++]) : -1; }
  int parse_whitespace() {
    const char* s = text_.data();
    const std::size_t n = text_.size();
    while (index_ < n) {
      const char c = s[index_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++index_;
      // The indentation of pretty text, eight spaces at a time.
      constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
      std::uint64_t w;
      while (index_ + 8 <= n && (std::memcpy(&w, s + index_, 8), w == kSpaces)) index_ += 8;
    }
    return -1;
  }

  Error error_at(std::size_t i, std::string message) const {
    const std::string_view head = text_.substr(0, i);
    const std::size_t nl = head.rfind('\n');
    const std::size_t start_of_line = nl == std::string_view::npos ? 0 : nl + 1;
    std::uint64_t line = 1;
    for (std::size_t k = 0; k < start_of_line; ++k) line += text_[k] == '\n';
    return Error{std::move(message), line, i - start_of_line};
  }
  [[noreturn]] void error(Code c) const { throw Refusal{error_at(index_, code_text(c))}; }
  [[noreturn]] void peek_error(Code c) const {
    throw Refusal{error_at(std::min(text_.size(), index_ + 1), code_text(c))};
  }
  void fix_position(Refusal& r) const {
    if (r.error.line == 0) r.error = error_at(index_, std::move(r.error.message));
  }

  void enter() {
    if (--remaining_depth_ == 0) peek_error(Code::kRecursionLimit);
  }
  void leave() { ++remaining_depth_; }

  // Passes over `length` bytes of a checked literal (null, true, false).
  void parse_ident_rest(std::size_t length) { index_ += length; }

  void parse_ident(const char* rest) {
    for (const char* p = rest; *p != '\0'; ++p) {
      const int c = next_char();
      if (c < 0) error(Code::kEofValue);
      if (c != static_cast<unsigned char>(*p)) error(Code::kExpectedIdent);
    }
  }

  // The number starting at index_ (after its '-' when negative); `start` is
  // where its text begins.
  ParsedNumber parse_number(bool positive, std::size_t start) {
    int c = next_char();
    if (c < 0) error(Code::kEofValue);
    std::uint64_t significand = 0;
    bool overflow = false;
    bool zero_significand = true;
    if (c == '0') {
      if (is_digit(peek_or_null())) peek_error(Code::kInvalidNumber);
    } else if (c >= '1' && c <= '9') {
      significand = static_cast<std::uint64_t>(c - '0');
      zero_significand = false;
      while (is_digit(peek_or_null())) {
        const auto digit = static_cast<std::uint64_t>(peek_or_null() - '0');
        if (!overflow && (significand > (UINT64_MAX - digit) / 10)) overflow = true;
        if (!overflow) significand = significand * 10 + digit;
        eat();
      }
    } else {
      error(Code::kInvalidNumber);
    }
    bool is_float = overflow;
    if (peek_or_null() == '.') {
      eat();
      bool any = false;
      while (is_digit(peek_or_null())) {
        zero_significand = zero_significand && peek_or_null() == '0';
        any = true;
        eat();
      }
      if (!any) {
        if (peek() >= 0) peek_error(Code::kInvalidNumber);
        peek_error(Code::kEofValue);
      }
      is_float = true;
    }
    const int e = peek_or_null();
    if (e == 'e' || e == 'E') {
      eat();
      bool positive_exp = true;
      if (peek_or_null() == '+') {
        eat();
      } else if (peek_or_null() == '-') {
        eat();
        positive_exp = false;
      }
      const int d = next_char();
      if (d < 0) error(Code::kEofValue);
      if (!is_digit(d)) error(Code::kInvalidNumber);
      std::int32_t exp = d - '0';
      while (is_digit(peek_or_null())) {
        const int digit = peek_or_null() - '0';
        eat();
        if (exp > (INT32_MAX - digit) / 10) {
          // An exponent beyond 32 bits: zero, or out of range.
          if (!zero_significand && positive_exp) error(Code::kNumberOutOfRange);
          while (is_digit(peek_or_null())) eat();
          ParsedNumber n{ParsedNumber::Kind::kF64};
          n.f = positive ? 0.0 : -0.0;
          return n;
        }
        exp = exp * 10 + digit;
      }
      is_float = true;
    }
    ParsedNumber n{ParsedNumber::Kind::kU64};
    if (!is_float) {
      if (positive) {
        n.u = significand;
      } else if (significand == 0 || significand > static_cast<std::uint64_t>(INT64_MAX) + 1) {
        // "-0" and integers below the signed range are floats.
        n.kind = ParsedNumber::Kind::kF64;
        n.f = -static_cast<double>(significand);
      } else {
        n.kind = ParsedNumber::Kind::kI64;
        n.i = significand == static_cast<std::uint64_t>(INT64_MAX) + 1
                  ? INT64_MIN
                  : -static_cast<std::int64_t>(significand);
      }
      return n;
    }
    n.kind = ParsedNumber::Kind::kF64;
    n.f = float_from_text(start, zero_significand);
    return n;
  }

  double float_from_text(std::size_t start, bool zero_significand) {
    const char* first = text_.data() + start;
    const char* last = text_.data() + index_;
    double value = 0.0;
    const auto res = std::from_chars(first, last, value);
    if (res.ec == std::errc() && res.ptr == last) return value;
    if (zero_significand) return *first == '-' ? -0.0 : 0.0;
    // Out of range: overflow refuses, underflow gives zero. The decimal
    // magnitude tells them apart (overflow needs >= 308, underflow <= -324).
    const char* p = first + (*first == '-' ? 1 : 0);
    std::int64_t magnitude = 0;
    bool seen_nonzero = false;
    bool after_point = false;
    for (; p < last && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        after_point = true;
        continue;
      }
      if (!seen_nonzero) {
        if (*p != '0') {
          seen_nonzero = true;
          if (!after_point) ++magnitude;
        } else if (after_point) {
          --magnitude;
        }
      } else if (!after_point) {
        ++magnitude;
      }
    }
    std::int64_t exp = 0;
    if (p < last) {
      ++p;
      bool neg = false;
      if (*p == '+' || *p == '-') neg = *p++ == '-';
      for (; p < last; ++p) exp = exp * 10 + (*p - '0');
      if (neg) exp = -exp;
    }
    if (magnitude + exp > 0) error(Code::kNumberOutOfRange);
    return *first == '-' ? -0.0 : 0.0;
  }

  std::uint16_t decode_hex_escape() {
    if (text_.size() - index_ < 4) {
      index_ = text_.size();
      error(Code::kEofString);
    }
    int n = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
      const int h = hex_value(static_cast<unsigned char>(text_[index_ + static_cast<std::size_t>(k)]));
      ok = ok && h >= 0;
      n = (n << 4) | (h & 0xF);
    }
    index_ += 4;
    if (!ok) error(Code::kInvalidEscape);
    return static_cast<std::uint16_t>(n);
  }

  void parse_unicode_escape(std::string& scratch) {
    std::uint32_t n = decode_hex_escape();
    if (n >= 0xDC00 && n <= 0xDFFF) error(Code::kLoneLeadingSurrogate);
    if (n < 0xD800 || n > 0xDBFF) {
      base::append_utf8(scratch, static_cast<char32_t>(n));
      return;
    }
    const std::uint32_t n1 = n;
    if (peek() < 0) error(Code::kEofString);
    if (peek() != '\\') {
      eat();
      error(Code::kUnexpectedEndOfHexEscape);
    }
    eat();
    if (peek() < 0) error(Code::kEofString);
    if (peek() != 'u') {
      eat();
      error(Code::kUnexpectedEndOfHexEscape);
    }
    eat();
    const std::uint32_t n2 = decode_hex_escape();
    if (n2 < 0xDC00 || n2 > 0xDFFF) error(Code::kLoneLeadingSurrogate);
    base::append_utf8(scratch, static_cast<char32_t>((((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000));
  }

  void parse_escape(std::string& scratch) {
    const int c = next_char();
    if (c < 0) error(Code::kEofString);
    switch (c) {
      case '"': scratch.push_back('"'); break;
      case '\\': scratch.push_back('\\'); break;
      case '/': scratch.push_back('/'); break;
      case 'b': scratch.push_back('\b'); break;
      case 'f': scratch.push_back('\f'); break;
      case 'n': scratch.push_back('\n'); break;
      case 'r': scratch.push_back('\r'); break;
      case 't': scratch.push_back('\t'); break;
      case 'u': parse_unicode_escape(scratch); break;
      default: error(Code::kInvalidEscape);
    }
  }

  // The first byte from index_ on that ends a run of plain string bytes:
  // a quote, a backslash or a control character; eight bytes at a time
  // where eight remain. Notes in high_bytes_ whether the run holds a byte
  // from 0x80 up (only such text needs the UTF-8 check).
  std::size_t skip_to_escape() {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::size_t i = index_;
    const std::size_t n = text_.size();
    const char* s = text_.data();
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      const std::uint64_t flags = string_end_flags(w);
      if (flags != 0) {
        // The bits below the lowest flag cover the bytes before the end.
        const std::uint64_t before = (flags & (~flags + 1)) - 1;
        high_bytes_ |= (w & kHigh & before) != 0;
        return i + static_cast<std::size_t>(__builtin_ctzll(flags) >> 3);
      }
      high_bytes_ |= (w & kHigh) != 0;
      i += 8;
    }
    while (i < n) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      high_bytes_ |= b >= 0x80;
      ++i;
    }
    return i;
  }

  // The string whose opening quote was just eaten. The view points into the
  // text or into scratch_ and is valid until the next string is read.
  std::string_view parse_str() {
    std::size_t start = index_;
    bool copied = false;
    scratch_.clear();
    high_bytes_ = false;
    for (;;) {
      index_ = skip_to_escape();
      if (index_ == text_.size()) error(Code::kEofString);
      const char c = text_[index_];
      if (c == '"') {
        std::string_view result;
        if (copied) {
          scratch_.append(text_.data() + start, index_ - start);
          result = scratch_;
        } else {
          result = text_.substr(start, index_ - start);
        }
        ++index_;
        // Escapes decode to valid UTF-8, so ASCII text bytes need no check.
        if (!checked_ && high_bytes_ && !is_valid_utf8(result)) error(Code::kInvalidUnicode);
        return result;
      }
      if (c == '\\') {
        scratch_.append(text_.data() + start, index_ - start);
        copied = true;
        ++index_;
        parse_escape(scratch_);
        start = index_;
        continue;
      }
      ++index_;
      error(Code::kControlCharacter);
    }
  }

  void ignore_str() {
    for (;;) {
      index_ = skip_to_escape();
      if (index_ == text_.size()) error(Code::kEofString);
      const char c = text_[index_];
      if (c == '"') {
        ++index_;
        return;
      }
      if (c != '\\') error(Code::kControlCharacter);
      ++index_;
      const int e = next_char();
      if (e < 0) error(Code::kEofString);
      switch (e) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
        case 'u': decode_hex_escape(); break;
        default: error(Code::kInvalidEscape);
      }
    }
  }

  void ignore_exponent() {
    eat();
    if (peek_or_null() == '+' || peek_or_null() == '-') eat();
    const int c = peek_or_null();
    if (index_ < text_.size()) eat();
    if (!is_digit(c)) error(Code::kInvalidNumber);
    while (is_digit(peek_or_null())) eat();
  }

  void ignore_integer() {
    const int c = peek_or_null();
    if (index_ < text_.size()) eat();
    if (c == '0') {
      if (is_digit(peek_or_null())) peek_error(Code::kInvalidNumber);
    } else if (c >= '1' && c <= '9') {
      while (is_digit(peek_or_null())) eat();
    } else {
      error(Code::kInvalidNumber);
    }
    if (peek_or_null() == '.') {
      eat();
      bool any = false;
      while (is_digit(peek_or_null())) {
        eat();
        any = true;
      }
      if (!any) peek_error(Code::kInvalidNumber);
    }
    if (peek_or_null() == 'e' || peek_or_null() == 'E') ignore_exponent();
  }

  // Passes over one value of checked text: only strings and brackets
  // matter there.
  void skip_checked_value() {
    const char* s = text_.data();
    const std::size_t n = text_.size();
    const int first = parse_whitespace();
    if (first != '[' && first != '{') {
      if (first == '"') {
        skip_checked_string();
        return;
      }
      while (index_ < n && s[index_] != ',' && s[index_] != ']' && s[index_] != '}' && s[index_] != ' ' &&
             s[index_] != '\n' && s[index_] != '\t' && s[index_] != '\r') {
        ++index_;
      }
      return;
    }
    int depth = 0;
    while (index_ < n) {
      const char c = s[index_];
      if (c == '"') {
        skip_checked_string();
        continue;
      }
      ++index_;
      if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && --depth == 0) {
        return;
      }
    }
  }
  // From the opening quote of a string of checked text to past its end.
  void skip_checked_string() {
    ++index_;
    for (;;) {
      index_ = skip_to_escape();
      if (index_ >= text_.size()) return;
      if (text_[index_++] == '"') return;
      ++index_;  // the byte after a backslash ('u' of \uXXXX: the digits follow as plain bytes)
    }
  }

  // Skips one value without building it: iterative, no depth limit, no
  // UTF-8 check of strings (as the reader skips unknown members).
  void ignore_value() {
    if (checked_) {
      skip_checked_value();
      return;
    }
    std::string stack;  // enclosing '[' / '{', innermost last
    for (;;) {
      const int peek_c = parse_whitespace();
      if (peek_c < 0) peek_error(Code::kEofValue);
      int frame = 0;
      switch (peek_c) {
        case 'n': eat(); parse_ident("ull"); break;
        case 't': eat(); parse_ident("rue"); break;
        case 'f': eat(); parse_ident("alse"); break;
        case '-': eat(); ignore_integer(); break;
        case '"': eat(); ignore_str(); break;
        case '[':
        case '{':
          eat();
          frame = peek_c;
          break;
        default:
          if (is_digit(peek_c)) {
            ignore_integer();
          } else {
            peek_error(Code::kExpectedValue);
          }
      }
      bool accept_comma;
      if (frame != 0) {
        accept_comma = false;
      } else {
        if (stack.empty()) return;
        frame = static_cast<unsigned char>(stack.back());
        stack.pop_back();
        accept_comma = true;
      }
      for (;;) {
        const int c = parse_whitespace();
        if (c == ',' && accept_comma) {
          eat();
          break;
        }
        if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
          eat();
          if (stack.empty()) return;
          frame = static_cast<unsigned char>(stack.back());
          stack.pop_back();
          accept_comma = true;
          continue;
        }
        if (c < 0) peek_error(frame == '[' ? Code::kEofList : Code::kEofObject);
        if (accept_comma) {
          peek_error(frame == '[' ? Code::kExpectedListCommaOrEnd : Code::kExpectedObjectCommaOrEnd);
        }
        break;
      }
      if (frame == '{') {
        const int c = parse_whitespace();
        if (c < 0) peek_error(Code::kEofObject);
        if (c != '"') peek_error(Code::kKeyMustBeString);
        eat();
        ignore_str();
        const int colon = parse_whitespace();
        if (colon < 0) peek_error(Code::kEofObject);
        if (colon != ':') peek_error(Code::kExpectedColon);
        eat();
      }
      stack.push_back(static_cast<char>(frame));
    }
  }

  // The refusal for a value of the wrong kind at index_; scalars are read
  // first so that the refusal can show them.
  [[noreturn]] void peek_invalid_type(const Visitor& v) {
    Refusal r;
    try {
      switch (peek_or_null()) {
        case 'n':
          eat();
          parse_ident("ull");
          refuse_invalid_type(Unexpected::of(Unexpected::Kind::kUnit), v.expecting());
        case 't':
          eat();
          parse_ident("rue");
          refuse_invalid_type(Unexpected::boolean(true), v.expecting());
        case 'f':
          eat();
          parse_ident("alse");
          refuse_invalid_type(Unexpected::boolean(false), v.expecting());
        case '-': {
          const std::size_t start = index_;
          eat();
          const ParsedNumber n = parse_number(false, start);
          refuse_invalid_type(n.unexpected(), v.expecting());
        }
        case '"': {
          eat();
          const std::string_view s = parse_str();
          refuse_invalid_type(Unexpected::string(s), v.expecting());
        }
        case '[': refuse_invalid_type(Unexpected::of(Unexpected::Kind::kSeq), v.expecting());
        case '{': refuse_invalid_type(Unexpected::of(Unexpected::Kind::kMap), v.expecting());
        default:
          if (is_digit(peek_or_null())) {
            const ParsedNumber n = parse_number(true, index_);
            refuse_invalid_type(n.unexpected(), v.expecting());
          }
          peek_error(Code::kExpectedValue);
      }
    } catch (Refusal& caught) {
      r = std::move(caught);
    }
    fix_position(r);
    throw r;
  }

  int peek_value_start() {
    const int c = parse_whitespace();
    if (c < 0) peek_error(Code::kEofValue);
    return c;
  }

  // Runs `body`; a refusal without position takes the cursor position.
  template <class F>
  void fixing(F&& body) {
    try {
      body();
    } catch (Refusal& r) {
      fix_position(r);
      throw;
    }
  }

  void end_seq() {
    const int c = parse_whitespace();
    if (c == ']') {
      eat();
      return;
    }
    if (c == ',') {
      eat();
      if (parse_whitespace() == ']') peek_error(Code::kTrailingComma);
      peek_error(Code::kTrailingCharacters);
    }
    if (c < 0) peek_error(Code::kEofList);
    peek_error(Code::kExpectedListCommaOrEnd);
  }

  void end_map() {
    const int c = parse_whitespace();
    if (c == '}') {
      eat();
      return;
    }
    if (c == ',') peek_error(Code::kTrailingComma);
    if (c < 0) peek_error(Code::kEofObject);
    peek_error(Code::kTrailingCharacters);
  }

  // '[' or '{' at index_: visits the contents, then checks the closing
  // bracket even when the visit refused (the refusal wins, but its
  // position is taken after that check).
  void visit_seq_body(Visitor& v) {
    visit_body(
        [&] {
          TextSeqAccess access(*this);
          v.visit_seq(access);
        },
        &TextDeserializer::end_seq);
  }

  void visit_map_body(Visitor& v) {
    visit_body(
        [&] {
          TextMapAccess access(*this);
          v.visit_map(access);
        },
        &TextDeserializer::end_map);
  }

  template <class F>
  void visit_body(F&& visit_contents, void (TextDeserializer::*close)()) {
    enter();
    eat();
    std::optional<Refusal> failure;
    try {
      visit_contents();
    } catch (Refusal& r) {
      failure = std::move(r);
    }
    leave();
    if (failure) {
      try {
        (this->*close)();
      } catch (Refusal&) {
      }
      throw std::move(*failure);
    }
    (this->*close)();
  }

  // Before an element or member of a container that `close` ends: -1 at
  // the closing bracket (left unread); otherwise the item's first byte,
  // after the comma that parts it from the previous item. A missing comma,
  // a trailing comma and the end of the text are refused.
  int next_item(int close, bool first, Code missing_comma, Code eof) {
    int c = parse_whitespace();
    if (c == close) return -1;
    if (c == ',' && !first) {
      eat();
      c = parse_whitespace();
    } else if (c >= 0) {
      if (!first) peek_error(missing_comma);
    } else {
      peek_error(eof);
    }
    if (c == close) peek_error(Code::kTrailingComma);
    if (c < 0) peek_error(Code::kEofValue);
    return c;
  }
  int next_array_item(bool first) {
    return next_item(']', first, Code::kExpectedListCommaOrEnd, Code::kEofList);
  }
  int next_object_item(bool first) {
    return next_item('}', first, Code::kExpectedObjectCommaOrEnd, Code::kEofObject);
  }

  // --- Deserializer ---------------------------------------------------------
  void any(Visitor& v) override {
    const int c = peek_value_start();
    fixing([&] {
      switch (c) {
        case 'n': eat(); parse_ident("ull"); v.visit_unit(); return;
        case 't': eat(); parse_ident("rue"); v.visit_bool(true); return;
        case 'f': eat(); parse_ident("alse"); v.visit_bool(false); return;
        case '-': {
          const std::size_t start = index_;
          eat();
          parse_number(false, start).visit(v);
          return;
        }
        case '"': eat(); v.visit_str(parse_str()); return;
        case '[': visit_seq_body(v); return;
        case '{': visit_map_body(v); return;
        default:
          if (is_digit(c)) {
            parse_number(true, index_).visit(v);
            return;
          }
          peek_error(Code::kExpectedValue);
      }
    });
  }

  void boolean(Visitor& v) override {
    const int c = peek_value_start();
    fixing([&] {
      if (c == 't') {
        eat();
        parse_ident("rue");
        v.visit_bool(true);
      } else if (c == 'f') {
        eat();
        parse_ident("alse");
        v.visit_bool(false);
      } else {
        peek_invalid_type(v);
      }
    });
  }

  void number(Visitor& v) override {
    const int c = peek_value_start();
    fixing([&] {
      if (c == '-') {
        const std::size_t start = index_;
        eat();
        parse_number(false, start).visit(v);
      } else if (is_digit(c)) {
        parse_number(true, index_).visit(v);
      } else {
        peek_invalid_type(v);
      }
    });
  }

  void string(Visitor& v) override {
    const int c = peek_value_start();
    fixing([&] {
      if (c != '"') peek_invalid_type(v);
      eat();
      v.visit_str(parse_str());
    });
  }

  void unit(Visitor& v) override {
    const int c = peek_value_start();
    fixing([&] {
      if (c != 'n') peek_invalid_type(v);
      eat();
      parse_ident("ull");
      v.visit_unit();
    });
  }

  void option(Visitor& v) override {
    if (parse_whitespace() == 'n') {
      eat();
      parse_ident("ull");
      v.visit_none();
      return;
    }
    v.visit_some(*this);
  }

  void seq(Visitor& v) override {
    const int c = peek_value_start();
    fixing([&] {
      if (c != '[') peek_invalid_type(v);
      visit_seq_body(v);
    });
  }

  void map(Visitor& v) override {
    const int c = peek_value_start();
    fixing([&] {
      if (c != '{') peek_invalid_type(v);
      visit_map_body(v);
    });
  }

  void structure(Visitor& v) override {
    const int c = peek_value_start();
    fixing([&] {
      if (c == '[') {
        visit_seq_body(v);
      } else if (c == '{') {
        visit_map_body(v);
      } else {
        peek_invalid_type(v);
      }
    });
  }

  // No position fixing here: a refusal of the payload form (a bare string
  // for a variant with data) takes the position of the enclosing value.
  void enumeration(Visitor& v) override {
    const int c = parse_whitespace();
    if (c == '{') {
      enter();
      eat();
      TextVariantAccess access(*this);
      v.visit_enum(access);
      leave();
      const int close = parse_whitespace();
      if (close == '}') {
        eat();
        return;
      }
      if (close < 0) error(Code::kEofObject);
      error(Code::kExpectedValue);
    }
    if (c == '"') {
      TextUnitVariantAccess access(*this);
      v.visit_enum(access);
      return;
    }
    if (c < 0) peek_error(Code::kEofValue);
    peek_error(Code::kExpectedValue);
  }

  void identifier(Visitor& v) override { string(v); }
  void ignored() override { ignore_value(); }

  // The views of the buffered forms: the value is checked as any() checks
  // it (the same refusals at the same positions), and its bytes are lent.
  void buffer(Buffered& out) override {
    parse_whitespace();
    const std::size_t start = index_;
    check_value();
    lend(out, start, Buffered::Omit::kNothing, {});
  }
  void buffer_tagged(Buffered& rest, std::string_view tag, TextFn expecting, ReadFn read_tag) override;

  void lend(Buffered& out, std::size_t start, Buffered::Omit omit, std::string_view omitted_key) const {
    out.is_span = true;
    out.span = text_.substr(start, index_ - start);
    out.omit = omit;
    out.omitted_key = omitted_key;
  }

  // --- for the span source ------------------------------------------------
  std::size_t index() const { return index_; }
  void set_index(std::size_t i) { index_ = i; }
  std::string_view text() const { return text_; }
  // The text was checked before: its strings are valid UTF-8.
  void set_checked() { checked_ = true; }
  // From now on at most `n` values are built (read_value only).
  void set_value_budget(std::size_t n) { max_values_ = values_left_ = n; }
  // From now on at most `n` bytes are held (held_bytes; read_value only).
  void set_byte_budget(std::size_t n) { max_bytes_ = bytes_left_ = n; }

  void parse_object_colon() {
    const int c = parse_whitespace();
    if (c == ':') {
      eat();
      return;
    }
    if (c < 0) peek_error(Code::kEofObject);
    peek_error(Code::kExpectedColon);
  }

  std::string_view parse_key() {
    eat();
    return parse_str();
  }

  void end() {
    if (parse_whitespace() >= 0) peek_error(Code::kTrailingCharacters);
  }

  // The number of elements of the array at the cursor, checked but not
  // built; none when the value there is not an array.
  std::optional<std::size_t> skim_array_length() {
    if (peek_value_start() != '[') return std::nullopt;
    enter();
    eat();
    std::size_t n = 0;
    for (bool first = true; next_array_item(first) >= 0; first = false, ++n) check_value();
    leave();
    end_seq();
    return n;
  }

  // The first member `key` of the object at the cursor, built within the
  // budgets; the members before it are checked only and nothing after it
  // is read.
  std::optional<Value> skim_member(std::string_view key) {
    if (peek_value_start() != '{') return std::nullopt;
    enter();
    eat();
    for (bool first = true;; first = false) {
      const int c = next_object_item(first);
      if (c < 0) return std::nullopt;
      if (c != '"') peek_error(Code::kKeyMustBeString);
      const bool wanted = parse_key() == key;
      parse_object_colon();
      if (wanted) {
        Value found;
        read_value_as([&](auto&& v) { found = Value(std::forward<decltype(v)>(v)); }, internal::value_slot_bytes());
        return found;
      }
      check_value();
    }
  }

  // read_value() without building anything: the refusals of any() with a
  // visitor that accepts every value.
  void check_value() {
    const int c = peek_value_start();
    switch (c) {
      case 'n': eat(); parse_ident("ull"); return;
      case 't': eat(); parse_ident("rue"); return;
      case 'f': eat(); parse_ident("alse"); return;
      case '-': {
        const std::size_t start = index_;
        eat();
        parse_number(false, start);
        return;
      }
      case '"': eat(); parse_str(); return;
      case '[': {
        enter();
        eat();
        for (bool first = true; next_array_item(first) >= 0; first = false) check_value();
        leave();
        end_seq();
        return;
      }
      case '{': {
        enter();
        eat();
        for (bool first = true;; first = false) {
          const int k = next_object_item(first);
          if (k < 0) break;
          if (k != '"') peek_error(Code::kKeyMustBeString);
          parse_key();
          parse_object_colon();
          check_value();
        }
        leave();
        end_map();
        return;
      }
      default:
        if (is_digit(c)) {
          parse_number(true, index_);
          return;
        }
        peek_error(Code::kExpectedValue);
    }
  }

  // check_value() of an object, but the value of member `key` is built
  // into `out` as read_value() builds it (the last one given wins): the
  // same refusals at the same places.
  void check_object_building(std::string_view key, std::optional<Value>& out) {
    enter();
    eat();
    for (bool first = true;; first = false) {
      const int k = next_object_item(first);
      if (k < 0) break;
      if (k != '"') peek_error(Code::kKeyMustBeString);
      const bool wanted = parse_key() == key;
      parse_object_colon();
      if (wanted) {
        Value v;
        read_value(v);
        out = std::move(v);
      } else {
        check_value();
      }
    }
    leave();
    end_map();
  }

  // any() with the Value visitor, without the visitor protocol: a Value
  // refuses nothing, so every refusal here is a syntax refusal that already
  // has its position, and the texts are those of any().
  void read_value(Value& out) {
    read_value_as([&](auto&& v) { out = Value(std::forward<decltype(v)>(v)); }, internal::value_slot_bytes());
  }

 private:
  // Takes `bytes` of the byte budget, refusing where the cursor is once it
  // is spent.
  void hold(std::size_t bytes) {
    if (bytes > bytes_left_) {
      throw Refusal{error_at(std::min(text_.size(), index_ + 1), internal::byte_budget_text(max_bytes_))};
    }
    bytes_left_ -= bytes;
  }

  // The value at index_, handed to `put` as what its Value is built from
  // (nullptr, a bool, a Number, a string, an array or a map), so that the
  // Value is made where it is kept; `slot_bytes` is what its place in its
  // container (or as the root) holds.
  template <class Put>
  void read_value_as(Put&& put, std::size_t slot_bytes) {
    const int c = peek_value_start();
    // A value begins here (a syntax fault keeps its own refusal): one more
    // is built, within the budgets.
    if (c == 'n' || c == 't' || c == 'f' || c == '-' || c == '"' || c == '[' || c == '{' || is_digit(c)) {
      if (values_left_ == 0) {
        throw Refusal{error_at(std::min(text_.size(), index_ + 1), internal::value_budget_text(max_values_))};
      }
      --values_left_;
      hold(slot_bytes);
    }
    switch (c) {
      case 'n': eat(); parse_ident("ull"); put(nullptr); return;
      case 't': eat(); parse_ident("rue"); put(true); return;
      case 'f': eat(); parse_ident("alse"); put(false); return;
      case '-': {
        const std::size_t start = index_;
        eat();
        put(number_of(parse_number(false, start)));
        return;
      }
      case '"': {
        eat();
        const std::string_view text = parse_str();
        hold(internal::text_block_bytes(text.size()));
        put(std::string(text));
        return;
      }
      case '[': put(read_array()); return;
      case '{': put(read_object()); return;
      default:
        if (is_digit(c)) {
          put(number_of(parse_number(true, index_)));
          return;
        }
        peek_error(Code::kExpectedValue);
    }
  }

  static Number number_of(const ParsedNumber& n) {
    switch (n.kind) {
      case ParsedNumber::Kind::kU64: return Number::unsigned_integer(n.u);
      case ParsedNumber::Kind::kI64: return Number::signed_integer(n.i);
      case ParsedNumber::Kind::kF64: break;
    }
    return Number::floating(n.f);
  }

  // Elements and members are gathered in a scratch list per depth, then
  // moved into a container of exactly their number: one allocation each.
  template <class T>
  static std::vector<T>& scratch_at(std::vector<std::vector<T>>& levels, std::size_t depth) {
    // Sized once, so that a deeper level never moves the lists of the
    // levels above it.
    if (levels.empty()) levels.resize(internal::kRecursionLimit + 1);
    std::vector<T>& s = levels[depth];
    s.clear();
    return s;
  }
  std::size_t depth() const { return static_cast<std::size_t>(internal::kRecursionLimit - remaining_depth_); }

  Value::Array read_array() {
    enter();
    eat();
    std::vector<Value>& items = scratch_at(array_scratch_, depth());
    for (bool first = true; next_array_item(first) >= 0; first = false) {
      const std::size_t slot = internal::value_slot_bytes() + (first ? internal::kAllocationOverhead : 0);
      read_value_as([&](auto&& v) { items.emplace_back(std::forward<decltype(v)>(v)); }, slot);
    }
    leave();
    end_seq();
    Value::Array out(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.clear();
    return out;
  }

  Map read_object() {
    enter();
    eat();
    std::vector<Member>& members = scratch_at(member_scratch_, depth());
    for (bool first = true;; first = false) {
      const int c = next_object_item(first);
      if (c < 0) break;
      if (c != '"') peek_error(Code::kKeyMustBeString);
      std::string key(parse_key());
      parse_object_colon();
      const std::size_t slot = internal::member_slot_bytes() + internal::text_block_bytes(key.size()) +
                               (first ? internal::kAllocationOverhead : 0);
      read_value_as([&](auto&& v) { members.emplace_back(std::move(key), std::forward<decltype(v)>(v)); }, slot);
    }
    leave();
    end_map();
    Map out = Map::from_members(
        std::vector<Member>(std::make_move_iterator(members.begin()), std::make_move_iterator(members.end())));
    members.clear();
    return out;
  }

 private:
  std::string_view text_;
  std::size_t index_ = 0;
  bool checked_ = false;
  bool high_bytes_ = false;
  int remaining_depth_ = internal::kRecursionLimit;
  std::size_t max_values_ = SIZE_MAX;
  std::size_t values_left_ = SIZE_MAX;
  std::size_t max_bytes_ = SIZE_MAX;
  std::size_t bytes_left_ = SIZE_MAX;
  std::string scratch_;
  std::vector<std::vector<Value>> array_scratch_;
  std::vector<std::vector<Member>> member_scratch_;
};

bool TextSeqAccess::next_element(ReadFn read) {
  if (de_.next_array_item(first_) < 0) return false;
  first_ = false;
  read(de_);
  return true;
}

bool TextMapAccess::next_key(KeyFn key) {
  const int c = de_.next_object_item(first_);
  if (c < 0) return false;
  first_ = false;
  if (c != '"') de_.peek_error(Code::kKeyMustBeString);
  key(de_.parse_key());
  return true;
}

void TextMapAccess::next_value(ReadFn read) {
  de_.parse_object_colon();
  read(de_);
}

void TextVariantAccess::variant(ReadFn read_identifier) {
  read_identifier(de_);
  de_.parse_object_colon();
}
void TextVariantAccess::unit_variant() {
  internal::UnitVisitor v;
  de_.unit(v);
}
void TextVariantAccess::newtype_variant(ReadFn read) { read(de_); }
void TextVariantAccess::tuple_variant(Visitor& v) { de_.seq(v); }
void TextVariantAccess::struct_variant(Visitor& v) { de_.structure(v); }

void TextUnitVariantAccess::variant(ReadFn read_identifier) { read_identifier(de_); }

// Reads the tag of an internally tagged value as it is met and checks the
// other members (or elements) without keeping them.
class TagScanner final : public Visitor {
 public:
  TagScanner(TextDeserializer& de, std::string_view tag, TextFn expecting, ReadFn read_tag)
      : de_(de), tag_(tag), expecting_(expecting), read_tag_(read_tag) {}
  std::string expecting() const override { return expecting_(); }
  void visit_map(MapAccess& m) override {
    is_map_ = true;
    bool seen = false;
    bool is_tag = false;
    while (m.next_key([&](std::string_view k) { is_tag = k == tag_; })) {
      if (is_tag) {
        if (seen) refuse_duplicate_field(tag_);
        seen = true;
        m.next_value(read_tag_);
      } else {
        m.next_value([&](Deserializer&) { de_.check_value(); });
      }
    }
    if (!seen) refuse_missing_field(tag_);
  }
  void visit_seq(SeqAccess& s) override {
    if (!s.next_element(read_tag_)) refuse_missing_field(tag_);
    while (s.next_element([&](Deserializer&) { de_.check_value(); })) {
    }
  }
  bool is_map() const { return is_map_; }

 private:
  TextDeserializer& de_;
  std::string_view tag_;
  TextFn expecting_;
  ReadFn read_tag_;
  bool is_map_ = false;
};

void TextDeserializer::buffer_tagged(Buffered& rest, std::string_view tag, TextFn expecting, ReadFn read_tag) {
  parse_whitespace();
  const std::size_t start = index_;
  TagScanner scanner(*this, tag, expecting, read_tag);
  any(scanner);
  if (scanner.is_map()) {
    lend(rest, start, Buffered::Omit::kKey, tag);
  } else {
    lend(rest, start, Buffered::Omit::kFirst, {});
  }
}

// ---------------------------------------------------------------------------
// The span source: a view of checked text read by the buffered rules
// (buffered.cpp), so that a view reads exactly as the tree collected from
// the same bytes would. Each SpanDeserializer reads the one value that
// starts at the cursor where it was made; the cursor is shared with the
// accesses and the deserializers of the items inside. A view's omission
// (buffered.hpp) applies to the value of the first deserializer only.

class SpanDeserializer;

class SpanSeqAccess final : public SeqAccess {
 public:
  SpanSeqAccess(TextDeserializer& cursor, bool omit_first);
  bool next_element(ReadFn read) override;
  // After the visit: the elements left unread are refused, else the
  // closing bracket is passed.
  void end();

 private:
  // Moves to the next element; false at the closing bracket.
  bool advance();
  TextDeserializer& cur_;
  bool first_ = true;
  std::size_t handed_ = 0;
};

class SpanMapAccess final : public MapAccess {
 public:
  SpanMapAccess(TextDeserializer& cursor, Buffered::Omit omit, std::string_view omitted_key)
      : cur_(cursor), omit_key_(omit == Buffered::Omit::kKey), omitted_key_(omitted_key) {}
  bool next_key(KeyFn key) override;
  void next_value(ReadFn read) override;
  void end();

 private:
  // The key of the next member that is not left out, the cursor at its
  // value; false at the closing brace.
  bool advance(std::string_view& key);
  TextDeserializer& cur_;
  bool omit_key_;
  std::string_view omitted_key_;
  bool first_ = true;
  bool pending_ = false;  // a key was handed out and its value not read
  std::size_t handed_ = 0;
};

class SpanEnumAccess final : public EnumAccess {
 public:
  SpanEnumAccess(std::string_view name, SpanDeserializer* payload) : name_(name), payload_(payload) {}
  void variant(ReadFn read_identifier) override {
    internal::StrDeserializer d(name_);
    read_identifier(d);
  }
  void unit_variant() override;
  void newtype_variant(ReadFn read) override;
  void tuple_variant(Visitor& v) override;
  void struct_variant(Visitor& v) override;

 private:
  std::string_view name_;
  SpanDeserializer* payload_;
};

class SpanDeserializer final : public Deserializer {
 public:
  explicit SpanDeserializer(TextDeserializer& cursor, Buffered::Omit omit = Buffered::Omit::kNothing,
                            std::string_view omitted_key = {})
      : cur_(cursor), start_(cursor.index()), omit_(omit), omitted_key_(omitted_key) {}

  // Whether a read moved past the value (a read that did nothing did not).
  bool consumed() const { return cur_.index() != start_; }
  // Passes over the value if no read did.
  void finish() {
    if (!consumed()) cur_.ignore_value();
  }
  // The first byte of the value.
  int peek() { return cur_.parse_whitespace(); }

  void any(Visitor& v) override {
    switch (peek()) {
      case 'n': cur_.parse_ident_rest(4); v.visit_unit(); return;
      case 't': cur_.parse_ident_rest(4); v.visit_bool(true); return;
      case 'f': cur_.parse_ident_rest(5); v.visit_bool(false); return;
      case '"': v.visit_str(cur_.parse_key()); return;
      case '[': visit_seq_of(v); return;
      case '{': visit_map_of(v); return;
      default: read_number().visit(v);
    }
  }
  void boolean(Visitor& v) override {
    const int c = peek();
    if (c != 't' && c != 'f') wrong(v);
    cur_.parse_ident_rest(c == 't' ? 4 : 5);
    v.visit_bool(c == 't');
  }
  void number(Visitor& v) override {
    const int c = peek();
    if (c != '-' && !is_digit(c)) wrong(v);
    read_number().visit(v);
  }
  void string(Visitor& v) override {
    if (peek() != '"') wrong(v);
    v.visit_str(cur_.parse_key());
  }
  void unit(Visitor& v) override {
    const int c = peek();
    if (c == 'n') {
      cur_.parse_ident_rest(4);
    } else if (c == '{' && preview_members().count == 0) {
      cur_.ignore_value();
    } else {
      wrong(v);
    }
    v.visit_unit();
  }
  void option(Visitor& v) override {
    if (peek() == 'n') {
      cur_.parse_ident_rest(4);
      v.visit_none();
    } else {
      v.visit_some(*this);
    }
  }
  void seq(Visitor& v) override {
    if (peek() != '[') wrong(v);
    visit_seq_of(v);
  }
  void map(Visitor& v) override {
    if (peek() != '{') wrong(v);
    visit_map_of(v);
  }
  void structure(Visitor& v) override {
    const int c = peek();
    if (c == '[') {
      visit_seq_of(v);
    } else if (c == '{') {
      visit_map_of(v);
    } else {
      wrong(v);
    }
  }
  void enumeration(Visitor& v) override {
    const int c = peek();
    if (c == '{') {
      const std::size_t open = cur_.index();
      const Preview p = preview_members();
      if (p.count != 1) refuse_invalid_value(Unexpected::of(Unexpected::Kind::kMap), "map with a single key");
      cur_.set_index(p.first_key);
      const std::string_view name = cur_.parse_key();
      cur_.parse_object_colon();
      SpanDeserializer payload(cur_);
      SpanEnumAccess access(name, &payload);
      v.visit_enum(access);
      cur_.set_index(open);
      cur_.ignore_value();
    } else if (c == '"') {
      SpanEnumAccess access(cur_.parse_key(), nullptr);
      v.visit_enum(access);
    } else {
      refuse_invalid_type(unexpected_here(), "string or map");
    }
  }
  void identifier(Visitor& v) override {
    const int c = peek();
    if (c == '"') {
      v.visit_str(cur_.parse_key());
    } else if (c == '-' || is_digit(c)) {
      const ParsedNumber n = read_number();
      if (n.kind != ParsedNumber::Kind::kU64) refuse_invalid_type(n.unexpected(), v.expecting());
      v.visit_u64(n.u);
    } else {
      wrong(v);
    }
  }
  void ignored() override { cur_.ignore_value(); }

  void buffer(Buffered& out) override {
    peek();
    const std::size_t start = cur_.index();
    cur_.ignore_value();
    cur_.lend(out, start, omit_, omitted_key_);
  }

  // As the tree's collection of a tagged value reads it (buffered.cpp).
  void buffer_tagged(Buffered& rest, std::string_view tag, TextFn expecting, ReadFn read_tag) override {
    if (omit_ != Buffered::Omit::kNothing) {
      Deserializer::buffer_tagged(rest, tag, expecting, read_tag);
      return;
    }
    const int c = peek();
    const std::size_t start = cur_.index();
    if (c == '{') {
      bool seen = false;
      SpanMapAccess members(cur_, Buffered::Omit::kNothing, {});
      cur_.eat();
      bool is_tag = false;
      while (members.next_key([&](std::string_view k) { is_tag = k == tag; })) {
        if (!is_tag) continue;  // the next key passes over the value
        if (seen) refuse_duplicate_field(tag);
        seen = true;
        members.next_value(read_tag);
      }
      members.end();
      if (!seen) refuse_missing_field(tag);
      cur_.lend(rest, start, Buffered::Omit::kKey, tag);
    } else if (c == '[') {
      SpanSeqAccess elements(cur_, false);
      cur_.eat();
      if (!elements.next_element(read_tag)) refuse_missing_field(tag);
      while (elements.next_element([](Deserializer&) {})) {
      }
      elements.end();
      cur_.lend(rest, start, Buffered::Omit::kFirst, {});
    } else {
      refuse_invalid_type(unexpected_here(), expecting());
    }
  }

  // What refusals show for the value at the cursor.
  Unexpected unexpected_here() {
    switch (peek()) {
      case 'n': return Unexpected::of(Unexpected::Kind::kUnit);
      case 't': return Unexpected::boolean(true);
      case 'f': return Unexpected::boolean(false);
      case '"': return Unexpected::string(cur_.parse_key());
      case '[': return Unexpected::of(Unexpected::Kind::kSeq);
      case '{': return Unexpected::of(Unexpected::Kind::kMap);
      default: return read_number().unexpected();
    }
  }

 private:
  [[noreturn]] void wrong(const Visitor& v) { refuse_invalid_type(unexpected_here(), v.expecting()); }

  ParsedNumber read_number() {
    const std::size_t start = cur_.index();
    if (cur_.peek() == '-') {
      cur_.eat();
      return cur_.parse_number(false, start);
    }
    return cur_.parse_number(true, start);
  }

  void visit_seq_of(Visitor& v) {
    cur_.eat();
    SpanSeqAccess access(cur_, omit_ == Buffered::Omit::kFirst);
    v.visit_seq(access);
    access.end();
  }
  void visit_map_of(Visitor& v) {
    cur_.eat();
    SpanMapAccess access(cur_, omit_, omitted_key_);
    v.visit_map(access);
    access.end();
  }

  // The members of the object at the cursor that are not left out: none,
  // one or more (count 2), and where the first one's key starts. The
  // cursor stays where it is.
  struct Preview {
    int count = 0;
    std::size_t first_key = 0;
  };
  Preview preview_members() {
    const std::size_t open = cur_.index();
    Preview p;
    cur_.eat();
    for (bool first = true; p.count < 2; first = false) {
      int c = cur_.parse_whitespace();
      if (c == '}') break;
      if (!first) {
        cur_.eat();  // ','
        cur_.parse_whitespace();
      }
      const std::size_t key_at = cur_.index();
      const std::string_view key = cur_.parse_key();
      const bool left_out = omit_ == Buffered::Omit::kKey && key == omitted_key_;
      cur_.parse_object_colon();
      cur_.ignore_value();
      if (left_out) continue;
      if (p.count++ == 0) p.first_key = key_at;
    }
    cur_.set_index(open);
    return p;
  }

  TextDeserializer& cur_;
  std::size_t start_;
  Buffered::Omit omit_;
  std::string_view omitted_key_;
};

SpanSeqAccess::SpanSeqAccess(TextDeserializer& cursor, bool omit_first) : cur_(cursor) {
  if (omit_first && advance()) cur_.ignore_value();
}

bool SpanSeqAccess::advance() {
  if (cur_.parse_whitespace() == ']') return false;
  if (!first_) {
    cur_.eat();  // ','
    cur_.parse_whitespace();
  }
  first_ = false;
  return true;
}

bool SpanSeqAccess::next_element(ReadFn read) {
  if (!advance()) return false;
  ++handed_;
  SpanDeserializer element(cur_);
  read(element);
  element.finish();
  return true;
}

void SpanSeqAccess::end() {
  std::size_t unread = 0;
  while (advance()) {
    cur_.ignore_value();
    ++unread;
  }
  if (unread != 0) internal::refuse_unread(handed_ + unread, handed_, "sequence");
  cur_.eat();  // ']'
}

bool SpanMapAccess::advance(std::string_view& key) {
  if (pending_) {
    cur_.ignore_value();
    pending_ = false;
  }
  for (;;) {
    if (cur_.parse_whitespace() == '}') return false;
    if (!first_) {
      cur_.eat();  // ','
      cur_.parse_whitespace();
    }
    first_ = false;
    key = cur_.parse_key();
    cur_.parse_object_colon();
    if (!omit_key_ || key != omitted_key_) return true;
    cur_.ignore_value();
  }
}

bool SpanMapAccess::next_key(KeyFn key) {
  std::string_view k;
  if (!advance(k)) return false;
  ++handed_;
  pending_ = true;
  key(k);
  return true;
}

void SpanMapAccess::next_value(ReadFn read) {
  pending_ = false;
  SpanDeserializer value(cur_);
  read(value);
  value.finish();
}

void SpanMapAccess::end() {
  std::size_t unread = 0;
  std::string_view k;
  while (advance(k)) {
    cur_.ignore_value();
    ++unread;
  }
  if (unread != 0) internal::refuse_unread(handed_ + unread, handed_, "map");
  cur_.eat();  // '}'
}

void SpanEnumAccess::unit_variant() {
  if (payload_ == nullptr) return;
  internal::UnitVisitor u;
  payload_->unit(u);
}

void SpanEnumAccess::newtype_variant(ReadFn read) {
  if (payload_ == nullptr) internal::refuse_unit_variant("newtype variant");
  read(*payload_);
}

void SpanEnumAccess::tuple_variant(Visitor& v) {
  if (payload_ == nullptr) internal::refuse_unit_variant("tuple variant");
  if (payload_->peek() != '[') refuse_invalid_type(payload_->unexpected_here(), "tuple variant");
  payload_->seq(v);
}

void SpanEnumAccess::struct_variant(Visitor& v) {
  if (payload_ == nullptr) internal::refuse_unit_variant("struct variant");
  const int c = payload_->peek();
  if (c != '[' && c != '{') refuse_invalid_type(payload_->unexpected_here(), "struct variant");
  payload_->structure(v);
}


// --- The text read in key order ------------------------------------------
// A value of a checked text read where it stands, as its Value would hold
// it: an object's members are indexed in key order with the last of a
// repeated key (Map::from_members), an array's elements found, a string
// decoded, each when first asked for. Only the index of the containers
// being read is held, never a tree. Nodes share the cursor and set its
// place before each read.
class TextNode {
 public:
  // `end`: where the value ends, when its container's index found it.
  TextNode(TextDeserializer& cursor, std::size_t at, std::size_t end = kUnknown) : cur_(&cursor), at_(at), end_(end) {}

  Value::Kind kind() const {
    switch (cur_->text()[at_]) {
      case 'n': return Value::Kind::kNull;
      case 't': case 'f': return Value::Kind::kBool;
      case '"': return Value::Kind::kString;
      case '[': return Value::Kind::kArray;
      case '{': return Value::Kind::kObject;
      default: return Value::Kind::kNumber;
    }
  }
  bool boolean() const { return cur_->text()[at_] == 't'; }
  Number number() const {
    cur_->set_index(at_);
    const bool positive = cur_->peek() != '-';
    if (!positive) cur_->eat();
    const ParsedNumber n = cur_->parse_number(positive, at_);
    switch (n.kind) {
      case ParsedNumber::Kind::kU64: return Number::unsigned_integer(n.u);
      case ParsedNumber::Kind::kI64: return Number::signed_integer(n.i);
      case ParsedNumber::Kind::kF64: break;
    }
    return Number::floating(n.f);
  }
  // Decoded once; a string without escapes is a view of the text.
  std::string_view string() {
    if (!decoded_) {
      cur_->set_index(at_);
      const std::string_view s = cur_->parse_key();
      const std::string_view text = cur_->text();
      if (s.data() >= text.data() && s.data() + s.size() <= text.data() + text.size()) {
        view_at_ = static_cast<std::size_t>(s.data() - text.data());
        view_size_ = s.size();
      } else {
        owned_ = s;
        is_owned_ = true;
      }
      decoded_ = true;
    }
    return is_owned_ ? std::string_view(owned_) : cur_->text().substr(view_at_, view_size_);
  }
  std::size_t size() {
    index();
    return kind() == Value::Kind::kArray ? elements_.size() : members_.size();
  }
  TextNode element(std::size_t i) {
    index();
    return TextNode(*cur_, elements_[i].at, elements_[i].end);
  }
  std::string_view key(std::size_t i) {
    index();
    return members_[i].key;
  }
  TextNode member(std::size_t i) {
    index();
    return TextNode(*cur_, members_[i].at, members_[i].end);
  }
  std::size_t find(std::string_view key) {
    index();
    const auto at = std::lower_bound(members_.begin(), members_.end(), key,
                                     [](const Slot& m, std::string_view k) { return m.key < k; });
    return at != members_.end() && at->key == key ? static_cast<std::size_t>(at - members_.begin())
                                                  : members_.size();
  }
  void lend(Buffered& out, Buffered::Omit omit, std::string_view omitted_key) const {
    std::size_t end = end_;
    if (end == kUnknown) {
      cur_->set_index(at_);
      cur_->ignore_value();
      end = cur_->index();
    }
    out.is_span = true;
    out.ordered = true;
    out.span = cur_->text().substr(at_, end - at_);
    out.omit = omit;
    out.omitted_key = omitted_key;
  }

 private:
  static constexpr std::size_t kUnknown = SIZE_MAX;
  // Where a value starts and ends.
  struct Place {
    std::size_t at = 0;
    std::size_t end = 0;
  };
  struct Slot {
    std::string key;
    std::size_t at = 0;  // the member's value
    std::size_t end = 0;
  };

  void index() {
    if (indexed_) return;
    indexed_ = true;
    const Value::Kind k = kind();
    if (k != Value::Kind::kArray && k != Value::Kind::kObject) return;
    const int close = k == Value::Kind::kArray ? ']' : '}';
    cur_->set_index(at_ + 1);
    for (bool first = true;; first = false) {
      if (cur_->parse_whitespace() == close) break;
      if (!first) {
        cur_->eat();  // ','
        cur_->parse_whitespace();
      }
      std::string key;
      if (k == Value::Kind::kObject) {
        key = cur_->parse_key();
        cur_->parse_object_colon();
        cur_->parse_whitespace();
      }
      const std::size_t at = cur_->index();
      cur_->ignore_value();
      if (k == Value::Kind::kObject) {
        members_.push_back(Slot{std::move(key), at, cur_->index()});
      } else {
        elements_.push_back(Place{at, cur_->index()});
      }
    }
    sort_members();
  }
  // As Map::from_members orders them: by key, of equal keys the last.
  void sort_members() {
    bool ordered = true;
    for (std::size_t i = 1; i < members_.size() && ordered; ++i) ordered = members_[i - 1].key < members_[i].key;
    if (ordered) return;
    std::stable_sort(members_.begin(), members_.end(), [](const Slot& a, const Slot& b) { return a.key < b.key; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (i + 1 < members_.size() && members_[i + 1].key == members_[i].key) continue;
      if (kept != i) members_[kept] = std::move(members_[i]);
      ++kept;
    }
    members_.resize(kept);
  }

  TextDeserializer* cur_;
  std::size_t at_;
  std::size_t end_;
  bool indexed_ = false;
  std::vector<Slot> members_;
  std::vector<Place> elements_;
  bool decoded_ = false;
  bool is_owned_ = false;
  std::size_t view_at_ = 0;
  std::size_t view_size_ = 0;
  std::string owned_;
};

// The refusal parse() would give for the text, building nothing but the
// root object's member `set_aside_key` into `set_aside` when both are given.
std::optional<Error> syntax_refusal(std::string_view text, std::string_view set_aside_key = {},
                                    std::optional<Value>* set_aside = nullptr) {
  TextDeserializer de(text);
  return internal::refusal_of([&] {
    if (set_aside != nullptr && !set_aside_key.empty() && de.peek_value_start() == '{') {
      de.check_object_building(set_aside_key, *set_aside);
    } else {
      de.check_value();
    }
    de.end();
  });
}

// The root node of a checked text.
TextNode root_of(TextDeserializer& cursor) {
  cursor.set_checked();
  cursor.parse_whitespace();
  return TextNode(cursor, cursor.index());
}

}  // namespace

namespace internal {

std::string value_budget_text(std::size_t max_values) {
  return std::string(kValueBudgetPrefix) + std::to_string(max_values) + " values";
}

std::string byte_budget_text(std::size_t max_bytes) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::size_t kMiB = 1024 * kKiB;
  const std::string amount = max_bytes != 0 && max_bytes % kMiB == 0   ? std::to_string(max_bytes / kMiB) + " MiB"
                             : max_bytes != 0 && max_bytes % kKiB == 0 ? std::to_string(max_bytes / kKiB) + " KiB"
                                                                       : std::to_string(max_bytes) + " bytes";
  return std::string(kValueBudgetPrefix) + amount + " of values";
}

std::size_t value_slot_bytes() { return sizeof(Value); }
std::size_t member_slot_bytes() { return sizeof(Member); }

std::optional<Value> member_of(std::string_view text, std::string_view key, std::size_t max_bytes) {
  TextDeserializer de(text);
  de.set_byte_budget(max_bytes);
  std::optional<Value> found;
  if (refusal_of([&] { found = de.skim_member(key); })) return std::nullopt;
  return found;
}

std::optional<std::size_t> array_length(std::string_view text) {
  TextDeserializer de(text);
  std::optional<std::size_t> n;
  if (refusal_of([&] {
        n = de.skim_array_length();
        de.end();
      })) {
    return std::nullopt;
  }
  return n;
}

std::optional<Error> read_text(std::string_view text, ReadFn read) {
  TextDeserializer de(text);
  return refusal_of([&] {
    read(de);
    de.end();
  });
}

std::optional<Error> read_text_in_key_order(std::string_view text, std::string_view left_out, ReadFn read,
                                            std::optional<Value>* set_aside) {
  // The member set aside is built while the text is checked, in the one
  // pass a parse would take over it (a part's stored files are most of it).
  if (set_aside != nullptr) set_aside->reset();
  if (auto refused = syntax_refusal(text, left_out, set_aside)) return refused;
  TextDeserializer cursor(text);
  NodeDeserializer<TextNode, NodeRules::kValue> d(root_of(cursor),
                                                   left_out.empty() ? Buffered::Omit::kNothing : Buffered::Omit::kKey,
                                                   left_out);
  return refusal_of([&] { read(d); });
}

void read_ordered_span(const Buffered& b, ReadFn read) {
  TextDeserializer cursor(b.span);
  NodeDeserializer<TextNode, NodeRules::kBuffered> d(root_of(cursor), b.omit, b.omitted_key);
  read(d);
}

void read_span(const Buffered& b, ReadFn read) {
  TextDeserializer cursor(b.span);
  cursor.set_checked();
  SpanDeserializer d(cursor, b.omit, b.omitted_key);
  read(d);
}

std::optional<Error> parse_text(std::string_view text, Value& out, std::size_t max_values, std::size_t max_bytes) {
  TextDeserializer de(text);
  de.set_value_budget(max_values);
  de.set_byte_budget(max_bytes);
  return refusal_of([&] {
    de.read_value(out);
    de.end();
  });
}

}  // namespace internal
}  // namespace vantorel::base::json
