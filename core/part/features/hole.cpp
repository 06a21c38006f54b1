/*
 * Gives the JSON form of a hole body, its three option sub-records and its enumerations.
 * Hole::record() ties keys to members whose own types are mapped by the other functions, so a
 * nested value is read and refused by its own description. Each description is a function-local
 * static, built on the first call and shared by reference afterwards. Field order is part of the
 * format: it fixes the written key order and the names listed in a refusal.
 */
#include "core/part/features/hole.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::Counterbore;
using core::part::Counterdrill;
using core::part::Countersink;
using core::part::Hole;
using core::part::HoleEndCondition;
using core::part::HoleFit;
using core::part::HoleKind;
using core::part::HoleThreadMode;
using core::part::kWhenSet;

// The names are matched exactly, including case, and a refusal lists them in this order. A new
// enumerator needs an entry here to have a spelling in JSON.
const UnitEnum<HoleKind>& Mapping<HoleKind>::description() {
  static const UnitEnum<HoleKind> e("HoleKind", {{"simple", HoleKind::kSimple},
                                                 {"clearance", HoleKind::kClearance},
                                                 {"tapped", HoleKind::kTapped},
                                                 {"counterbore", HoleKind::kCounterbore},
                                                 {"countersink", HoleKind::kCountersink},
                                                 {"counterdrill", HoleKind::kCounterdrill}});
  return e;
}

const UnitEnum<HoleFit>& Mapping<HoleFit>::description() {
  static const UnitEnum<HoleFit> e(
      "HoleFit",
      {{"close", HoleFit::kClose}, {"normal", HoleFit::kNormal}, {"loose", HoleFit::kLoose}});
  return e;
}

// `through` is not a spelling of this enumeration but a separate boolean key of the hole; as an
// end condition it is refused.
const UnitEnum<HoleEndCondition>& Mapping<HoleEndCondition>::description() {
  static const UnitEnum<HoleEndCondition> e("HoleEndCondition",
                                            {{"blind", HoleEndCondition::kBlind},
                                             {"through_all", HoleEndCondition::kThroughAll},
                                             {"up_to_face", HoleEndCondition::kUpToFace}});
  return e;
}

// "none" is a value of its own: it is kept and written back, whereas a null or missing `thread`
// leaves the optional empty and writes nothing.
const UnitEnum<HoleThreadMode>& Mapping<HoleThreadMode>::description() {
  static const UnitEnum<HoleThreadMode> e("HoleThreadMode",
                                          {{"cosmetic", HoleThreadMode::kCosmetic},
                                           {"modeled", HoleThreadMode::kModeled},
                                           {"none", HoleThreadMode::kNone}});
  return e;
}

// Both fields are optional, so {} is accepted and stays a present, empty sub-record. An array is
// accepted too and fills the fields by position, which makes their order matter for reading as
// well as writing.
const Record<Counterbore>& Mapping<Counterbore>::record() {
  static const auto r = Record<Counterbore>("Counterbore")
                            .field("diameter", &Counterbore::diameter, kWhenSet)
                            .field("depth", &Counterbore::depth, kWhenSet)
                            .deny_unknown();
  return r;
}

// The second position is the angle, not a depth as in the counterbore. The array [12] sets only
// the diameter, and a `depth` key is refused.
const Record<Countersink>& Mapping<Countersink>::record() {
  static const auto r = Record<Countersink>("Countersink")
                            .field("diameter", &Countersink::diameter, kWhenSet)
                            .field("angle", &Countersink::angle, kWhenSet)
                            .deny_unknown();
  return r;
}

// With three positions, the array [null,2] skips the diameter, sets the depth to 2 and leaves the
// angle empty.
const Record<Counterdrill>& Mapping<Counterdrill>::record() {
  static const auto r = Record<Counterdrill>("Counterdrill")
                            .field("diameter", &Counterdrill::diameter, kWhenSet)
                            .field("depth", &Counterdrill::depth, kWhenSet)
                            .field("angle", &Counterdrill::angle, kWhenSet)
                            .deny_unknown();
  return r;
}

// Only `plane` and `points` must be given; they come first, so a body with neither reports
// `plane`. Several keys are camel case while their members are not, such as `endCondition` for
// end_condition. A member added to Hole without a field here would take part in equality but be
// lost when written, and its key would be refused.
const Record<Hole>& Mapping<Hole>::record() {
  static const auto r = Record<Hole>("Hole")
                            .field("plane", &Hole::plane)
                            .field("points", &Hole::points)
                            .field("diameter", &Hole::diameter, kWhenSet)
                            .field("depth", &Hole::depth, kWhenSet)
                            .field("through", &Hole::through, kWhenSet)
                            .field("counterbore", &Hole::counterbore, kWhenSet)
                            .field("target", &Hole::target, kWhenSet)
                            .field("standard", &Hole::standard, kWhenSet)
                            .field("kind", &Hole::kind, kWhenSet)
                            .field("size", &Hole::size, kWhenSet)
                            .field("fit", &Hole::fit, kWhenSet)
                            .field("endCondition", &Hole::end_condition, kWhenSet)
                            .field("upTo", &Hole::up_to, kWhenSet)
                            .field("threadDepth", &Hole::thread_depth, kWhenSet)
                            .field("drillPoint", &Hole::drill_point, kWhenSet)
                            .field("thread", &Hole::thread, kWhenSet)
                            .field("threadClass", &Hole::thread_class, kWhenSet)
                            .field("leftHand", &Hole::left_hand, kWhenSet)
                            .field("countersink", &Hole::countersink, kWhenSet)
                            .field("counterdrill", &Hole::counterdrill, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
