/*
 * Looks up and rewrites sketch records by id and by textual reference of the form "id" or
 * "id.end". Lookups hand their error on to the caller, and a changed entity goes back into the
 * editor only after the change has succeeded. The remaining functions just scan reference lists
 * and leave the deleting or rewriting to their callers.
 */
#include "core/sketch/edit/record_operations.hpp"

#include "core/sketch/edit/entity_ids.hpp"
#include "core/sketch/edit/sketch_references.hpp"

namespace vantorel::core::sketch::edit {

namespace {

// One reference to a deleted entity is enough to drop the record, whichever end it names. An empty
// list refers to nothing and is kept.
bool refs_keep(const IdSet& deleted, const std::vector<std::string>& refs) {
  for (const std::string& ref : refs) {
    if (deleted.contains(std::string(ref_entity_part(ref)))) return false;
  }
  return true;
}

}  // namespace

EditResult set_entity_end_point(SketchEditor& editor, std::string_view id, std::string_view end, Point2 p) {
  auto found = find_sketch_entity(editor.entities, id);
  if (!found) return base::Err(std::move(found.error()));
  // The change is made on a copy, so a refusal for another kind of entity leaves the editor as it
  // was.
  part::SketchEntity copy = *found.value();
  const part::SketchPoint q{p.x, p.y};
  if (auto* line = std::get_if<part::LineEntity>(&copy)) {
    (end == "start" ? line->start : line->end) = q;
  } else if (auto* arc = std::get_if<part::ArcEntity>(&copy)) {
    (end == "start" ? arc->start : arc->end) = q;
  } else {
    return base::Err("'" + std::string(id) + "' is not a line or arc");
  }
  return replace_entity(editor.entities, id, std::move(copy));
}

base::Result<Point2, std::string> resolve_point_ref(const std::vector<part::SketchEntity>& entities,
                                                    std::string_view ref) {
  // Splits at the first dot: "l1.start" gives the id "l1" and the end name "start".
  const std::size_t dot = ref.find('.');
  if (dot == std::string_view::npos) return base::Err(std::string("bad point ref"));
  auto found = find_sketch_entity(entities, ref.substr(0, dot));
  if (!found) return base::Err(std::move(found.error()));
  const auto [start, end] = entity_end_points(*found.value());
  return ref.substr(dot + 1) == "start" ? start : end;
}

bool keep_relation_after_delete(const IdSet& deleted, const part::SketchConstraint& relation) {
  return refs_keep(deleted, relation.refs);
}

bool keep_dimension_after_delete(const IdSet& deleted, const std::vector<std::string>& refs) {
  return refs_keep(deleted, refs);
}

std::vector<std::string> constraint_refs_with_prefix(const std::vector<part::SketchConstraint>& constraints,
                                                     std::string_view prefix) {
  std::vector<std::string> out;
  for (const part::SketchConstraint& c : constraints) {
    for (const std::string& ref : c.refs) {
      // This is a plain text match, so the prefix "l1" would also take in "l10.start"; include the
      // dot to stay within one entity. Repeated references are kept.
      if (ref.starts_with(prefix)) out.push_back(ref);
    }
  }
  return out;
}

std::vector<part::ConstraintKind> axis_constraint_kinds(const std::vector<part::SketchConstraint>& constraints,
                                                        std::string_view id) {
  std::vector<part::ConstraintKind> out;
  for (const part::SketchConstraint& c : constraints) {
    const bool axis = c.type == part::ConstraintKind::kHorizontal || c.type == part::ConstraintKind::kVertical;
    // A reference to one end, such as "l1.start", does not count, nor does a constraint that
    // aligns two things.
    if (axis && c.refs.size() == 1 && c.refs[0] == id) out.push_back(c.type);
  }
  return out;
}

}  // namespace vantorel::core::sketch::edit
