// The split edit: an open curve entity cut in two at the parameter nearest
// the picked point; the first piece keeps the id, the second is new, and the
// relations on the old far end follow it to the second piece.
#include "core/sketch/curves/curve_entities.hpp"
#include "core/sketch/edit/edit_kinds_impl.hpp"
#include "core/sketch/edit/entity_ids.hpp"

namespace vantorel::core::sketch::edit {

namespace {
// Split parameters this close to an end leave an empty piece.
constexpr double kSplitEnd = 1e-6;
}  // namespace

EditResult apply_split(SketchEditor& editor, const std::string& id, EditVector at) {
  auto curve = find_editable_curve(editor.entities, id);
  if (!curve) return base::Err(std::move(curve.error()));
  const Curve2d& c = curve.value();
  if (curve_is_closed(c)) {
    return base::Err("'" + id + "' is closed: trim it, or split it at two points with two splits after a trim");
  }
  const double t = c.closest_param(Point2{at[0], at[1]}).t;
  if (!(t > kSplitEnd && t < 1.0 - kSplitEnd)) return base::Err(std::string("the split point is at an end"));
  const std::string kind = entity_kind_name(editor.entities, id);
  const bool construction = is_construction(*find_sketch_entity(editor.entities, id).value());
  part::SketchEntity first = entity_from_curve(c.sub_curve(0.0, t), id, construction, kind);
  part::SketchEntity second = entity_from_curve(c.sub_curve(t, 1.0), std::string(), construction, kind);
  editor.drop_length_dimensions(id, "split");
  if (auto replaced = replace_entity(editor.entities, id, std::move(first)); !replaced) return replaced;
  const std::string new_id = editor.add_entity(std::move(second));
  editor.rename_refs(id + ".end", new_id + ".end");
  editor.add_relation(part::ConstraintKind::kCoincident, {id + ".end", new_id + ".start"});
  return {};
}

}  // namespace vantorel::core::sketch::edit
