#pragma once
// Body of the import feature: the bodies of a STEP file brought into the
// part. The source only names the file (a stored entry or a path); this
// record never opens it, and confining a path is the loader's task.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/values/enums.hpp"
#include "core/part/values/expr.hpp"
#include "core/part/values/plane_ref.hpp"
#include "core/part/values/points.hpp"

namespace vantorel::core::part {

struct ImportSource {
  std::optional<std::string> embedded;  // key of a file stored in the part file
  std::optional<std::string> path;
  std::optional<std::string> name;  // for display
  std::optional<bool> link;         // true: read from `path` at each regeneration
  bool operator==(const ImportSource&) const = default;
};

struct ImportRotate {
  Axis3 axis;
  Expr angle;
  bool operator==(const ImportRotate&) const = default;
};

// Rotation first, then translation.
struct ImportTransform {
  std::optional<ImportRotate> rotate;
  std::optional<ExprPoint3> translate;
  bool operator==(const ImportTransform&) const = default;
};

struct ImportFeature {
  ImportSource source;
  std::optional<std::vector<std::uint32_t>> bodies;  // none: every body of the file
  std::optional<ImportTransform> transform;
  std::optional<BodyOperation> operation;  // none: new bodies
  std::optional<std::string> target;
  // Three-valued so that parts written before a flag existed keep the body
  // list their saved indices refer to.
  std::optional<bool> skip_hidden;
  std::optional<bool> placed;
  bool operator==(const ImportFeature&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::ImportSource> : RecordMapping<core::part::ImportSource> {
  static const Record<core::part::ImportSource>& record();
};
template <>
struct Mapping<core::part::ImportRotate> : RecordMapping<core::part::ImportRotate> {
  static const Record<core::part::ImportRotate>& record();
};
template <>
struct Mapping<core::part::ImportTransform> : RecordMapping<core::part::ImportTransform> {
  static const Record<core::part::ImportTransform>& record();
};
template <>
struct Mapping<core::part::ImportFeature> : RecordMapping<core::part::ImportFeature> {
  static const Record<core::part::ImportFeature>& record();
};

}  // namespace vantorel::base::json
