#pragma once
// Segments of a chain of lines and three-point arcs in a plane: the outline
// of a path profile (closed back to its start when evaluated) and the run of
// a sweep's segment path (left open).
//
// A segment is written as an object with one key naming it, {"line": P} or
// {"arc": {"through": P1, "to": P2}}; each begins where the previous ended.
#include <variant>
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

struct ArcSegment {
  ExprPoint2 through;  // a point on the arc between its ends
  ExprPoint2 to;       // its end, and the start of the next segment

  bool operator==(const ArcSegment&) const = default;
};

// Alternative 0: a straight segment to the point held; 1: an arc.
using PathSegment = std::variant<ExprPoint2, ArcSegment>;

void serialize_path_segments(base::json::Writer& w, const std::vector<PathSegment>& segments);

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::ArcSegment> : RecordMapping<core::part::ArcSegment> {
  static const Record<core::part::ArcSegment>& record();
};

template <>
struct Mapping<core::part::PathSegment> : EnumMapping<core::part::PathSegment> {
  static const Enum<core::part::PathSegment>& description();
};

}  // namespace vantorel::base::json
