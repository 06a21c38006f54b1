#pragma once
// Plane and axis references of the part records.
//
// PlaneRef: where something planar lies, as one of four forms (a base
// plane; a face, optionally of a named body; an explicit origin and normal
// with an optional u direction; an earlier plane feature by id), moved along
// its unit normal by an optional offset. The reader takes any combination
// (refusals name the record "struct Plane"); which combinations make a
// plane is judged when it is resolved. Every member is optional and written
// when set, in declaration order; an empty reference is {}.
//
// Axis2 (in a sketch plane, [u, v]) and Axis3 (in part space): an origin and
// a direction, both required and always written.
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/face_selector.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

struct PlaneRef {
  std::optional<BasePlane> base;
  std::optional<FaceSelector> face;
  std::optional<std::string> body;
  std::optional<ExprPoint3> origin;
  std::optional<ExprPoint3> normal;
  std::optional<ExprPoint3> x_dir;  // "xDir"
  std::optional<std::string> ref;
  std::optional<Expr> offset;

  // The in-memory JSON value other layers print, hash and patch: members in
  // name order, absent fields left out, numbers by the integer rule.
  base::json::Value to_value() const;

  bool operator==(const PlaneRef&) const = default;
};

struct Axis2 {
  ExprPoint2 origin;
  ExprPoint2 direction;

  bool operator==(const Axis2&) const = default;
};

struct Axis3 {
  ExprPoint3 origin;
  ExprPoint3 direction;

  bool operator==(const Axis3&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::PlaneRef> : RecordMapping<core::part::PlaneRef> {
  static const Record<core::part::PlaneRef>& record();
};

template <>
struct Mapping<core::part::Axis2> : RecordMapping<core::part::Axis2> {
  static const Record<core::part::Axis2>& record();
};

template <>
struct Mapping<core::part::Axis3> : RecordMapping<core::part::Axis3> {
  static const Record<core::part::Axis3>& record();
};

}  // namespace vantorel::base::json
