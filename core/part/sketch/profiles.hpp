#pragma once
// Closed shapes that a sketch states directly, beside or instead of solved
// entities: a rectangle, a circle, a regular polygon, a slot, or a closed
// chain of line and arc segments. Every size is an Expr, so any of them may
// follow a parameter; the reader keeps what was written and judges nothing
// (positive sizes, exclusive keys, the closing of a chain are the sketch
// evaluation's rules).
//
// A profile is an object tagged by "kind" (anywhere among its keys; also the
// kind's position 0..4), or an array whose first element is the kind and the
// rest the record's fields in declaration order.
#include <optional>
#include <variant>
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/sketch/path_segments.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

// Edges parallel to u and v. With neither `center` nor `corner` the
// rectangle is centred on the sketch origin; `corner` is the lower-left one.
struct RectProfile {
  std::optional<ExprPoint2> center;
  std::optional<ExprPoint2> corner;
  Expr width;
  Expr height;
  std::optional<Expr> corner_radius;  // none: square corners

  bool operator==(const RectProfile&) const = default;
};

// Exactly one of `radius` and `diameter` makes a valid circle.
struct CircleProfile {
  ExprPoint2 center;
  std::optional<Expr> radius;
  std::optional<Expr> diameter;

  bool operator==(const CircleProfile&) const = default;
};

struct PolygonProfile {
  ExprPoint2 center;
  Expr sides;
  Expr radius;                   // centre to each vertex
  std::optional<Expr> rotation;  // degrees from +u to the first vertex; none: 0

  bool operator==(const PolygonProfile&) const = default;
};

struct SlotProfile {
  ExprPoint2 center;
  Expr length;                // between the centres of the end arcs
  Expr width;                 // between the straight sides
  std::optional<Expr> angle;  // degrees from +u to the long axis; none: 0

  bool operator==(const SlotProfile&) const = default;
};

struct PathProfile {
  ExprPoint2 start;
  std::vector<PathSegment> segments;

  bool operator==(const PathProfile&) const = default;
};

// Alternatives in the order of their "kind" positions: rect, circle,
// polygon, slot, path.
using Profile = std::variant<RectProfile, CircleProfile, PolygonProfile, SlotProfile, PathProfile>;

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::RectProfile> : RecordMapping<core::part::RectProfile> {
  static const Record<core::part::RectProfile>& record();
};
template <>
struct Mapping<core::part::CircleProfile> : RecordMapping<core::part::CircleProfile> {
  static const Record<core::part::CircleProfile>& record();
};
template <>
struct Mapping<core::part::PolygonProfile> : RecordMapping<core::part::PolygonProfile> {
  static const Record<core::part::PolygonProfile>& record();
};
template <>
struct Mapping<core::part::SlotProfile> : RecordMapping<core::part::SlotProfile> {
  static const Record<core::part::SlotProfile>& record();
};
template <>
struct Mapping<core::part::PathProfile> : RecordMapping<core::part::PathProfile> {
  static const Record<core::part::PathProfile>& record();
};
template <>
struct Mapping<core::part::Profile> : EnumMapping<core::part::Profile> {
  static const Enum<core::part::Profile>& description();
};

}  // namespace vantorel::base::json
