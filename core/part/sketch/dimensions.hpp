#pragma once
// Sizes that drive a sketch: distances, lengths, radii, angles. The value is
// an Expr, so a dimension may follow a parameter; the label position is plain
// sketch coordinates, for display only.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/values/expr.hpp"

namespace vantorel::core::part {

enum class DimensionKind {
  kDistance,
  kHorizontalDistance,
  kVerticalDistance,
  kLength,
  kRadius,
  kDiameter,
  kAngle,  // degrees
  kMajorRadius,
  kMinorRadius,
  kWidth,
};

struct SketchDimension {
  std::optional<std::string> id;
  DimensionKind type = DimensionKind::kDistance;
  std::vector<std::string> refs;  // reference strings (see constraints.hpp)
  Expr value;
  std::optional<std::array<double, 2>> label;  // [u, v] of the dimension's text
  // A reference dimension is measured, not driving: it adds no equation.
  bool reference = false;

  bool operator==(const SketchDimension&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::DimensionKind> : UnitEnumMapping<core::part::DimensionKind> {
  static const UnitEnum<core::part::DimensionKind>& description();
};

template <>
struct Mapping<core::part::SketchDimension> : RecordMapping<core::part::SketchDimension> {
  static const Record<core::part::SketchDimension>& record();
};

}  // namespace vantorel::base::json
