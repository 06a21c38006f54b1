#pragma once
// Ids, lookup and replacement of sketch entities for edits. Lookups scan
// the list in order and take the first exact (byte-for-byte) match.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/entities.hpp"
#include "core/sketch/curves/curve2d.hpp"

namespace vantorel::core::sketch::edit {

// "p", "l", "a", "c", "s", "e", "ea", "sl", "as", "t", "cn" by kind.
std::string_view entity_id_prefix(const part::SketchEntity& entity);
// The largest number after `prefix` among `ids` ("l+9" counts as 9, "l007"
// as 7; "l", "l-2", "lx", "line" and numbers past the u64 range count not).
std::optional<unsigned long long> largest_id_number(std::string_view prefix, std::string_view id);

bool is_construction(const part::SketchEntity& entity);
void set_construction(part::SketchEntity& entity, bool on);
bool is_projected(const part::SketchEntity& entity);

std::string unknown_entity_message(std::string_view id);
base::Result<const part::SketchEntity*, std::string> find_sketch_entity(
    const std::vector<part::SketchEntity>& entities, std::string_view id);
base::Result<part::SketchEntity*, std::string> find_sketch_entity_mut(std::vector<part::SketchEntity>& entities,
                                                                      std::string_view id);

// The entity's curve, refused for unknown, projected and curveless entities
// ("'sl1' is a slot; explode it first").
base::Result<Curve2d, std::string> find_editable_curve(const std::vector<part::SketchEntity>& entities,
                                                       std::string_view id);
// The type name of the entity with that id; empty when there is none.
std::string entity_kind_name(const std::vector<part::SketchEntity>& entities, std::string_view id);
// Puts `entity` in the place of the entity `id`, with that id and its
// construction flag.
base::Result<void, std::string> replace_entity(std::vector<part::SketchEntity>& entities, std::string_view id,
                                               part::SketchEntity entity);
// The stored ends of arcs and elliptical arcs, the curve's ends otherwise;
// NaN points for an entity without a curve.
std::pair<Point2, Point2> entity_end_points(const part::SketchEntity& entity);
// "start" when `p` is no farther from the start than from the end.
std::string_view nearest_end_name(const part::SketchEntity& entity, Point2 p);

}  // namespace vantorel::core::sketch::edit
