#pragma once
// How a drawing record is read in its two entries and written: from a parsed
// JSON value (edit payloads; an object holds each key once, the last one
// given), from file text (a key given twice refused, reasons with line and
// column), and back to the JSON value that update patches address.
#include <string>
#include <string_view>
#include <utility>

#include "base/json/json.hpp"
#include "base/result.hpp"

namespace vantorel::core::drawing {

namespace json = base::json;

// Omission words of the record descriptions (each also says how an absent
// member reads).
// always: written always; absent reads as the record's default.
inline constexpr unsigned kAlways = json::kDefault;
// required: refused when absent, written always.
inline constexpr unsigned kRequired = json::kRequired;
// when set: an optional member, left out when absent, never written null.
inline constexpr unsigned kWhenSet = json::kDefault | json::kSkipIfNone;
// when not empty: a list left out without elements; absent reads empty.
inline constexpr unsigned kWhenNotEmpty = json::kDefault | json::kSkipIfEmpty;
// only when true: a flag left out when false; absent reads false.
inline constexpr unsigned kOnlyWhenTrue = json::kDefault | json::kSkipIfFalse;

// The record a JSON value holds, or "invalid <what>: <reason>".
template <class T>
base::Result<T, std::string> read_record_value(const json::Value& value, std::string_view what) {
  auto r = json::from_value<T>(value);
  if (!r) return base::Err("invalid " + std::string(what) + ": " + r.error().text());
  return std::move(r).value();
}

// The record a text holds, or the reader's refusal with its position.
template <class T>
base::Result<T, json::Error> read_record_text(std::string_view text) {
  return json::from_text<T>(text);
}

}  // namespace vantorel::core::drawing
