/*
 * Gives the JSON layer the tables by which the five profile records, and the tagged variant over
 * them, are read and written. The variant's table picks a record by its "kind", and that record's
 * own table then handles the remaining keys. Each table is a function-local static, built on the
 * first call and returned by reference from then on.
 */
#include "core/part/sketch/profiles.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::CircleProfile;
using core::part::PathProfile;
using core::part::PolygonProfile;
using core::part::Profile;
using core::part::RectProfile;
using core::part::SlotProfile;

using core::part::kAlways;
using core::part::kWhenSet;

// Field order is part of the format: the array form ["rect",null,null,10,20] fills center, corner,
// width and height by position, and refusals list the keys in this order. Moving a field changes
// what existing arrays mean.
const Record<RectProfile>& Mapping<RectProfile>::record() {
  static const auto r = Record<RectProfile>("RectProfile")
                            .field("center", &RectProfile::center, kWhenSet)
                            .field("corner", &RectProfile::corner, kWhenSet)
                            .field("width", &RectProfile::width, kAlways)
                            .field("height", &RectProfile::height, kAlways)
                            .field("cornerRadius", &RectProfile::corner_radius, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<CircleProfile>& Mapping<CircleProfile>::record() {
  // Neither size is required here, so a circle with just a center is read and written back
  // unchanged. In the array form the third element is the radius.
  static const auto r = Record<CircleProfile>("CircleProfile")
                            .field("center", &CircleProfile::center, kAlways)
                            .field("radius", &CircleProfile::radius, kWhenSet)
                            .field("diameter", &CircleProfile::diameter, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<PolygonProfile>& Mapping<PolygonProfile>::record() {
  // An unset rotation is left out of the text, while an explicit 0 counts as set and is written.
  static const auto r = Record<PolygonProfile>("PolygonProfile")
                            .field("center", &PolygonProfile::center, kAlways)
                            .field("sides", &PolygonProfile::sides, kAlways)
                            .field("radius", &PolygonProfile::radius, kAlways)
                            .field("rotation", &PolygonProfile::rotation, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<SlotProfile>& Mapping<SlotProfile>::record() {
  // Length precedes width, so ["slot",[0,0],20,5] is 20 long and 5 wide.
  static const auto r = Record<SlotProfile>("SlotProfile")
                            .field("center", &SlotProfile::center, kAlways)
                            .field("length", &SlotProfile::length, kAlways)
                            .field("width", &SlotProfile::width, kAlways)
                            .field("angle", &SlotProfile::angle, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<PathProfile>& Mapping<PathProfile>::record() {
  // Segments are written even when empty, because a path without that key is refused on reading.
  static const auto r = Record<PathProfile>("PathProfile")
                            .field("start", &PathProfile::start, kAlways)
                            .field("segments", &PathProfile::segments, kAlways)
                            .deny_unknown();
  return r;
}

const Enum<Profile>& Mapping<Profile>::description() {
  // Names pair with the alternatives of Profile by position, so both lists must keep the same
  // order: "kind":4 and "path" both select the fifth alternative, PathProfile. A new kind belongs
  // at the end of both, or the numbers already in use shift.
  static const Enum<Profile> e(
      "Profile", internally_tagged("kind"),
      {newtype_variant("rect"), newtype_variant("circle"), newtype_variant("polygon"),
       newtype_variant("slot"), newtype_variant("path")});
  return e;
}

}  // namespace vantorel::base::json
