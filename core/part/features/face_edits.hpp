#pragma once
// Bodies of the direct edits on the faces of an existing body (native or
// imported): delete, offset, move, and resize cylindrical faces. The edited
// solid replaces the target body; none of them creates a body.
#include <optional>
#include <string>

#include "base/json/mapping.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/face_selector.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

struct DeleteFace {
  FaceSelector faces;
  std::optional<std::string> target;
  bool operator==(const DeleteFace&) const = default;
};

struct OffsetFace {
  FaceSelector faces;
  Expr distance;
  std::optional<bool> tangent;  // none: tangent blends follow (true)
  std::optional<std::string> target;
  bool operator==(const OffsetFace&) const = default;
};

struct MoveFace {
  FaceSelector faces;
  std::optional<ExprPoint3> direction;  // none: the faces' common normal
  Expr distance;
  std::optional<bool> tangent;  // none: tangent blends follow (true)
  std::optional<std::string> target;
  bool operator==(const MoveFace&) const = default;
};

struct ResizeHole {
  FaceSelector faces;
  Expr diameter;
  std::optional<std::string> target;
  bool operator==(const ResizeHole&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::DeleteFace> : RecordMapping<core::part::DeleteFace> {
  static const Record<core::part::DeleteFace>& record();
};
template <>
struct Mapping<core::part::OffsetFace> : RecordMapping<core::part::OffsetFace> {
  static const Record<core::part::OffsetFace>& record();
};
template <>
struct Mapping<core::part::MoveFace> : RecordMapping<core::part::MoveFace> {
  static const Record<core::part::MoveFace>& record();
};
template <>
struct Mapping<core::part::ResizeHole> : RecordMapping<core::part::ResizeHole> {
  static const Record<core::part::ResizeHole>& record();
};

}  // namespace vantorel::base::json
