#pragma once
// Geometric relations of a sketch and the reference strings by which they,
// and the sketch's dimensions, name geometry.
//
// A constraint holds no geometry: its `refs` name entities ("l1"), points of
// entities ("l1.end") or the built-in reference geometry ("origin", "x_axis",
// "y_axis"). The reader checks shape only; how many refs of which kind a
// relation needs is the solver's judgement.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/mapping.hpp"

namespace vantorel::core::part {

enum class ConstraintKind {
  kCoincident,
  kHorizontal,
  kVertical,
  kParallel,
  kPerpendicular,
  kTangent,
  kEqual,
  kMidpoint,
  kConcentric,
  kFix,
  kSymmetric,
  kPointOnLine,
  kPointOnCircle,
  kCurvature,
};

struct SketchConstraint {
  std::optional<std::string> id;
  ConstraintKind type = ConstraintKind::kCoincident;
  std::vector<std::string> refs;

  bool operator==(const SketchConstraint&) const = default;
};

// One reference string taken apart. `entity` and `point` view the text they
// were parsed from.
struct SketchRef {
  enum class Kind { kOrigin, kXAxis, kYAxis, kEntity, kEntityPoint };
  Kind kind = Kind::kOrigin;
  std::string_view entity;  // kEntity, kEntityPoint: the text before the first '.'
  std::string_view point;   // kEntityPoint: the text after it
};

// "origin", "x_axis" and "y_axis" name the built-in geometry only when given
// alone: "x_axis.start" names a point of an entity called x_axis, which no
// sketch may hold, so it is left for the solver to refuse.
SketchRef parse_sketch_ref(std::string_view text);

// The point names that an entity of the given kind ("line", "arc", ...)
// offers, in the order they are listed to users. A spline's "p<n>" points
// are not in the list (see entity_offers_point).
std::span<const std::string_view> entity_point_names(std::string_view entity_kind);

// Whether `point` names a point of an entity of `entity_kind`; a spline of
// `spline_points` points also offers "p0" ... "p<spline_points - 1>".
bool entity_offers_point(std::string_view entity_kind, std::string_view point,
                         std::size_t spline_points = 0);

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::ConstraintKind> : UnitEnumMapping<core::part::ConstraintKind> {
  static const UnitEnum<core::part::ConstraintKind>& description();
};

template <>
struct Mapping<core::part::SketchConstraint> : RecordMapping<core::part::SketchConstraint> {
  static const Record<core::part::SketchConstraint>& record();
};

}  // namespace vantorel::base::json
