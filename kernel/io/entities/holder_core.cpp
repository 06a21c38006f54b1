/*
 * Turns single STEP parameters into plain values, or into a ReadError with an exact wording. A
 * reader tests the parameter's kind and builds any refusal through the messages functions, which
 * name the kind found by way of describe. Enumerations and references share one path: both become
 * a camel case name that is matched against the accepted ones. Apart from that, a per-thread byte
 * count is installed and put back by SlotAllowanceScope and drawn down by take_slot_bytes.
 */
#include "kernel/io/entities/holder_core.hpp"

#include <cstdio>
#include <limits>

#include "base/number_text.hpp"

namespace vantorel::kernel::io::entities {

namespace {

// These tests use plain ASCII ranges, so the locale has no say and a byte of a multi-byte UTF-8
// character is neither letter nor digit.
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
char to_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// A string in double quotes with its special characters escaped.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters without the cast; with it they are copied unescaped.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out += '"';
  return out;
}

// A real as its shortest round-trip digits, ".0" added to a whole value.
std::string real_text(double v) {
  std::string s = base::plain_number(v);
  // Digits and a minus sign alone mean a whole value: "2" becomes "2.0", while "-0.00000015" has a
  // point and stays.
  if (s.find_first_not_of("-0123456789") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

namespace messages {

// References and enumerations both read as "enum", and both kinds of absent value as "Option
// value"; the message tests compare these words exactly.
std::string describe(const StepParameter& p) {
  switch (p.kind) {
    case ParameterKind::Typed: return "map";
    case ParameterKind::Integer: return "integer `" + std::to_string(p.value.integer) + "`";
    case ParameterKind::Real: return "floating point `" + real_text(p.value.real) + "`";
    case ParameterKind::String: return "string " + quoted(p.text());
    case ParameterKind::Enumeration: return "enum";
    case ParameterKind::List: return "sequence";
    case ParameterKind::Reference: return "enum";
    case ParameterKind::NotProvided:
    case ParameterKind::Omitted: return "Option value";
  }
  return "map";
}

std::string wrong_value(std::string_view keyword, std::string_view expected) {
  std::string out = "invalid value: ";
  out += keyword;
  out += ", expected ";
  out += expected;
  return out;
}

std::string wrong_kind(std::string_view description, std::string_view expected) {
  std::string out = "invalid type: ";
  out += description;
  out += ", expected ";
  out += expected;
  return out;
}

std::string wrong_kind(const StepParameter& found, std::string_view expected) {
  return wrong_kind(describe(found), expected);
}

std::string wrong_count(std::size_t count, std::string_view expected) {
  std::string out = "invalid length " + std::to_string(count) + ", expected ";
  out += expected;
  return out;
}

// Two names are joined by "or"; three give "one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view text, std::span<const std::string_view> names) {
  std::string out = "unknown variant `";
  out += text;
  out += "`, expected ";
  auto tick = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (names.size() == 1) {
    out += tick(names[0]);
  } else if (names.size() == 2) {
    out += tick(names[0]) + " or " + tick(names[1]);
  } else {
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      out += tick(names[i]);
    }
  }
  return out;
}

std::string unknown_logical(std::string_view text) {
  std::string out = "unknown field `";
  out += text;
  out += "`, expected one of `T`, `True`, `F`, `False`, `U`, `Unknown`";
  return out;
}

}  // namespace messages

// A separator, a digit or a capital after a lower case letter starts a new word. CURVE_3D: C opens
// a word, URVE is lowered, the underscore is dropped, 3 is copied and D opens the next word,
// giving Curve3D. In abCd the capital follows a lower case b, giving AbCd.
std::string enumeration_to_camel(std::string_view text) {
  auto alnum = [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); };
  std::size_t b = 0, e = text.size();
  while (b < e && !alnum(text[b])) ++b;
  while (e > b && !alnum(text[e - 1])) --e;
  std::string out;
  out.reserve(e - b);
  bool word_start = true;
  bool last_lower_was_lower = false;  // the last letter copied in lower case was lower case
  for (std::size_t i = b; i < e; ++i) {
    const char c = text[i];
    if (is_ascii_digit(c)) {
      out.push_back(c);
      // The letter after a digit is a capital even without a separator, so CURVE3D also gives
      // Curve3D.
      word_start = true;
    } else if (!is_ascii_letter(c)) {
      word_start = true;
    } else if (word_start || (is_ascii_upper(c) && last_lower_was_lower)) {
      out.push_back(to_upper(c));
      word_start = false;
      last_lower_was_lower = false;
    } else {
      out.push_back(to_lower(c));
      last_lower_was_lower = is_ascii_lower(c);
    }
  }
  return out;
}

std::string_view reference_form_name(InstanceRefKind kind) {
  switch (kind) {
    case InstanceRefKind::EntityInstance: return "Entity";
    case InstanceRefKind::ValueInstance: return "Value";
    case InstanceRefKind::ConstantEntity: return "ConstantEntity";
    case InstanceRefKind::ConstantValue: return "ConstantValue";
  }
  return "Entity";
}

ReadResult<std::string> read_label(const StepParameter& p) {
  if (p.kind != ParameterKind::String) {
    return base::Err(ReadError{messages::wrong_kind(p, "a string")});
  }
  return std::string(p.text());
}

ReadResult<Label> read_record_label(const StepParameter& p) {
  if (p.kind != ParameterKind::String) {
    return base::Err(ReadError{messages::wrong_kind(p, "a string")});
  }
  return Label(p.text());
}

ReadResult<std::optional<std::string>> read_optional_label(const StepParameter& p) {
  // Both absent forms give an empty optional; an empty string is still a present label.
  if (p.kind == ParameterKind::NotProvided || p.kind == ParameterKind::Omitted) {
    return std::optional<std::string>();
  }
  auto label = read_label(p);
  if (!label) return base::Err(std::move(label).error());
  return std::optional<std::string>(std::move(label).value());
}

// The text is compared as it stands, so `t` is refused here although read_logical, which goes
// through camel case, takes it.
ReadResult<bool> read_boolean(const StepParameter& p) {
  if (p.kind == ParameterKind::Enumeration) {
    if (p.text() == "T" || p.text() == "TRUE") return true;
    if (p.text() == "F" || p.text() == "FALSE") return false;
  }
  return base::Err(ReadError{messages::wrong_kind(p, "a boolean")});
}

ReadResult<double> read_real(const StepParameter& p) {
  if (p.kind == ParameterKind::Real) return p.value.real;
  // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
  if (p.kind == ParameterKind::Integer) return static_cast<double>(p.value.integer);
  return base::Err(ReadError{messages::wrong_kind(p, kRealType)});
}

ReadResult<CoordinateList> read_coordinates(const StepParameter& p) {
  if (p.kind != ParameterKind::List) {
    return base::Err(ReadError{messages::wrong_kind(p, "a sequence")});
  }
  CoordinateList out = CoordinateList::of_size(p.count);
  // data() picks the in-place array or the block by size, so the pointer is taken after the list
  // has its final size; the loop then relies on p.list() yielding p.count items.
  double* at = out.data();
  for (const StepParameter& item : p.list()) {
    auto value = read_real(item);
    if (!value) return base::Err(std::move(value).error());
    *at++ = *value;
  }
  return out;
}

ReadResult<std::int64_t> read_integer(const StepParameter& p) {
  // A real is refused even when it is whole, such as 2.0.
  if (p.kind == ParameterKind::Integer) return p.value.integer;
  return base::Err(ReadError{messages::wrong_kind(p, kIntegerType)});
}

ReadResult<Logical> read_logical(const StepParameter& p) {
  std::string text;
  if (p.kind == ParameterKind::Enumeration) {
    text = enumeration_to_camel(p.text());
  } else if (p.kind == ParameterKind::Reference) {
    // No reference form name is a logical name, so `#3` ends as unknown field `Entity`, not as a
    // wrong kind.
    text = reference_form_name(p.ref_kind);
  } else {
    return base::Err(ReadError{messages::wrong_kind(p, "enum Logical")});
  }
  if (text == "T" || text == "True") return Logical::True;
  if (text == "F" || text == "False") return Logical::False;
  if (text == "U" || text == "Unknown") return Logical::Unknown;
  return base::Err(ReadError{messages::unknown_logical(text)});
}

// The result is a position in `names`, which read_enumeration casts to the enum, so the names must
// stand in the order of the enum's values. `expected` serves the wrong-kind message alone.
ReadResult<std::size_t> read_enumeration_index(const StepParameter& p, std::string_view expected,
                                              std::span<const std::string_view> names) {
  std::string text;
  if (p.kind == ParameterKind::Enumeration) {
    text = enumeration_to_camel(p.text());
  } else if (p.kind == ParameterKind::Reference) {
    text = reference_form_name(p.ref_kind);
  } else {
    return base::Err(ReadError{messages::wrong_kind(p, expected)});
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  return base::Err(ReadError{messages::unknown_variant(text, names)});
}

namespace {
// The slot bytes the running load still allows (none installed: no count).
thread_local std::optional<std::size_t> slot_bytes_left;
}  // namespace

// The previous allowance is saved before it is replaced, so scopes may nest on a thread.
SlotAllowanceScope::SlotAllowanceScope(std::size_t file_bytes) : saved_(slot_bytes_left) {
  const std::size_t most = std::numeric_limits<std::size_t>::max();
  // The bound is tested by division because the product could wrap; a file too large for it gets
  // the maximum. A file of 1000 bytes gets 4000 + 4194304 = 4198304 bytes, room for 131197 slots
  // of 32 bytes.
  slot_bytes_left = file_bytes > (most - kSlotSlack) / kSlotBytesPerFileByte
                        ? most
                        : file_bytes * kSlotBytesPerFileByte + kSlotSlack;
}
// The count is thread-local, so a scope must end on the thread that began it, inner scopes first.
SlotAllowanceScope::~SlotAllowanceScope() { slot_bytes_left = saved_; }

bool take_slot_bytes(std::size_t bytes) {
  if (!slot_bytes_left) return true;
  // Testing before subtracting keeps the unsigned count from wrapping; a request for exactly the
  // rest succeeds and leaves 0.
  if (bytes > *slot_bytes_left) return false;
  *slot_bytes_left -= bytes;
  return true;
}

}  // namespace vantorel::kernel::io::entities
