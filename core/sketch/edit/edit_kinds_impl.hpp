/*
 * Declares functions that each carry out one kind of edit on the editor passed in and report
 * success or refusal through the shared EditResult.
 */
#pragma once
// The edit kinds carried out outside the editor's own file; used by this
// folder only.
#include <string>

#include "core/sketch/edit/sketch_editor.hpp"

namespace vantorel::core::sketch::edit {

EditResult apply_trim(SketchEditor& editor, const std::string& id, EditVector at);
EditResult apply_extend(SketchEditor& editor, const std::string& id, EditVector at);
EditResult apply_split(SketchEditor& editor, const std::string& id, EditVector at);
EditResult apply_offset(SketchEditor& editor, const SketchEdit::Offset& edit);
// A refused corner edit must leave the editor's entities and constraints as they were; the corner
// tests compare both lists after a refusal.
EditResult apply_fillet(SketchEditor& editor, const SketchEdit::Fillet& edit);
// The edit may set distance2 or angle but not both; with neither, the cut takes the same distance
// off both lines.
EditResult apply_chamfer(SketchEditor& editor, const SketchEdit::Chamfer& edit);
EditResult apply_mirror(SketchEditor& editor, const SketchEdit::Mirror& edit);
EditResult apply_move(SketchEditor& editor, const SketchEdit::Move& edit);
EditResult apply_rotate(SketchEditor& editor, const SketchEdit::Rotate& edit);
EditResult apply_scale(SketchEditor& editor, const SketchEdit::Scale& edit);
EditResult apply_linear_pattern(SketchEditor& editor, const SketchEdit::LinearPattern& edit);
EditResult apply_circular_pattern(SketchEditor& editor, const SketchEdit::CircularPattern& edit);
EditResult apply_explode(SketchEditor& editor, const std::string& id);

}  // namespace vantorel::core::sketch::edit
