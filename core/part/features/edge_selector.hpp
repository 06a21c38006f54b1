#pragma once
// Which edges of a body a fillet or chamfer works on, described by their
// properties (filters) and by points near them or edge ids (picks), so that
// the selection follows the body when parameters change. The record holds
// the description only; resolving it against a body happens at
// regeneration.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

// The kind of an edge's curve: straight, circular (whole circle or arc),
// anything else.
enum class EdgeKind { kLine, kCircle, kCurve };

// Every key may be absent. A given `all` is kept as given, false included,
// because the written form keeps it; absent lists differ from empty ones.
struct EdgeSelector {
  std::optional<bool> all;
  std::optional<AxisName> parallel;
  std::optional<EdgeKind> type;
  std::optional<BoundsFilter> plane;
  std::optional<Expr> radius;
  std::optional<std::vector<ExprPoint3>> near;
  std::optional<std::vector<std::uint32_t>> ids;

  // The in-memory JSON value other layers print, hash and patch: members in
  // name order, absent fields left out, numbers by the integer rule.
  base::json::Value to_value() const;

  bool operator==(const EdgeSelector&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::EdgeKind> : UnitEnumMapping<core::part::EdgeKind> {
  static const UnitEnum<core::part::EdgeKind>& description();
};

template <>
struct Mapping<core::part::EdgeSelector> : RecordMapping<core::part::EdgeSelector> {
  static const Record<core::part::EdgeSelector>& record();
};

}  // namespace vantorel::base::json
