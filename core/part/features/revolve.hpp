#pragma once
// A revolution of a sketch's closed profiles about an axis given in the
// sketch plane's [u, v] coordinates. An absent angle is a full turn at
// regeneration; the record keeps it absent.
#include <optional>
#include <string>

#include "base/json/mapping.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/plane_ref.hpp"

namespace vantorel::core::part {

struct Revolve {
  std::string sketch;
  Axis2 axis;
  std::optional<Expr> angle;
  std::optional<BodyOperation> operation;
  std::optional<std::string> target;

  bool operator==(const Revolve&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::Revolve> : RecordMapping<core::part::Revolve> {
  static const Record<core::part::Revolve>& record();
};

}  // namespace vantorel::base::json
