#pragma once
// FaceSelector: faces of one body named by description. The filters
// (plane, normal, surface, radius or diameter, concave, axis) combine with
// AND; near points and ids pick among the faces that pass them. Plain data:
// resolving, and refusing an empty or contradictory selector, happen later.
//
// Every member is optional (null reads as absent) and written when set, in
// declaration order; an empty selector is {}.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/json/value.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

struct FaceSelector {
  std::optional<std::vector<ExprPoint3>> near;  // a set but empty list stays set
  std::optional<BoundsFilter> plane;
  std::optional<AxisDirection> normal;
  std::optional<std::vector<std::uint32_t>> ids;
  std::optional<SurfaceKind> surface;
  std::optional<Expr> radius;
  std::optional<Expr> diameter;
  std::optional<bool> concave;
  std::optional<AxisName> axis;

  // The in-memory JSON value other layers print, hash and patch: members in
  // name order, absent fields left out, numbers by the integer rule.
  base::json::Value to_value() const;

  bool operator==(const FaceSelector&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::FaceSelector> : RecordMapping<core::part::FaceSelector> {
  static const Record<core::part::FaceSelector>& record();
};

}  // namespace vantorel::base::json
