/*
 * Gives the JSON layer the key table of a sketch: the plane is required, while an empty list is
 * left out of the text.
 */
#include "core/part/sketch/sketch.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

const Record<core::part::Sketch>& Mapping<core::part::Sketch>::record() {
  using S = core::part::Sketch;
  // This order is also the array form: plane, profiles, entities, constraints, dimensions.
  static const auto r = Record<S>("Sketch")
                            .field("plane", &S::plane, core::part::kAlways)
                            .field("profiles", &S::profiles, core::part::kWhenNotEmpty)
                            .field("entities", &S::entities, core::part::kWhenNotEmpty)
                            .field("constraints", &S::constraints, core::part::kWhenNotEmpty)
                            .field("dimensions", &S::dimensions, core::part::kWhenNotEmpty)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
