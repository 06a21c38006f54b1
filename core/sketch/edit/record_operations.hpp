#pragma once
// Small operations on the working copy that several edits share.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/constraints.hpp"
#include "core/sketch/curves/curve2d.hpp"
#include "core/sketch/edit/sketch_editor.hpp"

namespace vantorel::core::sketch::edit {

using IdSet = std::unordered_set<std::string>;  // membership only

// Moves the start ("start") or else the end of a line or an arc to `p`; an
// arc keeps its centre.
EditResult set_entity_end_point(SketchEditor& editor, std::string_view id, std::string_view end, Point2 p);
// "<id>.start" gives the start, "<id>.<other>" the end; "bad point ref"
// without a ".".
base::Result<Point2, std::string> resolve_point_ref(const std::vector<part::SketchEntity>& entities,
                                                    std::string_view ref);
// False when a reference's entity part is one of `deleted`.
bool keep_relation_after_delete(const IdSet& deleted, const part::SketchConstraint& relation);
bool keep_dimension_after_delete(const IdSet& deleted, const std::vector<std::string>& refs);

// Every reference of every constraint that begins with `prefix`, in order.
std::vector<std::string> constraint_refs_with_prefix(const std::vector<part::SketchConstraint>& constraints,
                                                     std::string_view prefix);
// The kinds of the horizontal and vertical constraints on `id` alone.
std::vector<part::ConstraintKind> axis_constraint_kinds(const std::vector<part::SketchConstraint>& constraints,
                                                        std::string_view id);

}  // namespace vantorel::core::sketch::edit
