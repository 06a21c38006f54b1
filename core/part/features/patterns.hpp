#pragma once
// Bodies of the features that repeat earlier features: a row along a
// direction, a ring about an axis, and a reflection across a plane. They
// only name the features by id; placing the copies happens at regeneration.
#include <optional>
#include <string>
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/plane_ref.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

struct LinearPattern {
  std::vector<std::string> features;
  ExprPoint3 direction;  // only its direction counts
  Expr count;            // instances, the listed features themselves included
  Expr spacing;
  bool operator==(const LinearPattern&) const = default;
};

struct CircularPattern {
  std::vector<std::string> features;
  Axis3 axis;
  Expr count;
  std::optional<Expr> angle;  // none: a full turn
  bool operator==(const CircularPattern&) const = default;
};

struct Mirror {
  std::vector<std::string> features;
  PlaneRef plane;
  bool operator==(const Mirror&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::LinearPattern> : RecordMapping<core::part::LinearPattern> {
  static const Record<core::part::LinearPattern>& record();
};
template <>
struct Mapping<core::part::CircularPattern> : RecordMapping<core::part::CircularPattern> {
  static const Record<core::part::CircularPattern>& record();
};
template <>
struct Mapping<core::part::Mirror> : RecordMapping<core::part::Mirror> {
  static const Record<core::part::Mirror>& record();
};

}  // namespace vantorel::base::json
