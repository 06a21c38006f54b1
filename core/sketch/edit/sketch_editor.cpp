/*
 * Runs sketch edits against one working copy of a sketch's entities, constraints and dimensions.
 * An edit enters through apply, goes to the handler for its kind, and that handler changes the
 * editor's lists through the shared helpers for adding, dropping, renaming and deleting. New
 * entities and relations draw their ids from fresh_id, which relies on used_ids growing and never
 * shrinking. Helpers that drop relations during an edit record the ids in notes, while plain
 * deletion is silent. remove_unresolved_relations is a separate step for after the edits, since it
 * judges references against the final entity list.
 */
#include "core/sketch/edit/sketch_editor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/sketch/curves/entity_curves.hpp"
#include "core/sketch/edit/edit_kinds_impl.hpp"
#include "core/sketch/edit/edit_tolerances.hpp"
#include "core/sketch/edit/entity_ids.hpp"
#include "core/sketch/edit/record_operations.hpp"
#include "core/sketch/edit/sketch_references.hpp"

namespace vantorel::core::sketch::edit {

namespace {

// Gathers the call operators of several lambdas into one overload set, so std::visit picks the
// lambda by the type of the active alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The separator is added only once there is text before it, so {"k3", "d2"} gives "k3, d2" and an
// empty list gives an empty string.
std::string join(const std::vector<std::string>& labels) {
  std::string out;
  for (const std::string& l : labels) {
    if (!out.empty()) out += ", ";
    out += l;
  }
  return out;
}

// Removal labels: relations without an id (or with an empty one) go silently.
template <class R>
void add_label(std::vector<std::string>& labels, const R& relation) {
  if (relation.id && !relation.id->empty()) labels.push_back(*relation.id);
}

// With no labels there is no note, even if relations were removed, because add_label skips those
// without an id.
void note_removed(std::vector<std::string>& notes, std::string_view op, const std::vector<std::string>& labels) {
  if (!labels.empty()) notes.push_back(std::string(op) + ": removed " + join(labels));
}

// Compares whole reference texts: a target "l1" matches the reference "l1" but not "l1.end".
bool uses_any(const std::vector<std::string>& refs, const std::vector<std::string>& targets) {
  for (const std::string& r : refs) {
    if (std::find(targets.begin(), targets.end(), r) != targets.end()) return true;
  }
  return false;
}

// Flags are set as the ids are looked up, so an unknown id in the middle leaves the earlier
// entities already changed. That is acceptable only because the caller discards the editor on
// failure.
EditResult apply_construction(SketchEditor& editor, const SketchEdit::Construction& edit) {
  for (const std::string& id : edit.entities) {
    auto found = find_sketch_entity_mut(editor.entities, id);
    if (!found) return base::Err(std::move(found.error()));
    set_construction(*found.value(), edit.on);
  }
  return {};
}

// Looks up each id before anything is erased, so an unknown id fails with the lists still whole.
// delete_entities itself ignores ids that match nothing, so this loop is what reports them.
EditResult apply_delete(SketchEditor& editor, const SketchEdit::Delete& edit) {
  for (const std::string& id : edit.entities) {
    if (!find_sketch_entity(editor.entities, id)) return base::Err(unknown_entity_message(id));
  }
  editor.delete_entities(edit.entities);
  return {};
}

EditResult apply_project(SketchEditor& editor, const SketchEdit::Project& edit) {
  if (edit.edges.empty()) return base::Err(std::string("give at least one edge point"));
  for (const EditPoint3& p : edit.edges) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      return base::Err(std::string("edge points must be finite"));
    }
  }
  // Adding starts only after the whole list has passed the finite check, so a bad second point
  // does not leave the first one behind. Each new point keeps its default position; the model edge
  // point is stored in projected, not in at.
  for (const EditPoint3& p : edit.edges) {
    part::PointEntity point;
    point.construction = edit.construction;
    point.projected = part::ProjectedRef{p, edit.body};
    editor.add_entity(std::move(point));
  }
  return {};
}

}  // namespace

// The body reads the members, not the parameters, because the parameters have already been moved
// from. Relations without an id add nothing to used_ids.
SketchEditor::SketchEditor(std::vector<part::SketchEntity> entities_in,
                           std::vector<part::SketchConstraint> constraints_in,
                           std::vector<part::SketchDimension> dimensions_in)
    : entities(std::move(entities_in)), constraints(std::move(constraints_in)), dimensions(std::move(dimensions_in)) {
  for (const part::SketchEntity& e : entities) used_ids.insert(part::entity_id(e));
  for (const part::SketchConstraint& c : constraints) {
    if (c.id) used_ids.insert(*c.id);
  }
  for (const part::SketchDimension& d : dimensions) {
    if (d.id) used_ids.insert(*d.id);
  }
  // Measured on the starting entities. A box of 30 by 40 has the diagonal 50, so scale is 50; an
  // empty or tiny sketch gets 1, which keeps the tolerance from shrinking towards zero.
  const double diagonal = curves_bounding_box(entities);
  scale = diagonal > 1.0 ? diagonal : 1.0;
  tolerance = kToleranceOfScale * scale;
}

// Looks up the largest number used after the prefix, scanning used_ids only when no cached value
// exists, and hands out the next one. With "l1" and "p2" in use, the prefix "p" gives "p3" and the
// next call "p4". A prefix with no numbered id yet starts at 1.
std::string SketchEditor::fresh_id(std::string_view prefix) {
  // A differing count means ids were inserted without going through this method, so cached maxima
  // may be too low. The first call also lands here if the sketch had ids, since counted_ids_
  // starts at 0.
  if (used_ids.size() != counted_ids_) {
    largest_by_prefix_.clear();
    counted_ids_ = used_ids.size();
  }
  auto cached = largest_by_prefix_.find(std::string(prefix));
  if (cached == largest_by_prefix_.end()) {
    unsigned long long n = 0;
    for (const std::string& id : used_ids) {
      if (auto v = largest_id_number(prefix, id)) n = std::max(n, *v);
    }
    cached = largest_by_prefix_.emplace(std::string(prefix), n).first;
  }
  const unsigned long long n = cached->second;
  // Adding one to the largest value would wrap to 0 and could hand out a number already in use.
  // Only the first exhausted prefix is kept, for the message in apply.
  if (n == std::numeric_limits<unsigned long long>::max()) {
    if (!exhausted_prefix_) exhausted_prefix_ = std::string(prefix);
    // Never stored: apply fails the edit that asked for it.
    return std::string(prefix) + "+";
  }
  std::string id = std::string(prefix) + std::to_string(n + 1);
  // The new id may also be a number after another cached prefix that it
  // begins with (a caller's own prefix such as "l1" beside "l"): those
  // entries are counted again when next asked for.
  for (auto it = largest_by_prefix_.begin(); it != largest_by_prefix_.end();) {
    // For example, handing out "l12" for "l" erases a cached "l1" entry, because "l12" also reads
    // as number 2 after "l1". The entry for the prefix itself is spared and updated below.
    if (it->first != prefix && id.starts_with(it->first)) {
      it = largest_by_prefix_.erase(it);
    } else {
      ++it;
    }
  }
  cached = largest_by_prefix_.find(std::string(prefix));
  cached->second = n + 1;
  // Counting the insertion here keeps counted_ids_ equal to the set's size; otherwise each new id
  // would empty the cache on the next call.
  if (used_ids.insert(id).second) ++counted_ids_;
  return id;
}

// The id is written into the entity before the move into the list, and whatever id the caller had
// set is overwritten. The visit needs each entity kind to have an id member.
std::string SketchEditor::add_entity(part::SketchEntity entity) {
  std::string id = fresh_id(entity_id_prefix(entity));
  std::visit([&](auto& e) { e.id = id; }, entity);
  entities.push_back(std::move(entity));
  created.push_back(id);
  return id;
}

// The references are stored as given; whether they resolve is only tested later, by
// remove_unresolved_relations.
void SketchEditor::add_relation(part::ConstraintKind kind, std::vector<std::string> refs) {
  constraints.push_back(part::SketchConstraint{fresh_id("k"), kind, std::move(refs)});
}

void SketchEditor::add_dimension(part::SketchDimension dimension) {
  dimension.id = fresh_id("d");
  dimensions.push_back(std::move(dimension));
}

// Matches on the entity part of a reference, so for the id "l1" both "l1" and "l1.start" count,
// but "l10" does not. Dimensions of other kinds stay even if they refer to the entity.
void SketchEditor::drop_length_dimensions(std::string_view id, std::string_view op) {
  std::vector<std::string> labels;
  std::erase_if(dimensions, [&](const part::SketchDimension& d) {
    if (d.type != part::DimensionKind::kLength) return false;
    const bool on = std::any_of(d.refs.begin(), d.refs.end(),
                                [&](const std::string& r) { return ref_entity_part(r) == id; });
    if (on) add_label(labels, d);
    return on;
  });
  note_removed(notes, op, labels);
}

// Constraints are scanned before dimensions, and both feed one label list, so a single note names
// the constraints first, as in "k3, d2".
void SketchEditor::drop_relations_on_refs(const std::vector<std::string>& refs, std::string_view op) {
  std::vector<std::string> labels;
  std::erase_if(constraints, [&](const part::SketchConstraint& c) {
    const bool go = uses_any(c.refs, refs);
    if (go) add_label(labels, c);
    return go;
  });
  std::erase_if(dimensions, [&](const part::SketchDimension& d) {
    const bool go = uses_any(d.refs, refs);
    if (go) add_label(labels, d);
    return go;
  });
  note_removed(notes, op, labels);
}

// Ties an end point to the curve it now lies on: "l1", "end" and "c1" give a coincidence of
// "l1.end" with "c1". An unknown curve id or a kind outside the list below, such as a spline, adds
// nothing and reports nothing.
void SketchEditor::add_end_on_curve(std::string_view id, std::string_view end, std::string_view curve_id) {
  auto found = find_sketch_entity(entities, curve_id);
  if (!found) return;
  const part::SketchEntity& e = *found.value();
  const bool carries = std::holds_alternative<part::LineEntity>(e) || std::holds_alternative<part::ArcEntity>(e) ||
                       std::holds_alternative<part::CircleEntity>(e) ||
                       std::holds_alternative<part::EllipseEntity>(e) ||
                       std::holds_alternative<part::EllipticalArcEntity>(e);
  if (!carries) return;
  add_relation(part::ConstraintKind::kCoincident,
               {std::string(id) + "." + std::string(end), std::string(curve_id)});
}

// Replaces exact matches only: renaming "l1.end" touches neither "l1" nor "l1.start". To move
// everything that hangs on an entity, each of its point references has to be renamed in its own
// call.
void SketchEditor::rename_refs(std::string_view old_ref, std::string_view new_ref) {
  for (part::SketchConstraint& c : constraints) {
    for (std::string& r : c.refs) {
      if (r == old_ref) r = std::string(new_ref);
    }
  }
  for (part::SketchDimension& d : dimensions) {
    for (std::string& r : d.refs) {
      if (r == old_ref) r = std::string(new_ref);
    }
  }
}

// Entities go first, but the two relation filters depend only on the set of deleted ids, not on
// the entity list. used_ids is left alone so a deleted id is not handed out again, and created may
// still name deleted entities until remove_unresolved_relations prunes it.
void SketchEditor::delete_entities(const std::vector<std::string>& ids) {
  const IdSet deleted(ids.begin(), ids.end());
  std::erase_if(entities, [&](const part::SketchEntity& e) { return deleted.contains(part::entity_id(e)); });
  std::erase_if(constraints,
                [&](const part::SketchConstraint& c) { return !keep_relation_after_delete(deleted, c); });
  std::erase_if(dimensions,
                [&](const part::SketchDimension& d) { return !keep_dimension_after_delete(deleted, d.refs); });
}

// An error from the edit itself wins over the exhausted prefix. The check after dispatch is what
// turns the placeholder id from fresh_id into a failure, so edits should be run through here and
// not through dispatch alone.
EditResult SketchEditor::apply(const SketchEdit& edit) {
  EditResult result = dispatch(edit);
  if (result && exhausted_prefix_) {
    return base::Err("no new id is left after '" + *exhausted_prefix_ + "': the largest number is in use");
  }
  return result;
}

// There is no catch-all lambda, so a new edit kind without a handler here stops the build instead
// of being ignored at run time.
EditResult SketchEditor::dispatch(const SketchEdit& edit) {
  return std::visit(
      Overloaded{
          [&](const SketchEdit::Trim& e) { return apply_trim(*this, e.entity, e.at); },
          [&](const SketchEdit::Extend& e) { return apply_extend(*this, e.entity, e.at); },
          [&](const SketchEdit::Split& e) { return apply_split(*this, e.entity, e.at); },
          [&](const SketchEdit::Offset& e) { return apply_offset(*this, e); },
          [&](const SketchEdit::Fillet& e) { return apply_fillet(*this, e); },
          [&](const SketchEdit::Chamfer& e) { return apply_chamfer(*this, e); },
          [&](const SketchEdit::Mirror& e) { return apply_mirror(*this, e); },
          [&](const SketchEdit::Move& e) { return apply_move(*this, e); },
          [&](const SketchEdit::Rotate& e) { return apply_rotate(*this, e); },
          [&](const SketchEdit::Scale& e) { return apply_scale(*this, e); },
          [&](const SketchEdit::LinearPattern& e) { return apply_linear_pattern(*this, e); },
          [&](const SketchEdit::CircularPattern& e) { return apply_circular_pattern(*this, e); },
          [&](const SketchEdit::Explode& e) { return apply_explode(*this, e.entity); },
          [&](const SketchEdit::Construction& e) { return apply_construction(*this, e); },
          [&](const SketchEdit::Delete& e) { return apply_delete(*this, e); },
          [&](const SketchEdit::Project& e) { return apply_project(*this, e); },
      },
      edit.kind);
}

void remove_unresolved_relations(SketchEditor& editor) {
  // The map points into editor.entities, so that vector must not change while the relations are
  // filtered. Only the other lists are modified below.
  const EntitiesById by_id = entities_by_id(editor.entities);
  std::vector<std::string> labels;
  std::erase_if(editor.constraints, [&](const part::SketchConstraint& c) {
    return !retain_resolved_constraint(by_id, c, labels);
  });
  std::erase_if(editor.dimensions,
                [&](const part::SketchDimension& d) { return !retain_resolved_dimension(by_id, d, labels); });
  if (!labels.empty()) editor.notes.push_back("removed relations that no longer apply: " + join(labels));
  // An entity made by one edit and deleted by a later one is still listed in created, so such ids
  // are taken out here.
  std::erase_if(editor.created, [&](const std::string& id) { return !find_sketch_entity(editor.entities, id); });
}

}  // namespace vantorel::core::sketch::edit
