/*
 * Describes sketch dimensions to the JSON layer: the spelling of each kind, and which keys a
 * dimension has and when they are written. The record refers to the kind's own mapping through the
 * type of its `type` member, and both descriptions are built once, on first use.
 */
#include "core/part/sketch/dimensions.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::DimensionKind;
using core::part::SketchDimension;

// These spellings are the file format, and their order is the order in which the message for an
// unknown kind lists them.
const UnitEnum<DimensionKind>& Mapping<DimensionKind>::description() {
  static const UnitEnum<DimensionKind> e(
      "DimensionKind", {
                           {"distance", DimensionKind::kDistance},
                           {"horizontal_distance", DimensionKind::kHorizontalDistance},
                           {"vertical_distance", DimensionKind::kVerticalDistance},
                           {"length", DimensionKind::kLength},
                           {"radius", DimensionKind::kRadius},
                           {"diameter", DimensionKind::kDiameter},
                           {"angle", DimensionKind::kAngle},
                           {"major_radius", DimensionKind::kMajorRadius},
                           {"minor_radius", DimensionKind::kMinorRadius},
                           {"width", DimensionKind::kWidth},
                       });
  return e;
}

// `label` and `reference` come last and may be missing, so the array form can stop after `value`:
// ["d1","radius",["c1"],5] is complete. A label of [12.5,40.0] is written as [12.5,40], and a
// false `reference` is left out.
const Record<SketchDimension>& Mapping<SketchDimension>::record() {
  using core::part::kAlways;
  using core::part::kIntegerRule;
  using core::part::kOnlyWhenTrue;
  using core::part::kWhenSet;
  static const auto r = Record<SketchDimension>("SketchDimension")
                            .field("id", &SketchDimension::id, kWhenSet)
                            .field("type", &SketchDimension::type, kAlways)
                            .field("refs", &SketchDimension::refs, kAlways)
                            .field("value", &SketchDimension::value, kAlways)
                            .field("label", &SketchDimension::label, kWhenSet | kIntegerRule)
                            .field("reference", &SketchDimension::reference, kOnlyWhenTrue)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
