#pragma once
// How part document records are written: the omission words and number
// rules that a record description gives each field, and the three outputs
// every record has (compact text, pretty text, the JSON value and its
// sorted pretty print).
//
// A record is described once for reading and writing:
//
//   template <> struct json::Mapping<Parameter> : json::RecordMapping<Parameter> {
//     static const json::Record<Parameter>& record() {
//       static const auto r = json::Record<Parameter>("Parameter")
//           .field("name", &Parameter::name)
//           .field("value", &Parameter::value)                   // Expr spells itself
//           .field("min", &Parameter::min, kWhenSet | kPlainRule)
//           .deny_unknown();
//       return r;
//     }
//   };
//
// Members are written in declaration order, each under its omission word.
// A tagged family (std::variant described by json::internally_tagged("type"))
// writes its tag first, then the variant record's members in declaration
// order; record().write_members(w, v) writes the members alone, for an
// envelope that puts members of its own before the tag.
//
// Numbers: the compact and pretty texts spell a float by the integer rule
// unless its field says kPlainRule (or the value spells itself, as Expr
// does); the sorted print of the JSON value spells its floats by the plain
// rule, which reproduces the texts' numbers: a whole number written by the
// integer rule reads back as an integer.
#include <string>
#include <utility>

#include "base/json/json.hpp"
#include "base/json/spelling.hpp"

namespace vantorel::core::part {

namespace json = base::json;

// Omission words (each also says how an absent member reads).
// always: required on reading, always written.
inline constexpr unsigned kAlways = json::kRequired;
// always written, but absent reads as the record's default ("parameters").
inline constexpr unsigned kDefaulted = json::kDefault;
// when set: a std::optional, left out when absent (never written as null).
inline constexpr unsigned kWhenSet = json::kDefault | json::kSkipIfNone;
// when not empty: a list or map, left out without elements; absent reads empty.
inline constexpr unsigned kWhenNotEmpty = json::kDefault | json::kSkipIfEmpty;
// only when true: a bool, written as true, left out when false.
inline constexpr unsigned kOnlyWhenTrue = json::kDefault | json::kSkipIfFalse;
// unless default: left out when equal (==) to the field of a value-initialised
// record ("opacity" unless 1, "rotation" unless 0, an enumeration unless its
// default value); NaN compares unequal and is written.
inline constexpr unsigned kUnlessDefault = json::kDefault | json::kSkipIfDefault;

// Number rules, or-ed with the omission word.
// integer rule: whole values of magnitude below 9e15 as digits ("10", "-3";
// -0 is "0"), others by the plain rule.
inline constexpr unsigned kIntegerRule = json::kIntegerNumbers;
// plain rule: always a fraction or an exponent ("1.0", "-0.0", "0.00001",
// "1e-6", "1e+16").
inline constexpr unsigned kPlainRule = json::kPlainNumbers;

// One double by each rule, whatever the writer's current spelling; NaN and
// infinities are null.
inline void write_number(json::Writer& w, double x) { w.f64(x, &json::append_integer_rule_float); }
inline void write_plain_number(json::Writer& w, double x) { w.f64(x, &json::append_plain_float); }

inline json::WriteOptions compact_options() { return json::WriteOptions{false, &json::append_integer_rule_float}; }
inline json::WriteOptions pretty_options() { return json::WriteOptions{true, &json::append_integer_rule_float}; }

// The compact text: no whitespace, members in declaration order.
template <class T>
std::string to_compact_text(const T& value) {
  return json::to_text(value, compact_options());
}

// Appends the compact text to `out`.
template <class T>
void append_compact_text(std::string& out, const T& value) {
  json::Writer w(compact_options(), std::move(out));
  json::Mapping<T>::write(w, value);
  out = std::move(w).text();
}

// The pretty text: the compact text's members and order, indented.
template <class T>
std::string to_pretty_text(const T& value) {
  return json::to_text(value, pretty_options());
}

// The JSON value: the same members and numbers, members in key order, as
// reading the compact text gives them. The record is written once into the
// tree: its numbers are spelled as the compact text spells them and read as
// the reader reads that spelling, so no text is written and parsed again.
template <class T>
json::Value to_json_value(const T& value) {
  json::Writer w = json::Writer::value_builder();
  w.set_float_spelling(compact_options().float_spelling);
  json::Mapping<T>::write(w, value);
  return std::move(w).value();
}

// A JSON value printed pretty, floats by the plain rule.
inline std::string sorted_pretty_text(const json::Value& value) {
  return json::to_text(value, json::WriteOptions{true, &json::append_plain_float});
}

template <class T>
std::string to_sorted_pretty_text(const T& value) {
  return sorted_pretty_text(to_json_value(value));
}

}  // namespace vantorel::core::part
