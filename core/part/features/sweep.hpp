#pragma once
// The sweep feature: the closed profile of a sketch carried along a path.
// The path is written into the feature itself, either as an open chain of
// line and arc segments in a plane or as a helix about a world axis.
//
// Every key of a path is optional for the reader: a path with both or
// neither of `segments` and `helix`, an empty chain, or a helix with a plane
// or start are read as given and refused when the part is edited or
// regenerated.
#include <optional>
#include <string>
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/sketch/path_segments.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/plane_ref.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

enum class SweepOrientation {
  kFrenet,  // the profile turns with the path
  kFixed,   // the profile is only translated
};

// Starts at origin + radius * s, with s = +X about Z, +Y about X, +Z about
// Y, and rises by `pitch` per turn along the axis.
struct Helix {
  Expr radius;
  Expr pitch;
  Expr turns;
  std::optional<AxisName> axis;      // none: Z
  std::optional<ExprPoint3> origin;  // none: [0, 0, 0]
  std::optional<bool> left_handed;   // none: right-handed

  bool operator==(const Helix&) const = default;
};

struct SweepPath {
  std::optional<PlaneRef> plane;    // segment path; none: {"base": "XY"}
  std::optional<ExprPoint2> start;  // segment path; none: [0, 0]
  std::optional<std::vector<PathSegment>> segments;
  std::optional<Helix> helix;

  bool operator==(const SweepPath&) const = default;
};

struct Sweep {
  std::string sketch;
  SweepPath path;
  std::optional<SweepOrientation> orientation;  // none: frenet
  std::optional<BodyOperation> operation;
  std::optional<std::string> target;

  bool operator==(const Sweep&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::SweepOrientation> : UnitEnumMapping<core::part::SweepOrientation> {
  static const UnitEnum<core::part::SweepOrientation>& description();
};
template <>
struct Mapping<core::part::Helix> : RecordMapping<core::part::Helix> {
  static const Record<core::part::Helix>& record();
};
template <>
struct Mapping<core::part::SweepPath> : RecordMapping<core::part::SweepPath> {
  static const Record<core::part::SweepPath>& record();
};
template <>
struct Mapping<core::part::Sweep> : RecordMapping<core::part::Sweep> {
  static const Record<core::part::Sweep>& record();
};

}  // namespace vantorel::base::json
