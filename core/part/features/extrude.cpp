/*
 * Describes how an extrusion is read from and written to JSON. Only `sketch` is required; the
 * other members may be absent and are then left out of the written text.
 */
#include "core/part/features/extrude.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::Extrude;
using core::part::kWhenSet;

const Record<Extrude>& Mapping<Extrude>::record() {
  // Call order sets the order of written keys, so moving a line changes the canonical text.
  static const auto r = Record<Extrude>("Extrude")
                            .field("sketch", &Extrude::sketch)
                            .field("distance", &Extrude::distance, kWhenSet)
                            .field("direction", &Extrude::direction, kWhenSet)
                            .field("through", &Extrude::through, kWhenSet)
                            .field("draftAngle", &Extrude::draft_angle, kWhenSet)
                            .field("operation", &Extrude::operation, kWhenSet)
                            .field("target", &Extrude::target, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
