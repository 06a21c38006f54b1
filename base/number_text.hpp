#pragma once
// The three number-text styles that every message, record and trace uses.
//   plain: shortest round-trip digits, never an exponent, no ".0" on whole
//          values: 5, -2.5, 0.000001, 100000000000000000000, NaN, inf, -inf.
//   debug: shortest round-trip, always a fraction, exponent form below 1e-4
//          and from 1e16 in magnitude: 1.0, 0.5, 1e-5, 2.5e-5, 1e16.
//   fixed: a fixed number of decimals, NaN/inf spelled as above.
//   scientific: one digit, a fixed number of decimals, "e" and the exponent
//          without '+' or leading zeros: 2.5e-5, 1.0e-4, 1.5e2, 0.0e0.
#include <string>

namespace vantorel::base {

std::string plain_number(double value);
std::string debug_number(double value);
std::string fixed_number(double value, int decimals);
std::string scientific_number(double value, int decimals);

}  // namespace vantorel::base
