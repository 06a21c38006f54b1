#pragma once
// Expr, the value of every numeric field a user may drive from parameters:
// a number, or an expression text kept exactly as written (evaluated later,
// never while reading). Parameter, a named value of a document.
//
// Reading: any JSON number is the number (integers to the nearest double),
// any string the text (even "10" or ""); everything else is refused with
// "data did not match any variant of untagged enum Expr". Writing: the
// number by the integer rule ("10", "2.5", "1e+16"), the text as a string.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/part/values/writing.hpp"

namespace vantorel::core::part {

struct Expr {
  std::variant<double, std::string> value;

  Expr() = default;
  Expr(double number) : value(number) {}  // NOLINT: implicit on purpose
  // Integers too (Expr(0) would otherwise be ambiguous with the text form).
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Expr(I number) : value(static_cast<double>(number)) {}  // NOLINT
  Expr(std::string text) : value(std::move(text)) {}  // NOLINT
  Expr(const char* text) : value(std::string(text)) {}  // NOLINT

  bool is_number() const { return value.index() == 0; }
  bool is_text() const { return value.index() == 1; }
  // The held alternative; asking for the other one is a broken invariant.
  double number() const { return std::get<double>(value); }
  const std::string& text() const { return std::get<std::string>(value); }

  // A number never equals a text ("10" is not 10); numbers compare as
  // doubles (0 == -0, NaN unequal to itself).
  // A text as a string; a number as an integer when it is integral and
  // below 9e15 in magnitude, else a float; NaN and infinities as null.
  base::json::Value to_value() const;

  bool operator==(const Expr&) const = default;
};

// Writes an Expr: the number by the integer rule, the text as a string.
void write_expr(json::Writer& w, const Expr& e);

struct Parameter {
  std::string name;
  Expr value;
  std::optional<std::string> unit;
  std::optional<double> min;
  std::optional<double> max;
  std::optional<std::string> description;

  bool operator==(const Parameter&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::Expr> {
  static void read(Deserializer& d, core::part::Expr& out);
  static void write(Writer& w, const core::part::Expr& e) { core::part::write_expr(w, e); }
  static void visit_fields(FieldVisitor& v, const core::part::Expr& e) {
    if (e.is_number()) {
      v.number(e.number());
    } else {
      v.expression(e.text());
    }
  }
};

template <>
struct Mapping<core::part::Parameter> : RecordMapping<core::part::Parameter> {
  static const Record<core::part::Parameter>& record();
};

}  // namespace vantorel::base::json
