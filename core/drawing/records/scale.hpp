#pragma once
// Scale values: sheet millimetres per model millimetre, shared by views,
// sheet records and the drawing-wide settings. Read from a JSON number, or a
// string holding one number or two numbers around a colon ("1:2" is 0.5);
// accepted when greater than 0 and at most kMaxScale. Always written as a
// JSON number.
#include <string>
#include <string_view>

#include "base/json/mapping.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"

namespace vantorel::core::drawing {

// The largest accepted scale: a 1000:1 enlargement already turns a 0.3 mm
// feature into an A0 sheet's width; beyond that a value is a typing slip.
inline constexpr double kMaxScale = 1000.0;

// A scale as a record member holds it: one accepted value.
struct Scale {
  double value = 1.0;
  friend bool operator==(const Scale&, const Scale&) = default;
};

// The scale a non-null JSON value gives, or one of the sentences
// "bad scale '<text>'", "scale must be a number or a string like "1:2"",
// "scale must be positive (got <value>)".
base::Result<double, std::string> parse_scale(const base::json::Value& value);

// The same rule for a scale given as text.
base::Result<double, std::string> parse_scale_text(std::string_view text);
// The range check of a scale given as a number.
base::Result<double, std::string> check_scale(double value);

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

template <>
struct Mapping<core::drawing::Scale> {
  static void read(Deserializer& d, core::drawing::Scale& out);
  static void write(Writer& w, const core::drawing::Scale& v) { w.f64(v.value); }
};

}  // namespace vantorel::base::json
