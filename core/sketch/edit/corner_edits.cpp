// Fillet and chamfer: a corner named by an end reference ("l1.end") is
// resolved to the two lines or arcs that meet there, each curve turned to
// start at the corner (C1, C2, unit tangents T1, T2 away from the corner).
// A fillet's centre X is where the two curves offset inwards by r cross; the
// tangent points B1, B2 are X's feet on the curves. The two entities are
// shortened to the new ends and tied to the new arc or line.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/number_text.hpp"
#include "base/total_order.hpp"
#include "core/sketch/curves/curve_edits.hpp"
#include "core/sketch/curves/curve_intersection.hpp"
#include "core/sketch/edit/edit_kinds_impl.hpp"
#include "core/sketch/edit/edit_tolerances.hpp"
#include "core/sketch/edit/entity_ids.hpp"
#include "core/sketch/edit/record_operations.hpp"

namespace vantorel::core::sketch::edit {

namespace {

// Tangents whose cross product is below this are parallel at the corner.
constexpr double kTangentCorner = 1e-9;
// A tangent point at or past this parameter leaves nothing of the entity.
constexpr double kFarEnd = 0.999999999;
// Chamfer lines closer than this angle (radians) to parallel do not cut.
constexpr double kParallelLines = 1e-6;
// Smallest angle, in radians, left for the chamfer triangle's third corner; near zero, the sine
// that distance2 is divided by would vanish.
constexpr double kAngleFit = 1e-9;
// A chamfer must leave more than this much of a line.
constexpr double kLengthSlack = 1e-9;
// Floor for the fillet's tolerance, so a very small sketch scale does not bring it down to
// nothing.
constexpr double kMinFootTolerance = 1e-9;

// The entity record keeps its own direction; only the curve here is turned. Parameter 0 is thus at
// the corner, while a new end point must be written back through the stored end name.
struct CornerArm {
  std::string id;
  std::string end;  // "start" or "end"
  Curve2d curve;    // oriented away from the corner
};

struct SketchCorner {
  Point2 point;
  CornerArm first;
  CornerArm second;
};

double dist(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Finds the entity named in the reference, then scans the sketch for other lines and arcs with an
// end near the same point. Succeeds when exactly two meet, with the named one as the first arm.
base::Result<SketchCorner, std::string> resolve_corner(const SketchEditor& editor, const std::string& corner) {
  const std::size_t dot = corner.find('.');
  if (dot == std::string::npos) return base::Err(std::string("corner must be an end point ref such as 'l1.end'"));
  const std::string end = corner.substr(dot + 1);
  if (end != "start" && end != "end") {
    return base::Err(std::string("corner must be the start or end of a line or arc"));
  }
  const std::string id = corner.substr(0, dot);
  auto named = find_sketch_entity(editor.entities, id);
  if (!named) return base::Err(std::move(named.error()));
  const auto [s, e] = entity_end_points(*named.value());
  const Point2 p = end == "start" ? s : e;
  const double reach = kTouchingTolerances * editor.tolerance;
  std::vector<std::pair<std::string, std::string>> arms{{id, end}};
  for (const part::SketchEntity& other : editor.entities) {
    const std::string& oid = part::entity_id(other);
    // Construction entities are left out of the scan, so a helper line through the corner does not
    // count as a third arm. The named entity itself may still be construction.
    if (oid == id || is_construction(other)) continue;
    if (!std::holds_alternative<part::LineEntity>(other) && !std::holds_alternative<part::ArcEntity>(other)) continue;
    const auto [os, oe] = entity_end_points(other);
    // An entity with both ends within reach is counted once, by its start.
    if (dist(os, p) <= reach) {
      arms.emplace_back(oid, "start");
    } else if (dist(oe, p) <= reach) {
      arms.emplace_back(oid, "end");
    }
  }
  // The count includes the named entity, so a loose end reports 1.
  if (arms.size() != 2) {
    return base::Err(std::to_string(arms.size()) + " lines/arcs meet at '" + corner +
                     "'; a fillet or chamfer needs exactly two");
  }
  CornerArm out[2];
  for (std::size_t i = 0; i < 2; ++i) {
    auto curve = find_editable_curve(editor.entities, arms[i].first);
    if (!curve) return base::Err(std::move(curve.error()));
    const part::SketchEntity& entity = *find_sketch_entity(editor.entities, arms[i].first).value();
    // The scan admits lines and arcs alone, but the named entity was put in without that test.
    if (!std::holds_alternative<part::LineEntity>(entity) && !std::holds_alternative<part::ArcEntity>(entity)) {
      return base::Err("'" + arms[i].first + "' is not a line or arc");
    }
    out[i] = CornerArm{arms[i].first, arms[i].second,
                       arms[i].second == "end" ? reversed_curve(curve.value()) : curve.value()};
  }
  return SketchCorner{p, out[0], out[1]};
}

}  // namespace

// Works out the centre and both tangent points before it touches the sketch, so a radius that does
// not fit is refused with the editor unchanged.
EditResult apply_fillet(SketchEditor& editor, const SketchEdit::Fillet& edit) {
  const double r = edit.radius;
  if (!(std::isfinite(r) && r > 0.0)) {
    return base::Err("fillet radius must be > 0 (got " + base::plain_number(r) + ")");
  }
  auto corner = resolve_corner(editor, edit.corner);
  if (!corner) return base::Err(std::move(corner.error()));
  // The corner holds its own copies of the ids, so c stays usable while the entities are edited
  // below.
  const SketchCorner& c = corner.value();
  const Point2 t1 = c.first.curve.tangent_at(0.0), t2 = c.second.curve.tangent_at(0.0);
  // The sine of the signed angle from the first tangent to the second; its sign tells on which
  // side the second curve lies.
  const double k = t1.x * t2.y - t1.y * t2.x;
  if (std::fabs(k) < kTangentCorner) {
    return base::Err(std::string("the two entities are tangent at the corner; nothing to round"));
  }
  // Opposite signs move both curves into the corner. With the corner at (0, 0), tangents (1, 0)
  // and (0, 1) and r = 2, the offsets are y = 2 and x = 2, the centre is (2, 2) and the feet are
  // (2, 0) and (0, 2).
  const double s = k >= 0 ? 1.0 : -1.0;
  auto o1 = offset_curve(c.first.curve, s * r);
  if (!o1) return base::Err("'" + c.first.id + "': " + o1.error());
  auto o2 = offset_curve(c.second.curve, -s * r);
  if (!o2) return base::Err("'" + c.second.id + "': " + o2.error());
  // The offset curves are lengthened because they may cross beyond their own ends; whether the
  // fillet fits is decided later from the feet.
  const std::optional<Curve2d> e1 = extend_curve(o1.value(), editor.scale);
  const std::optional<Curve2d> e2 = extend_curve(o2.value(), editor.scale);
  if (!e1 || !e2) return base::Err(std::string("cannot extend"));
  const double tol = std::max(kToleranceOfScale * editor.scale, kMinFootTolerance);
  const auto hits = intersect_curves(*e1, *e2, tol);
  if (hits.empty()) return base::Err(std::string("the fillet does not fit between these entities"));
  // Curves can cross more than once when an arc is involved. The crossing nearest the corner is
  // kept, and on a tie the earlier one.
  Point2 x = e1->point_at(hits.front().first);
  for (const auto& h : hits) {
    const Point2 p = e1->point_at(h.first);
    if (base::total_order_less(dist(p, c.point), dist(x, c.point))) x = p;
  }
  const std::string radius_text = base::plain_number(r);
  const auto f1 = foot_on_extended_curve(c.first.curve, x, editor.scale, tol);
  if (!f1) return base::Err("radius " + radius_text + " is too large for '" + c.first.id + "'");
  const auto f2 = foot_on_extended_curve(c.second.curve, x, editor.scale, tol);
  if (!f2) return base::Err("radius " + radius_text + " is too large for '" + c.second.id + "'");
  // The parameter runs from 0 at the corner to 1 at the far end, so a foot this far along would
  // use up the whole entity.
  if (f1->second >= kFarEnd || f2->second >= kFarEnd) {
    return base::Err("radius " + radius_text + " is too large for the selected corner");
  }
  const Point2 b1 = f1->first, b2 = f2->first;
  const std::string ref1 = c.first.id + "." + c.first.end, ref2 = c.second.id + "." + c.second.end;
  // The sketch changes from here on. Relations on the two ends and the length dimensions go first,
  // since they describe the old corner.
  editor.drop_relations_on_refs({ref1, ref2}, "fillet");
  editor.drop_length_dimensions(c.first.id, "fillet");
  editor.drop_length_dimensions(c.second.id, "fillet");
  if (auto moved = set_entity_end_point(editor, c.first.id, c.first.end, b1); !moved) return moved;
  if (auto moved = set_entity_end_point(editor, c.second.id, c.second.end, b2); !moved) return moved;
  auto first = find_sketch_entity(editor.entities, c.first.id);
  if (!first) return base::Err(std::move(first.error()));
  const bool construction = is_construction(*first.value());
  // The two halves of the cross product of B1 - X and B2 - X. For X = (2, 2), B1 = (2, 0), B2 =
  // (0, 2) it is 0 - 4, so ccw is false and the arc runs from B2 to B1, a counter-clockwise
  // quarter turn.
  const double q = (b1.x - x.x) * (b2.y - x.y), q2 = (b1.y - x.y) * (b2.x - x.x);
  const bool ccw = q > q2;
  part::ArcEntity arc;
  arc.center = {x.x, x.y};
  arc.start = ccw ? part::SketchPoint{b1.x, b1.y} : part::SketchPoint{b2.x, b2.y};
  arc.end = ccw ? part::SketchPoint{b2.x, b2.y} : part::SketchPoint{b1.x, b1.y};
  arc.construction = construction;
  const std::string arc_id = editor.add_entity(arc);
  // The names swap together with the arc's ends, so ref1 stays tied to the end at B1 whichever way
  // the arc runs.
  editor.add_relation(part::ConstraintKind::kCoincident, {ref1, arc_id + (ccw ? ".start" : ".end")});
  editor.add_relation(part::ConstraintKind::kCoincident, {ref2, arc_id + (ccw ? ".end" : ".start")});
  editor.add_relation(part::ConstraintKind::kTangent, {c.first.id, arc_id});
  editor.add_relation(part::ConstraintKind::kTangent, {c.second.id, arc_id});
  if (edit.dimension) {
    part::SketchDimension d;
    d.type = part::DimensionKind::kRadius;
    d.refs = {arc_id};
    d.value = r;
    editor.add_dimension(std::move(d));
  }
  return {};
}

// Like the fillet, refuses a bad size before the first edit. The first distance is measured along
// the line named in the reference.
EditResult apply_chamfer(SketchEditor& editor, const SketchEdit::Chamfer& edit) {
  const double d = edit.distance;
  if (!(std::isfinite(d) && d > 0.0)) {
    return base::Err("chamfer distance must be > 0 (got " + base::plain_number(d) + ")");
  }
  auto corner = resolve_corner(editor, edit.corner);
  if (!corner) return base::Err(std::move(corner.error()));
  const SketchCorner& c = corner.value();
  if (!std::holds_alternative<Curve2d::Line>(c.first.curve.kind) ||
      !std::holds_alternative<Curve2d::Line>(c.second.curve.kind)) {
    return base::Err(std::string("a sketch chamfer needs two lines"));
  }
  const Point2 t1 = c.first.curve.tangent_at(0.0), t2 = c.second.curve.tangent_at(0.0);
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
  // clamp prevents that.
  const double theta = std::acos(std::clamp(t1.x * t2.x + t1.y * t2.y, -1.0, 1.0));
  if (theta < kParallelLines || std::numbers::pi - theta < kParallelLines) {
    return base::Err(std::string("the lines are parallel at the corner"));
  }
  // With neither distance2 nor angle given, the chamfer cuts both lines equally.
  double d2 = d;
  if (edit.distance2 && edit.angle) return base::Err(std::string("give distance2 or angle, not both"));
  if (edit.angle) {
    const double alpha = *edit.angle * kRadiansPerDegree;
    // Alpha is the angle at the first line's cut and theta the one at the corner, so the third
    // must stay positive. The negated test also refuses NaN.
    if (!(alpha > 0.0 && std::numbers::pi - alpha - theta > kAngleFit)) {
      return base::Err(std::string("the chamfer angle does not fit this corner"));
    }
    // Law of sines: d2 lies opposite alpha and d opposite the third angle. For a square corner
    // with d = 2 and 30 degrees, d2 = 2·0.5/0.866, about 1.155.
    d2 = d * std::sin(alpha) / std::sin(std::numbers::pi - alpha - theta);
  } else if (edit.distance2) {
    d2 = *edit.distance2;
  }
  if (!(d2 > 0.0)) return base::Err(std::string("chamfer distance2 must be > 0"));
  if (d >= c.first.curve.length() - kLengthSlack || d2 >= c.second.curve.length() - kLengthSlack) {
    return base::Err(std::string("the chamfer is longer than a selected line"));
  }
  const std::string ref1 = c.first.id + "." + c.first.end, ref2 = c.second.id + "." + c.second.end;
  editor.drop_relations_on_refs({ref1, ref2}, "chamfer");
  editor.drop_length_dimensions(c.first.id, "chamfer");
  editor.drop_length_dimensions(c.second.id, "chamfer");
  // The tangents have unit length, so the distances apply directly along the lines.
  const Point2 p1{c.point.x + d * t1.x, c.point.y + d * t1.y};
  const Point2 p2{c.point.x + d2 * t2.x, c.point.y + d2 * t2.y};
  if (auto moved = set_entity_end_point(editor, c.first.id, c.first.end, p1); !moved) return moved;
  if (auto moved = set_entity_end_point(editor, c.second.id, c.second.end, p2); !moved) return moved;
  auto first = find_sketch_entity(editor.entities, c.first.id);
  if (!first) return base::Err(std::move(first.error()));
  part::LineEntity line;
  line.start = {p1.x, p1.y};
  line.end = {p2.x, p2.y};
  line.construction = is_construction(*first.value());
  const std::string line_id = editor.add_entity(line);
  // The new line runs from p1 to p2 in every case, so unlike the fillet's arc its ends need no
  // swap.
  editor.add_relation(part::ConstraintKind::kCoincident, {ref1, line_id + ".start"});
  editor.add_relation(part::ConstraintKind::kCoincident, {ref2, line_id + ".end"});
  return {};
}

}  // namespace vantorel::core::sketch::edit
