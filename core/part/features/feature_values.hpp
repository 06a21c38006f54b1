#pragma once
// JSON values of features and sketch entities, as the command, control and
// report layers send them and as regeneration hashes them. A value carries
// the member names of the part file's objects and its omission rules; its
// objects keep their members in name order, whatever order they are written
// in, so equal records give equal values and equal compact texts. Read back
// through the feature reader, a value with finite numbers gives an equal
// feature.
#include "base/json/value.hpp"
#include "core/part/features/feature.hpp"
#include "core/part/sketch/entities.hpp"

namespace vantorel::core::part {

// Writes "type" (the kind's tag) and the body's members into `into`,
// replacing members of the same names.
void feature_kind_to_value(const FeatureKind& kind, base::json::Map& into);

// One sketch entity: "type", "id" and its members; "construction" only when
// true, a projected entity's edge point always as three floats.
base::json::Value sketch_entity_to_value(const SketchEntity& entity);

}  // namespace vantorel::core::part
