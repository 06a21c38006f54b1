#pragma once
// Number and string spellings shared by the writer and the refusal texts.
#include <string>
#include <string_view>

namespace vantorel::base::json {

// Appends a finite double in the default JSON spelling: shortest round-trip
// digits (ties to even), ".0" on whole values, positional for magnitudes
// from 1e-5 up to below 1e16, otherwise d[.ddd]e<exp> ("1e16", "1.5e-7").
void append_json_float(std::string& out, double value);

// Appends a finite float in the default JSON spelling of a float: the
// float's own shortest digits ("0.1", not its double's 0.10000000149011612),
// ".0" on whole values, positional for magnitudes from 1e-6 up to below
// 1e13, otherwise d[.ddd]e<exp> ("1e15", "3.4028235e38").
void append_json_float_single(std::string& out, float value);

// The double that a float's shortest digits read to: a spelling of doubles
// writes it with the float's digits.
double with_float_digits(float value);

// The plain rule: the default spelling with a signed exponent ("1e+16",
// "1.5e-7"); whole values keep ".0", zero is "0.0" or "-0.0"; NaN and
// infinities "null".
void append_plain_float(std::string& out, double value);

// The integer rule: a whole value of magnitude below 9e15 as decimal
// digits ("5", "-3"; negative zero "0"), every other value by the plain
// rule ("2.5", "9000000000000000.0", "1e+16").
void append_integer_rule_float(std::string& out, double value);

// Appends `text` quoted and escaped the way refusals show a found string:
// \" \\ \t \r \n \0, other control and invisible characters as \u{hex}.
void append_quoted_for_message(std::string& out, std::string_view text);

}  // namespace vantorel::base::json
