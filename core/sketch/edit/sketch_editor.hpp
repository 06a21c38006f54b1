#pragma once
// The working state of one batch of sketch edits. The batch's caller builds
// one editor from a sketch's lists, applies the edits in order and, at the
// first failure, discards the editor: the lists here are copies, so a failed
// batch leaves the sketch as it was.
//
// Ids: a new id is its prefix and one more than the largest number after
// that prefix among `used_ids`, which holds every id present when the batch
// started and every id handed out since; nothing leaves it, so an id is
// never handed out twice in a batch.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "core/part/sketch/constraints.hpp"
#include "core/part/sketch/dimensions.hpp"
#include "core/part/sketch/entities.hpp"
#include "core/sketch/edit/sketch_edit.hpp"
#include "core/sketch/edit/sketch_transform.hpp"

namespace vantorel::core::sketch::edit {

using EditResult = base::Result<void, std::string>;

class SketchEditor {
 public:
  SketchEditor(std::vector<part::SketchEntity> entities, std::vector<part::SketchConstraint> constraints,
               std::vector<part::SketchDimension> dimensions);

  std::vector<part::SketchEntity> entities;
  std::vector<part::SketchConstraint> constraints;
  std::vector<part::SketchDimension> dimensions;
  std::vector<std::string> created;  // in creation order
  std::vector<std::string> notes;    // in the order they arise
  std::unordered_set<std::string> used_ids;  // membership only, never iterated for order
  double scale = 1.0;                        // max(1, diagonal of the entities' box)
  double tolerance = 1e-6;                   // kToleranceOfScale × scale

  // Applies one edit. On failure the editor may hold part of the edit: the
  // caller drops it.
  EditResult apply(const SketchEdit& edit);

  // A new id after `prefix`, recorded in `used_ids`.
  std::string fresh_id(std::string_view prefix);
  // Gives `entity` a fresh id by its kind, appends it, records it in
  // `created`; returns the id.
  std::string add_entity(part::SketchEntity entity);
  // Appends a constraint with a fresh "k" id.
  void add_relation(part::ConstraintKind kind, std::vector<std::string> refs);
  // Appends a dimension with a fresh "d" id.
  void add_dimension(part::SketchDimension dimension);

  // Relation upkeep while geometry changes; `op` names the edit in notes
  // ("trim: removed k3, d2").
  void drop_length_dimensions(std::string_view id, std::string_view op);
  void drop_relations_on_refs(const std::vector<std::string>& refs, std::string_view op);
  void add_end_on_curve(std::string_view id, std::string_view end, std::string_view curve_id);
  void rename_refs(std::string_view old_ref, std::string_view new_ref);
  void delete_entities(const std::vector<std::string>& ids);

  // Moves the selection by transforms[0] in place (relations to geometry
  // that stayed, and kinds the class does not keep, are removed with a
  // note), or copies it once per transform with the relations that lie
  // wholly in the selection. A repeated id counts once.
  EditResult transform_entities(const std::vector<std::string>& ids, const std::vector<SketchTransform>& transforms,
                                bool copy, TransformClass kind);
  // One transformed copy of each entity, added with fresh ids; returns the
  // (source, copy) id pairs in selection order.
  base::Result<std::vector<std::pair<std::string, std::string>>, std::string> copy_entities(
      const std::vector<std::string>& ids, const SketchTransform& transform, TransformClass kind);

 private:
  // Set when fresh_id found no number left after a prefix; apply fails the
  // edit then, so an exhausted prefix never yields a reused id.
  std::optional<std::string> exhausted_prefix_;
  // The largest number in use after each prefix asked for, valid while
  // used_ids holds `counted_ids_` entries (an insertion from outside the
  // editor changes the count and empties the cache).
  std::unordered_map<std::string, unsigned long long> largest_by_prefix_;
  std::size_t counted_ids_ = 0;
  EditResult dispatch(const SketchEdit& edit);
};

// The relations that no longer resolve after a batch are dropped, in order,
// with one note "removed relations that no longer apply: <labels>".
void remove_unresolved_relations(SketchEditor& editor);

}  // namespace vantorel::core::sketch::edit
