#pragma once
// The rules by which relations follow a moved or copied selection; used by
// this folder and its tests.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/part/sketch/constraints.hpp"
#include "core/part/sketch/dimensions.hpp"
#include "core/sketch/edit/sketch_transform.hpp"

namespace vantorel::core::sketch::edit {

using MovedSet = std::unordered_set<std::string>;               // membership only
using IdMap = std::unordered_map<std::string, std::string>;     // source id → copy id

bool constraint_kind_carried(part::ConstraintKind kind, TransformClass c);
bool dimension_kind_carried(part::DimensionKind kind, TransformClass c);
bool constraint_survives_move(const part::SketchConstraint& constraint, const MovedSet& moved, TransformClass c);
bool dimension_survives_move(const part::SketchDimension& dimension, const MovedSet& moved, TransformClass c);
bool refs_all_mapped(const std::vector<std::string>& refs, const IdMap& map);
std::vector<std::string> remap_refs(const std::vector<std::string>& refs, const IdMap& map);

}  // namespace vantorel::core::sketch::edit
