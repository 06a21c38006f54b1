#pragma once
// The three solid primitives. Sizes and positions stay expressions; where
// a key is absent regeneration places the solid at the origin (box corner,
// cylinder base, sphere centre) and stands a cylinder along +Z.
#include <optional>
#include <string>

#include "base/json/mapping.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

// An axis-aligned box, placed by its centre or by its minimum corner; the
// record takes both or neither, regeneration decides.
struct BoxFeature {
  ExprPoint3 size;
  std::optional<ExprPoint3> center;
  std::optional<ExprPoint3> corner;
  std::optional<BodyOperation> operation;
  std::optional<std::string> target;

  bool operator==(const BoxFeature&) const = default;
};

struct Cylinder {
  Expr radius;
  Expr height;
  std::optional<ExprPoint3> base;  // centre of the start face
  std::optional<AxisName> axis;    // grows along this world axis, positive sense
  std::optional<BodyOperation> operation;
  std::optional<std::string> target;

  bool operator==(const Cylinder&) const = default;
};

struct Sphere {
  Expr radius;
  std::optional<ExprPoint3> center;
  std::optional<BodyOperation> operation;
  std::optional<std::string> target;

  bool operator==(const Sphere&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::BoxFeature> : RecordMapping<core::part::BoxFeature> {
  static const Record<core::part::BoxFeature>& record();
};

template <>
struct Mapping<core::part::Cylinder> : RecordMapping<core::part::Cylinder> {
  static const Record<core::part::Cylinder>& record();
};

template <>
struct Mapping<core::part::Sphere> : RecordMapping<core::part::Sphere> {
  static const Record<core::part::Sphere>& record();
};

}  // namespace vantorel::base::json
