#pragma once
// Bodies of the features that build a solid through section sketches: a
// loft (smooth or ruled) and a boundary surface that may follow guides.
#include <optional>
#include <string>
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/features/conditions.hpp"
#include "core/part/values/enums.hpp"

namespace vantorel::core::part {

struct Loft {
  std::vector<std::string> sections;
  std::optional<bool> ruled;  // none: smooth
  std::optional<BodyOperation> operation;
  std::optional<std::string> target;
  std::optional<LoftCondition> start_condition;
  std::optional<LoftCondition> end_condition;
  bool operator==(const Loft&) const = default;
};

struct Boundary {
  std::vector<std::string> sections;
  std::vector<std::string> guides;  // absent: none
  std::optional<BoundaryCondition> start_condition;
  std::optional<BoundaryCondition> end_condition;
  std::optional<BodyOperation> operation;
  std::optional<std::string> target;
  bool operator==(const Boundary&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::Loft> : RecordMapping<core::part::Loft> {
  static const Record<core::part::Loft>& record();
};
template <>
struct Mapping<core::part::Boundary> : RecordMapping<core::part::Boundary> {
  static const Record<core::part::Boundary>& record();
};

}  // namespace vantorel::base::json
