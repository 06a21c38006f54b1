/*
 * Describes to the JSON layer how a mate reference and its point are read and written, and counts
 * the geometry members a reference carries.
 */
#include "core/assembly/records/mate_ref.hpp"

namespace vantorel::core::assembly {

// Neither component nor body counts, so a reference with only those two gives 0. Presence alone
// matters: an empty face selector still adds 1.
int geometry_keys(const MateRef& ref) {
  return int{ref.face.has_value()} + int{ref.edge.has_value()} + int{ref.vertex.has_value()} +
         int{ref.point.has_value()} + int{ref.axis.has_value()} + int{ref.plane.has_value()};
}

}  // namespace vantorel::core::assembly

namespace vantorel::base::json {

using core::assembly::kMandatory;
using core::assembly::kWhenSet;
using core::assembly::MateRef;
using core::assembly::RefPoint;

// The coordinates are tried first, so a three-element array never reads as
// text; every refusal of both attempts gives the one untagged sentence.
const Enum<RefPoint>& Mapping<RefPoint>::description() {
  static const Enum<RefPoint> e("RefPoint", untagged(), {newtype_variant("Point"), newtype_variant("Named")});
  return e;
}

// The order of the fields is a format rule: it fixes the position of each member in the array
// form, the order of writing and the key list in the unknown-field message. Moving one changes how
// existing arrays read.
const Record<MateRef>& Mapping<MateRef>::record() {
  static const auto r = Record<MateRef>("MateRef")
                            .field("component", &MateRef::component, kMandatory)
                            .field("body", &MateRef::body, kWhenSet)
                            .field("face", &MateRef::face, kWhenSet)
                            .field("edge", &MateRef::edge, kWhenSet)
                            .field("vertex", &MateRef::vertex, kWhenSet)
                            .field("point", &MateRef::point, kWhenSet)
                            .field("axis", &MateRef::axis, kWhenSet)
                            .field("plane", &MateRef::plane, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
