#pragma once
// The body of a "sketch" feature: the plane it lies on and its 2-D content,
// parametric closed shapes (profiles) beside free geometry (entities) that
// the sketch solver moves until its constraints and dimensions hold.
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/sketch/constraints.hpp"
#include "core/part/sketch/dimensions.hpp"
#include "core/part/sketch/entities.hpp"
#include "core/part/sketch/profiles.hpp"
#include "core/part/values/plane_ref.hpp"

namespace vantorel::core::part {

// The four lists default to empty when absent; a null in their place is
// refused like any other non-array value.
struct Sketch {
  PlaneRef plane;
  std::vector<Profile> profiles;
  std::vector<SketchEntity> entities;  // kept in the order given
  std::vector<SketchConstraint> constraints;
  std::vector<SketchDimension> dimensions;

  bool operator==(const Sketch&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

// "plane" always, each list only when it holds an element.
template <>
struct Mapping<core::part::Sketch> : RecordMapping<core::part::Sketch> {
  static const Record<core::part::Sketch>& record();
};

}  // namespace vantorel::base::json
