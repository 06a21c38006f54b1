#pragma once
// Bodies of the features that rework the faces of an existing body: a
// shell hollows it, a draft tilts planar faces about a neutral plane.
#include <optional>
#include <string>

#include "base/json/mapping.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/face_selector.hpp"

namespace vantorel::core::part {

// The shell feature's body (not the kernel's topological shell).
struct Shell {
  Expr thickness;
  std::optional<FaceSelector> open_faces;  // none: a closed body with a void
  std::optional<std::string> target;
  bool operator==(const Shell&) const = default;
};

struct Draft {
  FaceSelector faces;
  Expr angle;
  std::optional<AxisDirection> pull;  // none: +Z
  std::optional<Expr> neutral;        // none: the body's lowest extreme along the pull
  std::optional<std::string> target;
  bool operator==(const Draft&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::Shell> : RecordMapping<core::part::Shell> {
  static const Record<core::part::Shell>& record();
};
template <>
struct Mapping<core::part::Draft> : RecordMapping<core::part::Draft> {
  static const Record<core::part::Draft>& record();
};

}  // namespace vantorel::base::json
