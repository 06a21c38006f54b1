#pragma once
// Body of the thread feature: a cosmetic or modeled thread on the
// cylindrical faces of one hole wall or shaft. Every member but the faces
// may stay absent; regeneration then picks size, class, length and end.
#include <optional>
#include <string>

#include "base/json/mapping.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/face_selector.hpp"

namespace vantorel::core::part {

struct Thread {
  FaceSelector faces;
  std::optional<HoleStandard> standard;
  std::optional<std::string> size;
  std::optional<Expr> length;
  std::optional<Expr> offset;
  std::optional<bool> reverse;
  std::optional<std::string> thread_class;
  std::optional<bool> modeled;
  std::optional<bool> left_hand;
  std::optional<std::string> target;
  bool operator==(const Thread&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::Thread> : RecordMapping<core::part::Thread> {
  static const Record<core::part::Thread>& record();
};

}  // namespace vantorel::base::json
