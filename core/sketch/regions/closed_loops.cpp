/*
 * Turns a single sketch entity into the loops it closes by itself, choosing the conversion by the
 * kind of entity stored. An entity that closes nothing gives an empty list, which is a success;
 * only a failed conversion gives an error.
 */
#include "core/sketch/regions/closed_loops.hpp"

#include "base/panic.hpp"
#include "core/sketch/curves/entity_curves.hpp"
#include "core/sketch/text/text_outlines.hpp"

namespace vantorel::core::sketch {

namespace {

using base::Err;
using LoopsResult = base::Result<std::vector<CurveLoop>, std::string>;

LoopsResult single_curve_loop(const part::SketchEntity& entity) {
  auto curve = sketch_entity_curve(entity);
  if (!curve) return Err(std::move(curve).error());
  // Callers pass only circles, ellipses and closed splines, so a missing curve is treated as a
  // broken program rather than bad input.
  if (!curve->has_value()) base::panic("curve entity");
  return std::vector<CurveLoop>{CurveLoop{std::move(**curve)}};
}

}  // namespace

LoopsResult entity_closed_loops(const part::SketchEntity& entity) {
  if (std::holds_alternative<part::CircleEntity>(entity) ||
      std::holds_alternative<part::EllipseEntity>(entity)) {
    return single_curve_loop(entity);
  }
  if (const auto* s = std::get_if<part::SplineEntity>(&entity)) {
    // An open spline is valid input that simply has no loop.
    if (!s->closed) return std::vector<CurveLoop>{};
    return single_curve_loop(entity);
  }
  if (std::holds_alternative<part::SlotEntity>(entity) ||
      std::holds_alternative<part::ArcSlotEntity>(entity)) {
    auto outline = slot_outline_curves(entity);
    if (!outline) return Err(std::move(outline).error());
    return std::vector<CurveLoop>{std::move(*outline)};
  }
  if (const auto* t = std::get_if<part::TextEntity>(&entity)) {
    auto outlines = text_entity_outlines(*t);
    if (!outlines) return Err("text '" + t->id + "': " + outlines.error());
    std::vector<CurveLoop> loops;
    loops.reserve(outlines->curves.size());
    // Each outline curve becomes a loop of its own with one member.
    for (Curve2d& c : outlines->curves) loops.push_back(CurveLoop{std::move(c)});
    return loops;
  }
  return std::vector<CurveLoop>{};
}

}  // namespace vantorel::core::sketch
