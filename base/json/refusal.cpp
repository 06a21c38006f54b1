/*
 * Words the refusals met while reading and throws them. The refuse functions build a sentence and
 * end in refuse(), which throws, so none of them returns to its caller. Unexpected::text() gives
 * the "found" half of a type or value refusal; the caller, or a visitor's expecting(), gives the
 * "expected" half. The Visitor defaults at the end refuse whatever they are handed, so a visitor
 * accepts just the kinds whose methods it overrides.
 */
#include <cmath>

#include "base/json/deserializer.hpp"
#include "base/json/spelling.hpp"
#include "base/number_text.hpp"

namespace vantorel::base::json {

std::string Error::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Reads only the field that belongs to the kind: b, u, i, f or s.
std::string Unexpected::text() const {
  switch (kind) {
    case Kind::kBool: return b ? "boolean `true`" : "boolean `false`";
    case Kind::kUnsigned: return "integer `" + std::to_string(u) + "`";
    case Kind::kSigned: return "integer `" + std::to_string(i) + "`";
    case Kind::kFloat: {
      // A found float is a whole number written with ".0" and never takes
      // an exponent: 1e19 is `10000000000000000000.0`.
      std::string out = "floating point `" + plain_number(f);
      // 5.0 arrives here as "5" and becomes "5.0", while "2.5" already has its point. Infinities
      // and NaN are left without a suffix.
      if (std::isfinite(f) && out.find('.') == std::string::npos) out += ".0";
      out += "`";
      return out;
    }
    case Kind::kStr: {
      std::string out = "string ";
      // Found text is escaped, so a quote or line break in it cannot be taken for the end of the
      // quoted part.
      append_quoted_for_message(out, s);
      return out;
    }
    case Kind::kUnit: return "null";
    case Kind::kOption: return "Option value";
    case Kind::kSeq: return "sequence";
    case Kind::kMap: return "map";
    case Kind::kEnum: return "enum";
    case Kind::kUnitVariant: return "unit variant";
    case Kind::kNewtypeVariant: return "newtype variant";
    case Kind::kTupleVariant: return "tuple variant";
    case Kind::kStructVariant: return "struct variant";
  }
  // Reached only if kind holds none of the listed enumerators. The switch has no default.
  return "";
}

// The position starts as 0, 0, since the code that refuses knows only what it found and not where;
// text() then leaves it out.
void refuse(std::string message) { throw Refusal{Error{std::move(message), 0, 0}}; }

void refuse_invalid_type(const Unexpected& found, std::string_view expected) {
  refuse("invalid type: " + found.text() + ", expected " + std::string(expected));
}

void refuse_invalid_value(const Unexpected& found, std::string_view expected) {
  refuse("invalid value: " + found.text() + ", expected " + std::string(expected));
}

// The length is that of the whole input, not the part read: NodeSeqAccess::end() passes the
// array's size, giving "invalid length 3, expected fewer elements in array".
void refuse_invalid_length(std::size_t length, std::string_view expected) {
  refuse("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

void refuse_missing_field(std::string_view field) {
  refuse("missing field `" + std::string(field) + "`");
}

void refuse_duplicate_field(std::string_view field) {
  refuse("duplicate field `" + std::string(field) + "`");
}

// Needs at least one name, as an empty list would give a bare "one of "; the callers below handle
// that case first. Two names read "`a` or `b`", three read "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names) {
  if (names.size() == 1) return "`" + std::string(names[0]) + "`";
  if (names.size() == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`";
    out += names[i];
    out += "`";
  }
  return out;
}

// Only a count of 1 takes the singular; 0 gives "0 elements".
std::string with_elements(std::string_view what, std::size_t count) {
  return std::string(what) + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

void refuse_unknown_field(std::string_view field, std::span<const std::string_view> expected) {
  // No else is needed, because refuse() throws and the line after it runs only for a non-empty
  // list.
  if (expected.empty()) refuse("unknown field `" + std::string(field) + "`, there are no fields");
  refuse("unknown field `" + std::string(field) + "`, expected " + one_of(expected));
}

void refuse_unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
  if (expected.empty()) refuse("unknown variant `" + std::string(variant) + "`, there are no variants");
  refuse("unknown variant `" + std::string(variant) + "`, expected " + one_of(expected));
}

// expecting() is asked on the visitor itself, so one default body yields a message fitting each
// derived visitor.
void Visitor::refuse_found(const Unexpected& found) const { refuse_invalid_type(found, expecting()); }

void Visitor::visit_bool(bool v) { refuse_found(Unexpected::boolean(v)); }
void Visitor::visit_u64(std::uint64_t v) { refuse_found(Unexpected::unsigned_integer(v)); }
void Visitor::visit_i64(std::int64_t v) { refuse_found(Unexpected::signed_integer(v)); }
void Visitor::visit_f64(double v) { refuse_found(Unexpected::floating(v)); }
void Visitor::visit_str(std::string_view v) { refuse_found(Unexpected::string(v)); }
void Visitor::visit_unit() { refuse_found(Unexpected::of(Unexpected::Kind::kUnit)); }
// None and some are both reported as "Option value"; the inner value of a some is not looked at.
void Visitor::visit_none() { refuse_found(Unexpected::of(Unexpected::Kind::kOption)); }
void Visitor::visit_some(Deserializer&) { refuse_found(Unexpected::of(Unexpected::Kind::kOption)); }
void Visitor::visit_seq(SeqAccess&) { refuse_found(Unexpected::of(Unexpected::Kind::kSeq)); }
void Visitor::visit_map(MapAccess&) { refuse_found(Unexpected::of(Unexpected::Kind::kMap)); }
void Visitor::visit_enum(EnumAccess&) { refuse_found(Unexpected::of(Unexpected::Kind::kEnum)); }

}  // namespace vantorel::base::json
