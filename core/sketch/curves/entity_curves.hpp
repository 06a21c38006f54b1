#pragma once
// Sketch entities as curves, read as stored (after solving). An entity is
// one curve (line, arc, circle, spline, ellipse, elliptical arc, conic), or
// none (point, slot, arc slot, text: slots have an outline loop instead).
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/entities.hpp"
#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::sketch {

base::Result<std::optional<Curve2d>, std::string> sketch_entity_curve(
    const part::SketchEntity& entity);

// The counter-clockwise outline of a slot or arc slot, as one loop.
base::Result<std::vector<Curve2d>, std::string> slot_outline_curves(
    const part::SketchEntity& entity);

// The diagonal of the box around every entity's defining points (finite
// coordinates only); 0 when there is none.
double curves_bounding_box(const std::vector<part::SketchEntity>& entities);

}  // namespace vantorel::core::sketch
