/*
 * Runs the edits through one SketchEditor, so a later edit works on the lists and ids left by the
 * earlier ones, and moves the editor's lists into the result.
 */
#include "core/sketch/edit/edit_batch.hpp"

namespace vantorel::core::sketch::edit {

base::Result<SketchEditBatch, std::string> apply_sketch_edits(const std::vector<part::SketchEntity>& entities,
                                                              const std::vector<part::SketchConstraint>& constraints,
                                                              const std::vector<part::SketchDimension>& dimensions,
                                                              std::span<const SketchEdit> edits) {
  SketchEditor editor(entities, constraints, dimensions);
  for (std::size_t i = 0; i < edits.size(); ++i) {
    auto applied = editor.apply(edits[i]);
    if (!applied) return base::Err("edits[" + std::to_string(i) + "]: " + applied.error());
  }
  // Must come after the last edit and before the lists are moved out, so that its removals and its
  // note reach the batch.
  remove_unresolved_relations(editor);
  return SketchEditBatch{std::move(editor.entities), std::move(editor.constraints), std::move(editor.dimensions),
                         std::move(editor.created), std::move(editor.notes)};
}

}  // namespace vantorel::core::sketch::edit
