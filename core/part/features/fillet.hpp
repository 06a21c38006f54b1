#pragma once
// The two edge blends: a fillet rounds the selected edges, a chamfer bevels
// them. Both name their edges by an EdgeSelector and their size by an
// unevaluated expression.
#include <optional>
#include <string>

#include "base/json/mapping.hpp"
#include "core/part/features/edge_selector.hpp"
#include "core/part/values/expr.hpp"

namespace vantorel::core::part {

// The cross-section of a fillet: tangent-continuous or curvature-continuous.
enum class FilletProfile { kCircular, kCurvature };

struct Fillet {
  EdgeSelector edges;
  Expr radius;
  std::optional<std::string> target;
  std::optional<FilletProfile> profile;  // absent: regeneration makes a circular fillet

  bool operator==(const Fillet&) const = default;
};

struct Chamfer {
  EdgeSelector edges;
  Expr distance;
  std::optional<std::string> target;

  bool operator==(const Chamfer&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::FilletProfile> : UnitEnumMapping<core::part::FilletProfile> {
  static const UnitEnum<core::part::FilletProfile>& description();
};

template <>
struct Mapping<core::part::Fillet> : RecordMapping<core::part::Fillet> {
  static const Record<core::part::Fillet>& record();
};

template <>
struct Mapping<core::part::Chamfer> : RecordMapping<core::part::Chamfer> {
  static const Record<core::part::Chamfer>& record();
};

}  // namespace vantorel::base::json
