#pragma once
// An extrusion of a sketch's closed profiles along the sketch plane's
// normal. The record keeps what was written: absent keys stay absent
// (regeneration gives them their meaning: "normal" direction, no through,
// no taper, the operation by whether a body exists).
#include <optional>
#include <string>

#include "base/json/mapping.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/expr.hpp"

namespace vantorel::core::part {

struct Extrude {
  std::string sketch;
  std::optional<Expr> distance;
  std::optional<ExtrudeDirection> direction;
  std::optional<bool> through;
  std::optional<Expr> draft_angle;
  std::optional<BodyOperation> operation;
  std::optional<std::string> target;

  bool operator==(const Extrude&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::Extrude> : RecordMapping<core::part::Extrude> {
  static const Record<core::part::Extrude>& record();
};

}  // namespace vantorel::base::json
