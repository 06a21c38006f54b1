// The explode edit: a slot or arc slot becomes the lines and arcs of its
// outline, joined end to end by coincident and tangent constraints; a text
// becomes one control spline per glyph contour. The composite entity and
// its relations go.
#include <cmath>

#include "core/sketch/curves/curve_entities.hpp"
#include "core/sketch/curves/entity_curves.hpp"
#include "core/sketch/edit/edit_kinds_impl.hpp"
#include "core/sketch/edit/entity_ids.hpp"
#include "core/sketch/text/text_outlines.hpp"

namespace vantorel::core::sketch::edit {

namespace {

double distance(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Names the stored end of the piece that lies closer to q, with "start" on a tie. Asking by
// position keeps the caller independent of the direction in which a piece was stored.
std::string_view end_near(const part::SketchEntity& piece, Point2 q) {
  const auto [s, e] = entity_end_points(piece);
  return distance(s, q) <= distance(e, q) ? "start" : "end";
}

// The outline is computed before the slot is deleted, so a failure there leaves the sketch
// untouched. The slot must not refer into editor.entities, since the deletion would leave it
// dangling; apply_explode passes a local copy.
EditResult explode_slot(SketchEditor& editor, const part::SketchEntity& slot, const std::string& id) {
  auto curves = slot_outline_curves(slot);
  if (!curves) return base::Err(std::move(curves.error()));
  const bool construction = is_construction(slot);
  editor.delete_entities({id});
  std::vector<std::string> ids;
  // Ids are pushed in outline order, so ids[k] always belongs to the curve at index k; the joining
  // loop relies on this.
  for (const Curve2d& c : curves.value()) {
    ids.push_back(editor.add_entity(entity_from_curve(c, std::string(), construction, "arc")));
  }
  // A single piece would be its own neighbour and end up related to itself.
  if (ids.size() < 2) return {};
  for (std::size_t k = 0; k < ids.size(); ++k) {
    // Wraps round to close the outline: with 4 pieces, k = 3 joins piece 3 to piece 0, which makes
    // 4 joints and 8 relations.
    const std::size_t m = (k + 1) % ids.size();
    const Point2 q = curves.value()[k].point_at(1.0);
    // The lookup cannot fail, because these ids were added just above. The point q is where curve
    // k ends, and both neighbours are asked which of their own ends lies there.
    const std::string ek(end_near(*find_sketch_entity(editor.entities, ids[k]).value(), q));
    const std::string em(end_near(*find_sketch_entity(editor.entities, ids[m]).value(), q));
    editor.add_relation(part::ConstraintKind::kCoincident, {ids[k] + "." + ek, ids[m] + "." + em});
    editor.add_relation(part::ConstraintKind::kTangent, {ids[k], ids[m]});
  }
  return {};
}

// Each Bezier outline curve becomes one spline; curves of other kinds are skipped in both loops.
// As with slots, the text must be a copy that outlives the deletion.
EditResult explode_text(SketchEditor& editor, const part::TextEntity& text) {
  auto outlines = text_entity_outlines(text);
  if (!outlines) return base::Err(std::move(outlines.error()));
  // Check every chain before anything changes.
  for (const Curve2d& c : outlines.value().curves) {
    const auto* chain = std::get_if<Curve2d::Bezier>(&c.kind);
    if (chain == nullptr) continue;
    bool empty = chain->segments.empty();
    // A segment without control points counts as empty too, not just a chain without segments.
    for (const BezierSegment& s : chain->segments) empty = empty || s.empty();
    if (empty) return base::Err("text '" + text.id + "' has an empty outline curve");
  }
  const std::string id = text.id;
  const bool construction = text.construction;
  editor.delete_entities({id});
  for (const Curve2d& c : outlines.value().curves) {
    const auto* chain = std::get_if<Curve2d::Bezier>(&c.kind);
    if (chain == nullptr) continue;
    const BsplineData data = bezier_chain_to_bspline(chain->segments);
    part::SplineEntity s;
    for (const Point2& p : data.points) s.points.push_back({p.x, p.y});
    // With the control kind the points are control points rather than points on the curve, so
    // degree, knots and weights have to be carried along with them.
    s.kind = part::SplineKind::kControl;
    s.degree = static_cast<std::uint32_t>(data.degree);
    s.knots = data.knots;
    s.weights = data.weights;
    s.construction = construction;
    editor.add_entity(std::move(s));
  }
  return {};
}

}  // namespace

EditResult apply_explode(SketchEditor& editor, const std::string& id) {
  auto found = find_sketch_entity(editor.entities, id);
  if (!found) return base::Err(std::move(found.error()));
  // Copied by value because the helpers delete this entity from the editor while still reading
  // from it.
  const part::SketchEntity entity = *found.value();
  if (std::holds_alternative<part::SlotEntity>(entity) || std::holds_alternative<part::ArcSlotEntity>(entity)) {
    return explode_slot(editor, entity, id);
  }
  if (const auto* text = std::get_if<part::TextEntity>(&entity)) return explode_text(editor, *text);
  return base::Err("only slots and text can be exploded ('" + id + "' is a " +
                   std::string(part::entity_type_name(entity)) + ")");
}

}  // namespace vantorel::core::sketch::edit
