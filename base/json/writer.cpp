#include "base/json/writer.hpp"

#include <algorithm>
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

// The open containers of a value builder, innermost last, each with the
// key its next member goes under.
struct Writer::Builder {
  struct Open {
    Value container;
    std::string key;
  };
  std::vector<Open> open;
  Value root;
  bool has_root = false;

  void add(Value v) {
    if (open.empty()) {
      if (has_root) panic("JSON writer: a second value at the top level");
      root = std::move(v);
      has_root = true;
      return;
    }
    Open& top = open.back();
    if (top.container.is_array()) {
      top.container.as_array().push_back(std::move(v));
    } else {
      top.container.as_object().insert_or_assign(std::move(top.key), std::move(v));
      top.key.clear();
    }
  }
  void close(bool object) {
    if (open.empty() || open.back().container.is_object() != object) {
      panic(object ? "JSON writer: end_object without an open object" : "JSON writer: end_array without an open array");
    }
    Value done = std::move(open.back().container);
    open.pop_back();
    add(std::move(done));
  }
};

// The open objects of a key-ordered writer, innermost last, and the members
// written into them. A member's text (its key, the colon, its value) is
// written where it comes; when its object closes, the members' texts are
// put in key order in place.
struct Writer::KeyOrder {
  struct Member {
    std::size_t key_at = 0;  // in `keys`
    std::size_t key_size = 0;
    std::size_t begin = 0;  // in the text, at its key
    std::size_t end = 0;    // set when its object closes
  };
  struct Object {
    std::size_t begin = 0;         // in the text, after the brace
    std::size_t first_member = 0;  // in `members`
    std::size_t first_key = 0;     // in `keys`
  };
  std::vector<Object> open;
  std::vector<Member> members;
  std::string keys;
  std::string moved;    // an object's text while its members move
  std::string spelled;  // a number in the first spelling

  std::string_view key_of(const Member& m) const {
    return std::string_view(keys).substr(m.key_at, m.key_size);
  }

  void open_object(std::size_t begin) {
    open.push_back(Object{begin, members.size(), keys.size()});
  }

  void member(std::string_view key, std::size_t begin) {
    members.push_back(Member{keys.size(), key.size(), begin, 0});
    keys.append(key);
  }

  // Puts the innermost object's members, which end at `out`'s end, in key
  // order, the last of a key written twice kept (as the reader keeps it).
  void close_object(std::string& out) {
    const Object o = open.back();
    open.pop_back();
    const auto first = members.begin() + static_cast<std::ptrdiff_t>(o.first_member);
    const auto last = members.end();
    for (auto m = first; m != last; ++m) m->end = m + 1 != last ? (m + 1)->begin - 1 : out.size();
    bool ordered = true;
    for (auto m = first; m != last && ordered; ++m)
      ordered = m == first || key_of(*(m - 1)) < key_of(*m);
    if (!ordered) {
      const auto before = [this](const Member& a, const Member& b) {
        return key_of(a) < key_of(b);
      };
      if (last - first <= 16) {
        // Insertion sort: stable, and no buffer for the small objects
        // records are made of.
        for (auto m = first + 1; m < last; ++m) {
          for (auto k = m; k != first && before(*k, *(k - 1)); --k) std::iter_swap(k, k - 1);
        }
      } else {
        std::stable_sort(first, last, before);
      }
      moved.assign(out, o.begin, std::string::npos);
      out.resize(o.begin);
      for (auto m = first; m != last; ++m) {
        if (m + 1 != last && key_of(*m) == key_of(*(m + 1))) continue;
        if (out.size() != o.begin) out.push_back(',');
        out.append(moved, m->begin - o.begin, m->end - m->begin);
      }
    }
    members.erase(first, last);
    keys.resize(o.first_key);
  }

  // A finite number as the reader takes its spelling and the default
  // spelling writes that again.
  void append_number(std::string& out, double v, FloatSpelling spelling);
};

Writer::Writer(WriteOptions options) : options_(options) {}
Writer::Writer(WriteOptions options, std::string buffer) : options_(options), out_(std::move(buffer)) {}
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

Writer Writer::value_builder() {
  Writer w;
  w.build_ = std::make_unique<Builder>();
  return w;
}

Writer Writer::in_key_order(FloatSpelling spelling) {
  Writer w(WriteOptions{false, spelling});
  w.order_ = std::make_unique<KeyOrder>();
  return w;
}

Value Writer::value() && {
  if (!build_) panic("JSON writer: value() of a text writer");
  if (!build_->open.empty()) panic("JSON writer: value() with an open container");
  return std::move(build_->root);
}

namespace {

// The number the reader makes of a spelled number: integers without sign
// are unsigned, negative ones signed, the rest (a fraction, an exponent,
// "-0", integers out of range) floats.
Number read_spelled_number(std::string_view text) {
  const bool plain_integer = text.find_first_of(".eE") == std::string_view::npos && text != "-0";
  if (plain_integer) {
    if (text.starts_with('-')) {
      std::int64_t i = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), i);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return Number::signed_integer(i);
    } else {
      std::uint64_t u = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), u);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return Number::unsigned_integer(u);
    }
  }
  double d = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return Number::floating(d);
}

}  // namespace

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
  if (build_) {
    build_->add(Value(nullptr));
    return;
  }
  before_value();
  out_.append("null");
}

void Writer::boolean(bool v) {
  if (build_) {
    build_->add(Value(v));
    return;
  }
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

void Writer::KeyOrder::append_number(std::string& out, double v, FloatSpelling spelling) {
  if (spelling == nullptr) {
    // The default spelling reads back to the same float.
    append_json_float(out, v);
    return;
  }
  spelled.clear();
  spelling(spelled, v);
  const Number n = read_spelled_number(spelled);
  if (n.is_u64()) {
    append_decimal(out, n.u64());
  } else if (n.is_i64()) {
    append_decimal(out, n.i64());
  } else {
    append_json_float(out, n.f64());
  }
}

void Writer::u64(std::uint64_t v) {
  if (build_) {
    build_->add(Value(Number::unsigned_integer(v)));
    return;
  }
  before_value();
  append_decimal(out_, v);
}

void Writer::i64(std::int64_t v) {
  if (build_) {
    build_->add(Value(Number::signed_integer(v)));
    return;
  }
  before_value();
  append_decimal(out_, v);
}

void Writer::f64(double v) { f64(v, options_.float_spelling); }

void Writer::f64(double v, FloatSpelling spelling) {
  if (build_) {
    if (!std::isfinite(v)) {
      build_->add(Value(nullptr));
    } else if (spelling != nullptr) {
      std::string spelled;
      spelling(spelled, v);
      build_->add(Value(read_spelled_number(spelled)));
    } else {
      // The default spelling is the shortest that reads back to `v`.
      build_->add(Value(Number::floating(v)));
    }
    return;
  }
  before_value();
  if (!std::isfinite(v)) {
    out_.append("null");
  } else if (order_) {
    order_->append_number(out_, v, spelling);
  } else if (spelling != nullptr) {
    spelling(out_, v);
  } else {
    append_json_float(out_, v);
  }
}

void Writer::f32(float v) {
  if (build_) {
    if (!std::isfinite(v) || options_.float_spelling != nullptr) {
      f64(with_float_digits(v));
    } else {
      build_->add(Value(Number::floating(with_float_digits(v))));
    }
    return;
  }
  // A key-ordered text holds the double its digits read to.
  if (!std::isfinite(v) || options_.float_spelling != nullptr || order_) {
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
  if (build_) {
    build_->add(Value(v));
    return;
  }
  before_value();
  escaped(v);
}

void Writer::begin_array() {
  if (build_) {
    build_->open.push_back({Value(Value::Array{}), {}});
    return;
  }
  before_value();
  out_.push_back('[');
  has_element_.push_back('0');
}

void Writer::end_array() {
  if (build_) {
    build_->close(false);
    return;
  }
  if (has_element_.empty()) panic("JSON writer: end_array without an open array");
  close(']');
}

void Writer::begin_object() {
  if (build_) {
    build_->open.push_back({Value(Map{}), {}});
    return;
  }
  before_value();
  out_.push_back('{');
  has_element_.push_back('0');
  if (order_) order_->open_object(out_.size());
}

void Writer::key(std::string_view k) {
  if (build_) {
    if (build_->open.empty() || !build_->open.back().container.is_object()) panic("JSON writer: key outside an object");
    build_->open.back().key.assign(k);
    return;
  }
  if (has_element_.empty()) panic("JSON writer: key outside an object");
  next_item();
  if (order_) order_->member(k, out_.size());
  escaped(k);
  out_.append(options_.pretty ? ": " : ":");
  after_key_ = true;
}

void Writer::end_object() {
  if (build_) {
    build_->close(true);
    return;
  }
  if (has_element_.empty()) panic("JSON writer: end_object without an open object");
  if (order_) order_->close_object(out_);
  close('}');
}

void Writer::value(const Value& v) {
  if (build_) {
    // Floats take the writer's spelling, as in text; with the default one
    // the value goes over as it is.
    if (options_.float_spelling == nullptr) {
      build_->add(v);
      return;
    }
  }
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
