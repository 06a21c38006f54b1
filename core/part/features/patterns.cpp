/*
 * Maps linear patterns, circular patterns and mirrors between JSON and their structs through one
 * shared record per type, built on first use. Counts, spacings and angles pass through as
 * expressions and are not evaluated, so a count of zero or an unknown name is not detected at this
 * point.
 */
#include "core/part/features/patterns.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::CircularPattern;
using core::part::kWhenSet;
using core::part::LinearPattern;
using core::part::Mirror;

const Record<LinearPattern>& Mapping<LinearPattern>::record() {
  static const auto r = Record<LinearPattern>("LinearPattern")
                            .field("features", &LinearPattern::features)
                            .field("direction", &LinearPattern::direction)
                            .field("count", &LinearPattern::count)
                            .field("spacing", &LinearPattern::spacing)
                            .deny_unknown();
  return r;
}

const Record<CircularPattern>& Mapping<CircularPattern>::record() {
  // Angle is the only optional member among the three records. It is left out of the text when
  // unset, so the full-turn default is never written as a number.
  static const auto r = Record<CircularPattern>("CircularPattern")
                            .field("features", &CircularPattern::features)
                            .field("axis", &CircularPattern::axis)
                            .field("count", &CircularPattern::count)
                            .field("angle", &CircularPattern::angle, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<Mirror>& Mapping<Mirror>::record() {
  static const auto r = Record<Mirror>("Mirror")
                            .field("features", &Mirror::features)
                            .field("plane", &Mirror::plane)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
