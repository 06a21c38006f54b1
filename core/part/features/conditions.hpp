#pragma once
// How a loft or a boundary surface meets its first and last section.
#include <optional>

#include "base/json/mapping.hpp"
#include "core/part/values/expr.hpp"

namespace vantorel::core::part {

enum class ConditionKind { kNone, kNormal, kTangent, kCurvature };

// The two end records hold the same members; they stay apart because
// refusals name the record ("struct LoftCondition").
struct LoftCondition {
  ConditionKind type = ConditionKind::kNone;
  std::optional<Expr> weight;  // none: 1
  bool operator==(const LoftCondition&) const = default;
};

struct BoundaryCondition {
  ConditionKind type = ConditionKind::kNone;
  std::optional<Expr> weight;  // none: 1
  bool operator==(const BoundaryCondition&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::ConditionKind> : UnitEnumMapping<core::part::ConditionKind> {
  static const UnitEnum<core::part::ConditionKind>& description();
};
template <>
struct Mapping<core::part::LoftCondition> : RecordMapping<core::part::LoftCondition> {
  static const Record<core::part::LoftCondition>& record();
};
template <>
struct Mapping<core::part::BoundaryCondition> : RecordMapping<core::part::BoundaryCondition> {
  static const Record<core::part::BoundaryCondition>& record();
};

}  // namespace vantorel::base::json
