/*
 * Moves or copies a selection of sketch entities and decides which constraints and dimensions
 * follow. Two tables tell which kinds stay true under a class of transform, and every decision
 * combines them with how many of a relation's references belong to the selection. A move edits
 * entities in place and erases relations that no longer hold, whereas a copy leaves the originals
 * alone and appends remapped duplicates of relations lying wholly inside the selection.
 */
#include "core/sketch/edit/moved_relations.hpp"

#include <algorithm>

#include "core/sketch/edit/entity_ids.hpp"
#include "core/sketch/edit/sketch_editor.hpp"
#include "core/sketch/edit/sketch_references.hpp"

namespace vantorel::core::sketch::edit {

namespace {

// A relation stays if none of its references moved, or if all moved and its kind is carried. A
// partly moved one always goes: with "l1.end" and "l2.start" and only l1 moved, the count is 1 of
// 2. Relations without references are kept.
template <class R>
bool survives(const R& relation, bool carried, const MovedSet& moved) {
  if (relation.refs.empty()) return true;
  const auto count = std::count_if(relation.refs.begin(), relation.refs.end(), [&](const std::string& r) {
    return moved.contains(std::string(ref_entity_part(r)));
  });
  if (count == 0) return true;
  return static_cast<std::size_t>(count) == relation.refs.size() && carried;
}

// The selection with repeated ids dropped, first occurrence kept.
std::vector<std::string> distinct(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  MovedSet seen;
  for (const std::string& id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) {
    if (!out.empty()) out += ", ";
    out += id;
  }
  return out;
}

}  // namespace

// Translation and scaling keep directions, so horizontal and vertical lines stay so; other classes
// may turn them. A fix ties geometry to its old place and is never carried.
bool constraint_kind_carried(part::ConstraintKind kind, TransformClass c) {
  using K = part::ConstraintKind;
  if (kind == K::kFix) return false;
  if (kind == K::kHorizontal || kind == K::kVertical) {
    return c == TransformClass::kTranslation || c == TransformClass::kScale;
  }
  return true;
}

// Angles keep their size under every class. Horizontal and vertical distances depend on the axes,
// so they hold under translation only. Other dimensions hold unless lengths are scaled: a length
// of 10 would measure 20 after doubling.
bool dimension_kind_carried(part::DimensionKind kind, TransformClass c) {
  using K = part::DimensionKind;
  if (kind == K::kAngle) return true;
  if (kind == K::kHorizontalDistance || kind == K::kVerticalDistance) return c == TransformClass::kTranslation;
  return c != TransformClass::kScale;
}

bool constraint_survives_move(const part::SketchConstraint& constraint, const MovedSet& moved, TransformClass c) {
  return survives(constraint, constraint_kind_carried(constraint.type, c), moved);
}

bool dimension_survives_move(const part::SketchDimension& dimension, const MovedSet& moved, TransformClass c) {
  return survives(dimension, dimension_kind_carried(dimension.type, c), moved);
}

// Also true for an empty list.
bool refs_all_mapped(const std::vector<std::string>& refs, const IdMap& map) {
  return std::all_of(refs.begin(), refs.end(),
                     [&](const std::string& r) { return map.contains(std::string(ref_entity_part(r))); });
}

// Replaces the entity part and keeps the suffix: with l1 mapped to l5, "l1.start" becomes
// "l5.start" and a bare "l1" becomes "l5". Each entity must be in the map, otherwise at() throws,
// so callers test refs_all_mapped first.
std::vector<std::string> remap_refs(const std::vector<std::string>& refs, const IdMap& map) {
  std::vector<std::string> out;
  out.reserve(refs.size());
  for (const std::string& r : refs) {
    const std::size_t dot = r.find('.');
    const std::string& to = map.at(r.substr(0, dot));
    out.push_back(dot == std::string::npos ? to : to + r.substr(dot));
  }
  return out;
}

// Adds one transformed copy per distinct id and returns pairs of source and copy id in selection
// order. Relations are handled in a second pass because remapping needs the complete map.
base::Result<std::vector<std::pair<std::string, std::string>>, std::string> SketchEditor::copy_entities(
    const std::vector<std::string>& ids_in, const SketchTransform& t, TransformClass kind) {
  const std::vector<std::string> ids = distinct(ids_in);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& id : ids) {
    auto found = find_sketch_entity(entities, id);
    if (!found) return base::Err(std::move(found.error()));
    // The copy is made before add_entity grows the vector, which may invalidate the found pointer.
    part::SketchEntity copy = transform_sketch_entity(*found.value(), t);
    pairs.emplace_back(id, add_entity(std::move(copy)));
  }
  // Reflected copies get no duplicated relations; the caller receives just the pairs.
  if (kind == TransformClass::kReflection) return pairs;
  IdMap map;
  for (const auto& [from, to] : pairs) map[from] = to;
  // The count is taken beforehand so that the loop does not visit the duplicates it appends.
  const std::size_t constraint_count = constraints.size();
  for (std::size_t i = 0; i < constraint_count; ++i) {
    // This reference may dangle after push_back, so everything needed from it is read before then.
    const part::SketchConstraint& c = constraints[i];
    if (!refs_all_mapped(c.refs, map) || !constraint_kind_carried(c.type, kind)) continue;
    part::SketchConstraint copy{std::nullopt, c.type, remap_refs(c.refs, map)};
    copy.id = fresh_id("k");
    constraints.push_back(std::move(copy));
  }
  const std::size_t dimension_count = dimensions.size();
  for (std::size_t i = 0; i < dimension_count; ++i) {
    const part::SketchDimension& d = dimensions[i];
    if (!refs_all_mapped(d.refs, map) || !dimension_kind_carried(d.type, kind)) continue;
    part::SketchDimension copy = d;
    copy.refs = remap_refs(d.refs, map);
    copy.id = fresh_id("d");
    // The label is a position in the sketch and has to travel with the copied geometry.
    if (copy.label) copy.label = t.point(*copy.label);
    dimensions.push_back(std::move(copy));
  }
  return pairs;
}

// Checks every id before changing anything, so an unknown or projected entity fails the whole
// request. Copying applies each transform to the originals: 2 entities and 3 transforms give 6 new
// entities. Moving uses the first transform alone, and an empty transform list changes nothing in
// either mode.
EditResult SketchEditor::transform_entities(const std::vector<std::string>& ids_in,
                                            const std::vector<SketchTransform>& transforms, bool copy,
                                            TransformClass kind) {
  if (ids_in.empty()) return base::Err(std::string("select entities"));
  // Without this, an entity listed twice would be moved twice.
  const std::vector<std::string> ids = distinct(ids_in);
  for (const std::string& id : ids) {
    auto found = find_sketch_entity(entities, id);
    if (!found) return base::Err(std::move(found.error()));
    if (is_projected(*found.value())) {
      return base::Err("'" + id + "' is projected from the model and cannot be moved");
    }
  }
  if (copy) {
    for (const SketchTransform& t : transforms) {
      auto copied = copy_entities(ids, t, kind);
      if (!copied) return base::Err(std::move(copied.error()));
    }
    return {};
  }
  if (transforms.empty()) return {};
  const SketchTransform& t = transforms.front();
  const MovedSet moved(ids.begin(), ids.end());
  for (const std::string& id : ids) {
    part::SketchEntity* e = find_sketch_entity_mut(entities, id).value();
    *e = transform_sketch_entity(*e, t);
  }
  std::vector<std::string> removed;
  std::erase_if(constraints, [&](const part::SketchConstraint& c) {
    // Survival is judged against the full moved set, so the outcome does not depend on the order
    // of the selection.
    if (constraint_survives_move(c, moved, kind)) return false;
    if (c.id && !c.id->empty()) removed.push_back(*c.id);
    return true;
  });
  std::erase_if(dimensions, [&](const part::SketchDimension& d) {
    if (dimension_survives_move(d, moved, kind)) return false;
    if (d.id && !d.id->empty()) removed.push_back(*d.id);
    return true;
  });
  // Runs after the erasing, so a remaining dimension with references has either all of them moved,
  // and its label follows, or none, and its label stays put.
  for (part::SketchDimension& d : dimensions) {
    const bool inside = std::all_of(d.refs.begin(), d.refs.end(), [&](const std::string& r) {
      return moved.contains(std::string(ref_entity_part(r)));
    });
    if (inside && d.label) d.label = t.point(*d.label);
  }
  // Constraint ids come before dimension ids. Relations without an id are removed too but cannot
  // be listed.
  if (!removed.empty()) notes.push_back("relations to geometry that did not move were removed: " + join(removed));
  return {};
}

}  // namespace vantorel::core::sketch::edit
