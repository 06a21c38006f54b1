/*
 * Describes to the JSON layer how plane and axis references are read and written. Each record()
 * builds its description once, on the first call, and returns that same static object from then
 * on.
 */
#include "core/part/values/plane_ref.hpp"

namespace vantorel::base::json {

const Record<core::part::PlaneRef>& Mapping<core::part::PlaneRef>::record() {
  using core::part::kWhenSet;
  using P = core::part::PlaneRef;
  // The order of these calls is the order of written members and of array input: ["XY"] sets
  // `base`.
  static const auto r = Record<P>("Plane")
                            .field("base", &P::base, kWhenSet)
                            .field("face", &P::face, kWhenSet)
                            .field("body", &P::body, kWhenSet)
                            .field("origin", &P::origin, kWhenSet)
                            .field("normal", &P::normal, kWhenSet)
                            .field("xDir", &P::x_dir, kWhenSet)
                            .field("ref", &P::ref, kWhenSet)
                            .field("offset", &P::offset, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<core::part::Axis2>& Mapping<core::part::Axis2>::record() {
  using A = core::part::Axis2;
  // Without an omission word both members are required, so {} is refused for its missing `origin`.
  static const auto r =
      Record<A>("Axis2").field("origin", &A::origin).field("direction", &A::direction).deny_unknown();
  return r;
}

const Record<core::part::Axis3>& Mapping<core::part::Axis3>::record() {
  using A = core::part::Axis3;
  static const auto r =
      Record<A>("Axis3").field("origin", &A::origin).field("direction", &A::direction).deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
