#pragma once
// Which mates could join two references, judged on the latest regeneration
// of an open assembly: each reference described as a plane, axis, point or
// circle in assembly coordinates, and the mate types whose geometric form
// fits the pair. No regeneration runs; nothing changes.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/assembly/records/mate.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

struct MateRefGeometry {
  std::string kind;     // "plane", "axis", "point" or "circle"
  std::string surface;  // what the reference named: "plane", "cylinder", "datum", ...
  std::array<double, 3> origin{};
  std::optional<std::array<double, 3>> direction;
  std::optional<double> radius;
};

struct MateOptions {
  MateRefGeometry a;
  MateRefGeometry b;
  std::vector<assembly::MateType> types;
};

// Refused (bad_request): "no component '<id>'", "component '<id>' is not
// loaded", "<id>: <resolver's text>"; the lookup's errors unchanged.
base::Result<MateOptions, operation::OpError> mate_options(const ModelStore& store, const std::string& model_id,
                                                           const assembly::MateRef& a, const assembly::MateRef& b);

// {"a", "b", "types"}; a description leaves out an absent direction or radius.
base::json::Value to_json_value(const MateOptions& options);

}  // namespace vantorel::core::document
