#pragma once
// MateRef: one piece of geometry on one component, in the component's own
// coordinates (millimetres): a face, edge or vertex of one of its bodies, an
// explicit point, or a datum axis or plane through its origin.
//
// Reading checks the form only; that a reference names exactly one piece of
// geometry is judged by the mate checks and the resolver (geometry_keys).
// Written as an object of the members present, in declaration order.
#include <optional>
#include <string>
#include <variant>

#include "core/assembly/records/reading.hpp"
#include "core/part/features/edge_selector.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/face_selector.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::assembly {

// Three coordinates (numbers or expression texts), or a named point: the
// resolver knows only "origin", the reader takes any text.
using RefPoint = std::variant<part::ExprPoint3, std::string>;

struct MateRef {
  std::string component;
  std::optional<std::string> body;  // serves face, edge and vertex only
  std::optional<part::FaceSelector> face;
  std::optional<part::EdgeSelector> edge;
  std::optional<part::ExprPoint3> vertex;
  std::optional<RefPoint> point;
  std::optional<part::AxisName> axis;
  std::optional<part::BasePlane> plane;

  friend bool operator==(const MateRef&, const MateRef&) = default;
};

// How many of face, edge, vertex, point, axis and plane are given (0 to 6).
int geometry_keys(const MateRef& ref);

}  // namespace vantorel::core::assembly

namespace vantorel::base::json {

template <>
struct Mapping<core::assembly::RefPoint> : EnumMapping<core::assembly::RefPoint> {
  static const Enum<core::assembly::RefPoint>& description();
};

template <>
struct Mapping<core::assembly::MateRef> : RecordMapping<core::assembly::MateRef> {
  static const Record<core::assembly::MateRef>& record();
};

}  // namespace vantorel::base::json
