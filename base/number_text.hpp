#pragma once
// The number-text styles that every message, record and trace uses.
//   plain: shortest round-trip digits, never an exponent, no ".0" on whole
//          values: 5, -2.5, 0.000001, 100000000000000000000, NaN, inf, -inf.
//   debug: shortest round-trip, always a fraction, exponent form below 1e-4
//          and from 1e16 in magnitude: 1.0, 0.5, 1e-5, 2.5e-5, 1e16.
//   fixed: a fixed number of decimals, NaN/inf spelled as above.
//   scientific: one digit, a fixed number of decimals, "e" and the exponent
//          without '+' or leading zeros: 2.5e-5, 1.0e-4, 1.5e2, 0.0e0.
//   exponent: shortest round-trip digits, always in exponent form, no ".0"
//          on a single digit: 2e-3, 4e-4, 1.7320508075688772e-3, 1e2, 0e0.
// When the value lies exactly halfway between the two shortest digit
// strings, plain and debug round the last digit up in magnitude
// (1 + 2^-17 is 1.0000076293945313); the float forms use the shortest
// digits of the float itself (0.1f is 0.1).
#include <concepts>
#include <string>

namespace vantorel::base {

std::string plain_number(double value);
std::string debug_number(double value);
std::string fixed_number(double value, int decimals);
std::string scientific_number(double value, int decimals);
std::string exponent_number(double value);

std::string plain_number_single(float value);
std::string debug_number_single(float value);

// Templates, so that integer arguments keep choosing the double forms.
template <std::same_as<float> F>
std::string plain_number(F value) {
  return plain_number_single(value);
}
template <std::same_as<float> F>
std::string debug_number(F value) {
  return debug_number_single(value);
}

// The building blocks of the shortest styles, for writers with their own
// layout rules (the JSON writer). Only for finite values.
enum class DigitTies {
  kUpInMagnitude,  // plain and debug
  kToEven,         // std::to_chars
};

// |value| = d0.d1d2... x 10^exponent, with the fewest digits that read back
// to the same value (as a double, or as a float for the float overload).
struct ShortestDigits {
  bool negative = false;
  std::string digits;  // no leading zeros except for the value 0 ("0")
  int exponent = 0;    // decimal exponent of digits[0]
};

ShortestDigits shortest_digits(double value, DigitTies ties);
ShortestDigits shortest_digits(float value, DigitTies ties);

// The digits without exponent; whole values get no fraction: "-2.5", "100".
std::string positional_text(const ShortestDigits& d);
// d0[.d1d2...]e<E>, the exponent without '+' or leading zeros: "1.5e-7".
std::string exponential_text(const ShortestDigits& d);

}  // namespace vantorel::base
