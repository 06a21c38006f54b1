/*
 * Tells the JSON layer how a sweep is read and written, through tables that nest: the sweep's
 * record holds a path, and the path's record may hold a helix. The order of fields in a record is
 * the order of writing and the order in which missing ones are reported. Each table is built on
 * the first call and shared by later ones.
 */
#include "core/part/features/sweep.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::Helix;
using core::part::Sweep;
using core::part::SweepOrientation;
using core::part::SweepPath;

using core::part::kAlways;
using core::part::kWhenSet;

const UnitEnum<SweepOrientation>& Mapping<SweepOrientation>::description() {
  static const UnitEnum<SweepOrientation> e(
      "SweepOrientation",
      {{"frenet", SweepOrientation::kFrenet}, {"fixed", SweepOrientation::kFixed}});
  return e;
}

const Record<Helix>& Mapping<Helix>::record() {
  // Field order also gives the array form its meaning: [5,2,3,"X"] is radius, pitch, turns and
  // axis, so moving a field changes how such arrays are read.
  static const auto r = Record<Helix>("Helix")
                            .field("radius", &Helix::radius, kAlways)
                            .field("pitch", &Helix::pitch, kAlways)
                            .field("turns", &Helix::turns, kAlways)
                            .field("axis", &Helix::axis, kWhenSet)
                            .field("origin", &Helix::origin, kWhenSet)
                            .field("leftHanded", &Helix::left_handed, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<SweepPath>& Mapping<SweepPath>::record() {
  // No key is required here, so {} is a valid path.
  static const auto r = Record<SweepPath>("SweepPath")
                            .field("plane", &SweepPath::plane, kWhenSet)
                            .field("start", &SweepPath::start, kWhenSet)
                            .field("segments", &SweepPath::segments, kWhenSet)
                            .field("helix", &SweepPath::helix, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<Sweep>& Mapping<Sweep>::record() {
  static const auto r = Record<Sweep>("Sweep")
                            .field("sketch", &Sweep::sketch, kAlways)
                            .field("path", &Sweep::path, kAlways)
                            .field("orientation", &Sweep::orientation, kWhenSet)
                            .field("operation", &Sweep::operation, kWhenSet)
                            .field("target", &Sweep::target, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
