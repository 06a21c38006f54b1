// Trim and extend: cut one curve entity where the rest of the sketch
// crosses it (tp is the picked parameter; "before" and "after" are the
// nearest cuts on either side), or lengthen a line or arc to the first
// entity it reaches. New ends are tied to their cutters.
#include <cmath>
#include <optional>

#include "core/sketch/curves/curve_entities.hpp"
#include "core/sketch/edit/cut_points.hpp"
#include "core/sketch/edit/edit_kinds_impl.hpp"
#include "core/sketch/edit/entity_ids.hpp"
#include "core/sketch/edit/record_operations.hpp"

namespace vantorel::core::sketch::edit {

namespace {

// Cuts this close to an open curve's ends do not count.
constexpr double kEndCut = 1e-7;
// Mirror of kEndCut at the far end: 1 − 1e-7. Both comparisons are strict, so a cut exactly on
// either bound is dropped too.
constexpr double kFarEndCut = 0.9999999;
// The probe of an extension starts beyond this parameter.
constexpr double kProbeStart = 1e-9;
constexpr double kZeroLine = 1e-300;
// An extension probe for a line is 10 · scale + 1000 long, so a scale of 50 gives 1500. The fixed
// part keeps the probe long when the scale is near zero.
constexpr double kProbeScales = 10.0;
constexpr double kProbeFixed = 1000.0;

// Keeps the part of a closed curve that runs from the cut after the pick round to the cut before
// it. Needs a non-empty list sorted by t, since the loop takes the last cut below tp and the first
// above it; apply_trim has already handled the empty list.
EditResult trim_closed(SketchEditor& editor, const std::string& id, const Curve2d& c, double tp,
                       const std::vector<SketchCut>& cuts, const std::string& kind, bool construction) {
  if (cuts.size() == 1) return base::Err("'" + id + "' is closed: trimming needs two intersections");
  const SketchCut* before = nullptr;
  const SketchCut* after = nullptr;
  for (const SketchCut& cut : cuts) {
    if (cut.t < tp) before = &cut;
    if (cut.t > tp && after == nullptr) after = &cut;
  }
  // No cut below tp means the nearest one lies back across the seam, so it is the last in the
  // list; the next line wraps the other way. With cuts at 0.1 and 0.9 and tp = 0.05, before
  // becomes 0.9 and after is 0.1.
  if (before == nullptr) before = &cuts.back();
  if (after == nullptr) after = &cuts.front();
  // The bounds may descend: with the same cuts and tp = 0.5 this asks for 0.9 to 0.1, the piece
  // that passes through the seam.
  const Curve2d piece = c.sub_curve(after->t, before->t);
  if (auto r = replace_entity(editor.entities, id, entity_from_curve(piece, id, construction, kind)); !r) return r;
  editor.drop_length_dimensions(id, "trim");
  // Looked up again because the entity was just replaced. Its ends are then named by position, so
  // each tie lands on the end that really lies at that cutter.
  const part::SketchEntity& now = *find_sketch_entity(editor.entities, id).value();
  editor.add_end_on_curve(id, nearest_end_name(now, piece.point_at(0.0)), after->cutter);
  editor.add_end_on_curve(id, nearest_end_name(now, piece.point_at(1.0)), before->cutter);
  return {};
}

EditResult trim_open(SketchEditor& editor, const std::string& id, const Curve2d& c, double tp,
                     const std::vector<SketchCut>& cuts, const std::string& kind, bool construction) {
  const SketchCut* before = nullptr;
  const SketchCut* after = nullptr;
  for (const SketchCut& cut : cuts) {
    if (cut.t < tp) before = &cut;
    if (cut.t > tp && after == nullptr) after = &cut;
  }
  // The list is not empty here, so this is reached only when no cut is strictly below or above tp,
  // as when the single cut lies exactly at the pick.
  if (before == nullptr && after == nullptr) {
    return base::Err("'" + id + "' has no cut on either side of the picked point");
  }
  editor.drop_length_dimensions(id, "trim");
  if (kind == "spline") editor.drop_relations_on_refs(constraint_refs_with_prefix(editor.constraints, id + ".p"), "trim");
  if (before == nullptr) {
    // The start moves to the cut, so what held it in its old place must go. This has to come
    // before add_end_on_curve, or the new tie on the same ref would be dropped with the old ones.
    editor.drop_relations_on_refs({id + ".start"}, "trim");
    auto r = replace_entity(editor.entities, id, entity_from_curve(c.sub_curve(after->t, 1.0), id, construction, kind));
    if (!r) return r;
    editor.add_end_on_curve(id, "start", after->cutter);
    return {};
  }
  if (after == nullptr) {
    editor.drop_relations_on_refs({id + ".end"}, "trim");
    auto r = replace_entity(editor.entities, id, entity_from_curve(c.sub_curve(0.0, before->t), id, construction, kind));
    if (!r) return r;
    editor.add_end_on_curve(id, "end", before->cutter);
    return {};
  }
  part::SketchEntity first = entity_from_curve(c.sub_curve(0.0, before->t), id, construction, kind);
  // The second piece has no id yet; add_entity returns the one it is known by.
  part::SketchEntity second = entity_from_curve(c.sub_curve(after->t, 1.0), std::string(), construction, kind);
  const std::string before_cutter = before->cutter, after_cutter = after->cutter;
  if (auto r = replace_entity(editor.entities, id, std::move(first)); !r) return r;
  const std::string new_id = editor.add_entity(std::move(second));
  // The old far end now belongs to the new piece, so its relations follow it. Renaming must come
  // before the ties below: otherwise the new tie on this entity's end would be moved to the new
  // piece as well.
  editor.rename_refs(id + ".end", new_id + ".end");
  // Both pieces keep the direction of the whole: if the line was horizontal, the new piece gets
  // its own horizontal relation.
  for (part::ConstraintKind k : axis_constraint_kinds(editor.constraints, id)) editor.add_relation(k, {new_id});
  editor.add_end_on_curve(id, "end", before_cutter);
  editor.add_end_on_curve(new_id, "start", after_cutter);
  return {};
}

}  // namespace

EditResult apply_trim(SketchEditor& editor, const std::string& id, EditVector at) {
  auto curve = find_editable_curve(editor.entities, id);
  if (!curve) return base::Err(std::move(curve.error()));
  const Curve2d& c = curve.value();
  // The pick need not lie on the curve; the closest point counts. A pick at (15, 0.5) on a line
  // from (0, 0) to (30, 0) gives 0.5.
  const double tp = c.closest_param(Point2{at[0], at[1]}).t;
  const bool closed = curve_is_closed(c);
  std::vector<SketchCut> cuts = find_cuts(editor, id, c);
  // Neighbours that merely touch an open curve's ends would otherwise count as cutters and leave
  // slivers of no length. A closed curve keeps its cuts near 0 and 1, because its seam is not an
  // end.
  if (!closed) std::erase_if(cuts, [](const SketchCut& cut) { return !(cut.t > kEndCut && cut.t < kFarEndCut); });
  const std::string kind = entity_kind_name(editor.entities, id);
  const bool construction = is_construction(*find_sketch_entity(editor.entities, id).value());
  // Deleting counts as success and is reported through a note. The early return also guards the
  // front() and back() calls in trim_closed.
  if (cuts.empty()) {
    editor.delete_entities({id});
    editor.notes.push_back("'" + id + "' had no intersections and was deleted");
    return {};
  }
  return closed ? trim_closed(editor, id, c, tp, cuts, kind, construction)
                : trim_open(editor, id, c, tp, cuts, kind, construction);
}

EditResult apply_extend(SketchEditor& editor, const std::string& id, EditVector at) {
  auto found = find_sketch_entity(editor.entities, id);
  if (!found) return base::Err(std::move(found.error()));
  auto curve = find_editable_curve(editor.entities, id);
  if (!curve) return base::Err(std::move(curve.error()));
  const Point2 pick{at[0], at[1]};
  const auto d = [](Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); };
  std::string end;
  std::optional<Curve2d> probe;
  if (const auto* line = std::get_if<Curve2d::Line>(&curve.value().kind)) {
    const double len = d(line->start, line->end);
    // Written as a negated comparison so that a NaN length is refused too, before it is used as a
    // divisor.
    if (!(len > kZeroLine) || !std::isfinite(len)) return base::Err(std::string("zero-length line"));
    const Point2 u{(line->end.x - line->start.x) / len, (line->end.y - line->start.y) / len};
    const double l = kProbeScales * editor.scale + kProbeFixed;
    // The end nearer to the pick is extended; a tie goes to the end point.
    if (d(pick, line->end) <= d(pick, line->start)) {
      end = "end";
      // The probe starts at the chosen end and runs outward, so a smaller t on it means an entity
      // reached sooner.
      probe = Curve2d{Curve2d::Line{line->end, {line->end.x + l * u.x, line->end.y + l * u.y}}};
    } else {
      end = "start";
      probe = Curve2d{Curve2d::Line{line->start, {line->start.x - l * u.x, line->start.y - l * u.y}}};
    }
  } else if (const auto* arc = std::get_if<Curve2d::Arc>(&curve.value().kind);
             arc != nullptr && std::holds_alternative<part::ArcEntity>(*found.value())) {
    // A curve of arc shape that belongs to another kind of entity does not get here; it falls
    // through to the refusal below.
    const auto& stored = std::get<part::ArcEntity>(*found.value());
    const Point2 s{stored.start[0], stored.start[1]}, e{stored.end[0], stored.end[1]};
    // The probe covers just the open gap of the circle, so an extended arc cannot run past its own
    // other end. A quarter arc leaves 270° to search.
    const double rest = kFullTurn - arc->sweep;
    if (d(pick, e) <= d(pick, s)) {
      end = "end";
      probe = Curve2d{Curve2d::Arc{arc->radius, arc->start_angle + arc->sweep, rest, arc->center}};
    } else {
      end = "start";
      // The negative sweep walks the same gap backwards from the start.
      probe = Curve2d{Curve2d::Arc{arc->radius, arc->start_angle, -rest, arc->center}};
    }
  } else {
    return base::Err("only lines and arcs can be extended ('" + id + "' is a " +
                     std::string(part::entity_type_name(*found.value())) + ")");
  }
  const std::vector<SketchCut> cuts = find_cuts(editor, id, *probe);
  const SketchCut* chosen = nullptr;
  for (const SketchCut& cut : cuts) {
    // Takes the smallest t whatever the order of the list. Cuts at the probe's very start are
    // skipped, or an end already touching an entity would be extended by nothing.
    if (cut.t > kProbeStart && (chosen == nullptr || cut.t < chosen->t)) chosen = &cut;
  }
  if (chosen == nullptr) return base::Err("'" + id + "' does not reach any other entity when extended");
  const Point2 q = probe->point_at(chosen->t);
  const std::string cutter = chosen->cutter;
  // Old relations on the moving end go first, so that the tie added last survives.
  editor.drop_relations_on_refs({id + "." + end}, "extend");
  editor.drop_length_dimensions(id, "extend");
  if (auto r = set_entity_end_point(editor, id, end, q); !r) return r;
  editor.add_end_on_curve(id, end, cutter);
  return {};
}

}  // namespace vantorel::core::sketch::edit
