/*
 * Spells out the JSON form of fillet and chamfer bodies and of the fillet profile. Each function
 * builds its description once, in a function-local static, and hands out a reference to it. The
 * order of the field calls is the order in which keys are written and in which a refusal names
 * them.
 */
#include "core/part/features/fillet.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::Chamfer;
using core::part::Fillet;
using core::part::FilletProfile;
using core::part::kWhenSet;

const UnitEnum<FilletProfile>& Mapping<FilletProfile>::description() {
  static const UnitEnum<FilletProfile> e(
      "FilletProfile",
      {{"circular", FilletProfile::kCircular}, {"curvature", FilletProfile::kCurvature}});
  return e;
}

// A missing `edges` or `radius` is refused; an unset `target` or `profile` is left out of the
// written text.
const Record<Fillet>& Mapping<Fillet>::record() {
  static const auto r = Record<Fillet>("Fillet")
                            .field("edges", &Fillet::edges)
                            .field("radius", &Fillet::radius)
                            .field("target", &Fillet::target, kWhenSet)
                            .field("profile", &Fillet::profile, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<Chamfer>& Mapping<Chamfer>::record() {
  static const auto r = Record<Chamfer>("Chamfer")
                            .field("edges", &Chamfer::edges)
                            .field("distance", &Chamfer::distance)
                            .field("target", &Chamfer::target, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
