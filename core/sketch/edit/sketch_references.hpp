#pragma once
// Whether a relation's reference texts still name something in an edited
// sketch: "origin", "x_axis", "y_axis", an entity id, or an entity id, "."
// and a point name its kind offers ("l1.start", "s1.p3", "t1.at").
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/part/sketch/constraints.hpp"
#include "core/part/sketch/dimensions.hpp"
#include "core/part/sketch/entities.hpp"

namespace vantorel::core::sketch::edit {

using EntitiesById = std::map<std::string, const part::SketchEntity*, std::less<>>;

// The first entity of each id, as lookups by id find them.
EntitiesById entities_by_id(const std::vector<part::SketchEntity>& entities);

bool sketch_ref_resolves(const EntitiesById& entities, std::string_view ref);
// False (and one label appended: the id, else "a relation" / "a dimension")
// when a reference does not resolve.
bool retain_resolved_constraint(const EntitiesById& entities, const part::SketchConstraint& constraint,
                                std::vector<std::string>& labels);
bool retain_resolved_dimension(const EntitiesById& entities, const part::SketchDimension& dimension,
                               std::vector<std::string>& labels);

// The text before a reference's first ".", or the whole reference.
std::string_view ref_entity_part(std::string_view ref);

}  // namespace vantorel::core::sketch::edit
