#pragma once
// A sketch's parametric profiles (rectangle, circle, regular polygon, slot,
// path) as closed loops: a full circle, or a chain of lines and three-point
// arcs from a start back to it. Rectangles, polygons and slots run
// counter-clockwise; a path keeps the direction it was drawn in.
#include <cstddef>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "core/part/sketch/profiles.hpp"
#include "core/sketch/regions/sketch_regions.hpp"

namespace vantorel::core::sketch {

// The value of one profile number (a literal or a parameter expression);
// its refusal is the evaluator's sentence.
using ProfileValueFn = std::function<base::Result<double, std::string>(const part::Expr&)>;

// Refusals read "profile <index>: <message>"; an evaluation error reads as
// the field's name, ": " and the evaluator's message ("center[1]: ...").
base::Result<RegionLoop, std::string> profile_curves(const part::Profile& profile, std::size_t index,
                                                     const ProfileValueFn& value_of);

}  // namespace vantorel::core::sketch
