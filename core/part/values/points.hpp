#pragma once
// Points and vectors of feature records: exactly two ([u, v] in a sketch
// plane) or three ([x, y, z] in part space) Expr values.
//
// Not an array: "invalid type: <found>, expected an array of length 3";
// fewer elements: "invalid length <k>, expected an array of length 3"; more:
// "invalid length <m>, expected fewer elements in array" when read from a
// JSON value, "invalid length <m>, expected 3 elements in sequence" below a
// feature's tag (the source decides). Written as an array, each coordinate
// by the Expr rule.
#include <array>

#include "core/part/values/expr.hpp"

namespace vantorel::core::part {

using ExprPoint2 = std::array<Expr, 2>;
using ExprPoint3 = std::array<Expr, 3>;

}  // namespace vantorel::core::part
