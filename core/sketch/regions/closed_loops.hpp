#pragma once
// The closed loops that single entities form by themselves: a circle, an
// ellipse, a closed spline, a slot, an arc slot, and one loop per glyph
// contour of a text. Each loop is a list of curves that join end to start.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/entities.hpp"
#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::sketch {

using CurveLoop = std::vector<Curve2d>;

base::Result<std::vector<CurveLoop>, std::string> entity_closed_loops(
    const part::SketchEntity& entity);

}  // namespace vantorel::core::sketch
