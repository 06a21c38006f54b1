/*
 * Describes to the JSON layer how a revolve body is read and written, as one record of its keys in
 * writing order.
 */
#include "core/part/features/revolve.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::kWhenSet;
using core::part::Revolve;

const Record<Revolve>& Mapping<Revolve>::record() {
  // Built once, on the first call. An empty optional is left out of the text, not written as null.
  static const auto r = Record<Revolve>("Revolve")
                            .field("sketch", &Revolve::sketch)
                            .field("axis", &Revolve::axis)
                            .field("angle", &Revolve::angle, kWhenSet)
                            .field("operation", &Revolve::operation, kWhenSet)
                            .field("target", &Revolve::target, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
