/*
 * Turns each face-edit feature into a single edit call on the kernel. The evaluators share one
 * path: check that the kernel can edit faces, evaluate the distance or diameter if the feature has
 * one, resolve the target body, select and widen the faces, build the kernel's arguments, then
 * swap the returned body into the context. Failures return before that swap. Face ids and
 * classification describe the body as it was before the edit, so they must not be used on the body
 * that replaces it.
 */
#include "core/regen/features/face_edits.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/number_text.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/regen/features/feature_helpers.hpp"
#include "core/regen/features/tool_solid.hpp"
#include "core/regen/planes/sketch_plane.hpp"
#include "core/regen/targets/face_selection.hpp"

namespace vantorel::core::regen {

namespace api = kernel::api;
namespace kc = kernel::core;

namespace {

// Length scale from which the surface tolerance is derived: the box diagonal, held at 1.0 or more
// so that an empty or tiny body doesn't bring the tolerance down to nothing. A 20 x 10 x 5 box
// gives sqrt(525), about 22.9.
double box_size(const api::BoundingBox& box) {
  if (box.empty()) return 1.0;
  return std::max(kc::magnitude(box.max - box.min), 1.0);
}

// Distance from p to the line through on_axis. The cross product's length equals that distance
// only when `axis` has unit length, as nothing here divides by it.
double axis_distance(const Point3& on_axis, const Vector3& axis, const Point3& p) {
  return kc::magnitude(kc::cross(axis, p - on_axis));
}

// Whether face b lies on the surface of face a.
bool same_surface(const api::FaceClass& a, const api::FaceClass& b, double tol) {
  // The optional fields are tested before they are dereferenced in each case below, so a record
  // that lacks a measurement simply doesn't match.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case api::SurfaceKind::Plane:
      // The dot product is signed: two coplanar faces that look in opposite directions are kept
      // apart, since moving both along their own normals would send them opposite ways. The second
      // test measures how far b's point lies off a's plane.
      return a.normal && b.normal && kc::dot(*a.normal, *b.normal) > 1.0 - 1e-9 &&
             std::abs(kc::dot(*a.normal, b.point - a.point)) < tol;
    case api::SurfaceKind::Cylinder:
      // An axis has no preferred sense, so its dot product is taken absolute here and for the
      // torus. b's centre may sit anywhere along the axis; only its distance from a's axis line
      // counts, which lets two stacked pieces of one bore match.
      return a.radius && b.radius && a.axis && b.axis && a.center && b.center &&
             std::abs(*a.radius - *b.radius) < tol && std::abs(kc::dot(*a.axis, *b.axis)) > 0.999999 &&
             axis_distance(*a.center, *a.axis, *b.center) < tol;
    case api::SurfaceKind::Sphere:
      return a.radius && b.radius && a.center && b.center && std::abs(*a.radius - *b.radius) < tol &&
             kc::distance(*a.center, *b.center) < tol;
    case api::SurfaceKind::Torus:
      return a.radius && b.radius && a.major_radius && b.major_radius && a.axis && b.axis && a.center &&
             b.center && std::abs(*a.radius - *b.radius) < tol &&
             std::abs(*a.major_radius - *b.major_radius) < tol && std::abs(kc::dot(*a.axis, *b.axis)) > 0.999999 &&
             kc::distance(*a.center, *b.center) < tol;
    default:
      // A cone's record gives no apex and a freeform face no surface to
      // compare: such faces are taken only as selected.
      return false;
  }
}

// Identity with the offset written to entries 3, 7 and 11, the last column of a row-major matrix.
// Callers pass the result through placement_matrix before it goes to the kernel.
Placement translation(const Vector3& v) {
  Placement p = kIdentityPlacement;
  p[3] = v.x;
  p[7] = v.y;
  p[11] = v.z;
  return p;
}

// Four decimals; a component that rounds to zero is written "0.0000"
// whatever its sign.
std::string direction_component(double v) {
  // The sign survives rounding: -0.00001 comes out as "-0.0000", which the next line turns into
  // "0.0000" so that notes don't differ by a meaningless sign.
  std::string text = base::fixed_number(v, 4);
  if (text == "-0.0000") text = "0.0000";
  return text;
}

std::string tangent_suffix(const std::vector<std::uint32_t>& tangent) {
  if (tangent.empty()) return "";
  return "; tangent face(s) " + face_id_list(tangent) + " follow";
}

// The edited body into the target's entry; the old handle is released.
void replace_body(RegenContext& context, std::size_t index, ShapeHandle body) {
  context.bodies.at(index).body = std::move(body);
}

}  // namespace

std::string face_id_list(std::span<const std::uint32_t> ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
  return out + "]";
}

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// new surface kind. The return after it covers a value outside the enumerators.
std::string surface_kind_word(api::SurfaceKind kind) {
  switch (kind) {
    case api::SurfaceKind::Plane: return "plane";
    case api::SurfaceKind::Cylinder: return "cylinder";
    case api::SurfaceKind::Cone: return "cone";
    case api::SurfaceKind::Sphere: return "sphere";
    case api::SurfaceKind::Torus: return "torus";
    case api::SurfaceKind::Freeform: return "freeform";
  }
  return "freeform";
}

// Linear search by the record's own index, not by position in the vector. The returned pointer
// aims into `classes` and lasts only while that vector is alive and unchanged.
const api::FaceClass* find_face_class(const api::FaceClassification& classes, std::uint32_t id) {
  for (const api::FaceClass& c : classes.face_classes)
    if (c.index == id) return &c;
  return nullptr;
}

base::Result<EditSelection, std::string> select_faces_for_edit(const RegenContext& context,
                                                              const part::FaceSelector& selector,
                                                              std::size_t body_index) {
  const api::DirectEditOperations* direct = context.kernel.direct_edit();
  if (direct == nullptr) return base::Err(std::string(kNoDirectEditMessage));
  auto picked = select_feature_faces(context, selector, body_index, "faces", part_face_selector_resolver());
  if (!picked) return base::Err(picked.error());
  const ShapeHandle& body = context.bodies.at(body_index).body;
  EditSelection out;
  // Resolving the selector may already have classified the body; that result is reused and the
  // kernel is asked only when there is none. Moving the classification out leaves `ids` in the
  // same object intact, and they are still read below.
  if (picked.value().classification) {
    out.classification = std::move(*picked.value().classification);
  } else {
    auto classes = direct->face_classification(body);
    if (!classes) return base::Err(kernel_error_text(classes.error()));
    out.classification = std::move(classes).value();
  }
  auto box = context.kernel.bounding_box(body);
  if (!box) return base::Err(kernel_error_text(box.error()));
  // The tolerance grows with the body: a diagonal of 22.9 gives about 0.00023 in model units.
  const double tol = box_size(box.value()) * 1e-5;
  std::set<std::uint32_t> ids(picked.value().ids.begin(), picked.value().ids.end());
  // Widening runs over the faces first picked, not over those added, so matches don't chain from
  // one added face to the next. It works on surfaces, not on connected regions: picking the top of
  // one boss also takes the top of another at the same height. A picked id without a record stays
  // selected but attracts nothing.
  for (const std::uint32_t id : picked.value().ids) {
    const api::FaceClass* a = find_face_class(out.classification, id);
    if (a == nullptr) continue;
    for (const api::FaceClass& b : out.classification.face_classes)
      if (!ids.contains(b.index) && same_surface(*a, b, tol)) ids.insert(b.index);
  }
  // The set has already sorted the ids and dropped duplicates, which gives the ascending order
  // that EditSelection promises.
  out.ids.assign(ids.begin(), ids.end());
  return out;
}

std::vector<TangentNeighbour> tangent_neighbours(const api::FaceClassification& classes,
                                                 std::span<const std::uint32_t> selected) {
  const std::set<std::uint32_t> chosen(selected.begin(), selected.end());
  // Keyed by neighbour, so a face that touches several selected faces appears once with all of
  // them listed. The ordered map and sets make both the neighbours and their `related` ids
  // ascending. An edge between two selected faces adds nothing.
  std::map<std::uint32_t, std::set<std::uint32_t>> related;
  for (const api::EdgeClass& edge : classes.edge_classes) {
    if (!edge.smooth) continue;
    for (const std::uint32_t f : edge.faces) {
      if (!chosen.contains(f)) continue;
      for (const std::uint32_t g : edge.faces)
        if (!chosen.contains(g)) related[g].insert(f);
    }
  }
  std::vector<TangentNeighbour> out;
  for (auto& [face, faces] : related) out.push_back({face, std::vector<std::uint32_t>(faces.begin(), faces.end())});
  return out;
}

// Compares with the last value kept, not the last one read, so a slow drift can't slip through: 1,
// 1.0000008, 1.0000016 keeps the first and third. Equal values that are not next to each other
// both stay. The negated test also keeps NaN, for which each comparison is false.
std::vector<double> dedup_close_values(std::span<const double> values) {
  std::vector<double> out;
  for (const double v : values)
    if (out.empty() || !(std::abs(v - out.back()) <= 1e-6)) out.push_back(v);
  return out;
}

std::vector<std::string> format_diameters(std::span<const double> values) {
  std::vector<std::string> out;
  for (const double v : values) {
    std::string text = base::fixed_number(v, 4);
    // Zeros are stripped only behind a decimal point; otherwise "100" would shrink to "1". The
    // loop stops at the point at the latest, so the text can't run empty: "6.0000" becomes "6."
    // and then "6".
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    out.push_back(std::move(text));
  }
  return out;
}

FeatureOutcome evaluate_delete_face(RegenContext& context, const part::DeleteFace& feature) {
  const api::DirectEditOperations* direct = context.kernel.direct_edit();
  if (direct == nullptr) return FeatureOutcome::failure(kNoDirectEditMessage);
  auto target = resolve_target_body(context, feature.target, "delete face");
  if (!target) return FeatureOutcome::failure(target.error());
  auto selection = select_faces_for_edit(context, feature.faces, target.value());
  if (!selection) return FeatureOutcome::failure(selection.error());
  auto deleted = direct->delete_faces(context.bodies[target.value()].body, selection.value().ids);
  if (!deleted) return FeatureOutcome::failure(kernel_error_text(deleted.error()));
  api::DeleteFacesResult& done = deleted.value();
  replace_body(context, target.value(), std::move(done.body));
  return FeatureOutcome::success("removed " + std::to_string(done.removed_faces.size()) + " face(s) " +
                                 face_id_list(done.removed_faces) + "; " +
                                 (done.neighbours_extended ? "neighbouring faces extended" : "openings closed"));
}

FeatureOutcome evaluate_offset_face(RegenContext& context, const part::OffsetFace& feature) {
  const api::DirectEditOperations* direct = context.kernel.direct_edit();
  if (direct == nullptr) return FeatureOutcome::failure(kNoDirectEditMessage);
  auto distance = part::evaluate_feature_expr(context.params, feature.distance, "distance");
  if (!distance) return FeatureOutcome::failure(distance.error());
  const double d = distance.value();
  // Tested before the target and the faces are resolved, so a zero distance is the error reported
  // even when the target name is wrong too.
  if (d == 0.0) return FeatureOutcome::failure("distance must be non-zero");
  auto target = resolve_target_body(context, feature.target, "offset face");
  if (!target) return FeatureOutcome::failure(target.error());
  auto selection = select_faces_for_edit(context, feature.faces, target.value());
  if (!selection) return FeatureOutcome::failure(selection.error());
  const EditSelection& sel = selection.value();

  std::vector<api::FaceOffset> offsets;
  std::vector<api::FaceMove> moves;
  // Planar faces become rigid moves along their own normal; the rest, including faces without a
  // record or a normal, become offsets by d. With d = 2 a top face gets the translation (0, 0, 2),
  // while a cylinder wall gets the offset 2.
  for (const std::uint32_t id : sel.ids) {
    const api::FaceClass* c = find_face_class(sel.classification, id);
    if (c != nullptr && c->kind == api::SurfaceKind::Plane && c->normal)
      moves.push_back({id, placement_matrix(translation(*c->normal * d))});
    else
      offsets.push_back({id, d});
  }
  std::vector<std::uint32_t> tangent;
  if (feature.tangent.value_or(false)) {
    for (const TangentNeighbour& n : tangent_neighbours(sel.classification, sel.ids)) {
      // Collects the distinct normals of the selected planes this neighbour touches. Two coplanar
      // pieces of one split face would otherwise count twice and push the neighbour by 2d instead
      // of d.
      std::vector<Vector3> normals;
      for (const std::uint32_t f : n.related) {
        const api::FaceClass* c = find_face_class(sel.classification, f);
        if (c == nullptr || c->kind != api::SurfaceKind::Plane || !c->normal) continue;
        const bool repeated = std::any_of(normals.begin(), normals.end(),
                                          [&](const Vector3& m) { return kc::dot(m, *c->normal) > 0.999999999; });
        if (!repeated) normals.push_back(*c->normal);
      }
      // With no planar face to follow, the neighbour is offset like a curved selected face.
      if (normals.empty()) {
        offsets.push_back({n.face, d});
      } else {
        // A round between selected faces with normals +X and +Y is moved by (d, d, 0), which
        // shifts it by d along each normal and so keeps it tangent to both. With one normal this
        // is just that plane's own move.
        Vector3 sum(0, 0, 0);
        for (const Vector3& m : normals) sum = sum + m;
        moves.push_back({n.face, placement_matrix(translation(sum * d))});
      }
      tangent.push_back(n.face);
    }
  }
  // Moves and offsets go to the kernel in one call because the ids in both lists belong to the
  // same unedited body.
  auto edited = direct->edit_faces(context.bodies[target.value()].body, offsets, moves);
  if (!edited) return FeatureOutcome::failure(kernel_error_text(edited.error()));
  replace_body(context, target.value(), std::move(edited).value());
  return FeatureOutcome::success("offset " + std::to_string(sel.ids.size()) + " face(s) " + face_id_list(sel.ids) +
                                 " by " + base::plain_number(d) + tangent_suffix(tangent));
}

FeatureOutcome evaluate_move_face(RegenContext& context, const part::MoveFace& feature) {
  const api::DirectEditOperations* direct = context.kernel.direct_edit();
  if (direct == nullptr) return FeatureOutcome::failure(kNoDirectEditMessage);
  auto distance = part::evaluate_feature_expr(context.params, feature.distance, "distance");
  if (!distance) return FeatureOutcome::failure(distance.error());
  const double d = distance.value();
  if (d == 0.0) return FeatureOutcome::failure("distance must be non-zero");
  auto target = resolve_target_body(context, feature.target, "move face");
  if (!target) return FeatureOutcome::failure(target.error());
  auto selection = select_faces_for_edit(context, feature.faces, target.value());
  if (!selection) return FeatureOutcome::failure(selection.error());
  const EditSelection& sel = selection.value();
  // A reference to the entry's handle, not a copy: it stands for the unedited body only until
  // replace_body assigns the new one.
  const ShapeHandle& body = context.bodies[target.value()].body;

  Vector3 unit;
  if (feature.direction) {
    auto v = evaluate_feature_vector(context.params, *feature.direction, "direction");
    if (!v) return FeatureOutcome::failure(v.error());
    const double length = kc::magnitude(v.value());
    // Rejects infinite lengths by the first test; NaN and near-zero lengths fail as well, so the
    // division below yields a usable unit vector. Direction [2, 0, 0] becomes [1, 0, 0]: its
    // length doesn't scale the move, only `distance` does.
    if (!std::isfinite(length) || !(length > 1e-12)) return FeatureOutcome::failure("direction must be non-zero");
    unit = v.value() / length;
  } else {
    auto listing = context.kernel.face_listing(body);
    if (!listing) return FeatureOutcome::failure(kernel_error_text(listing.error()));
    std::vector<std::optional<Vector3>> normals;
    for (const std::uint32_t id : sel.ids) {
      std::optional<Vector3> n;
      for (const api::ListedFace& f : listing.value())
        if (f.index == id && f.planar && f.normal) n = kc::normalize(*f.normal);
      normals.push_back(n);
    }
    // `n` is tested first, and the first element visited is normals[0] itself, so an empty
    // normals[0] ends the check before it is dereferenced. The signed dot product refuses opposite
    // faces, such as the two ends of a box, whose value is -1.
    const bool parallel = !normals.empty() && std::all_of(normals.begin(), normals.end(), [&](const auto& n) {
      return n && kc::dot(*n, *normals[0]) > 0.999999999;
    });
    if (!parallel)
      return FeatureOutcome::failure("give a direction (the selected faces are not planar faces with one common normal)");
    unit = *normals[0];
  }
  std::vector<std::uint32_t> moved = sel.ids;
  std::vector<std::uint32_t> tangent;
  // Unlike in offset face, a tangent neighbour takes the very same translation as the selection.
  // The ids go into `moved` for the kernel and into `tangent` for the note, whose main count
  // covers the selected faces alone.
  if (feature.tangent.value_or(false))
    for (const TangentNeighbour& n : tangent_neighbours(sel.classification, sel.ids)) {
      moved.push_back(n.face);
      tangent.push_back(n.face);
    }
  auto edited = direct->move_faces(body, moved, placement_matrix(translation(unit * d)));
  if (!edited) return FeatureOutcome::failure(kernel_error_text(edited.error()));
  replace_body(context, target.value(), std::move(edited).value());
  return FeatureOutcome::success("moved " + std::to_string(sel.ids.size()) + " face(s) " + face_id_list(sel.ids) +
                                 " by " + base::plain_number(d) + " along [" + direction_component(unit.x) + ", " +
                                 direction_component(unit.y) + ", " + direction_component(unit.z) + "]" +
                                 tangent_suffix(tangent));
}

FeatureOutcome evaluate_resize_hole(RegenContext& context, const part::ResizeHole& feature) {
  const api::DirectEditOperations* direct = context.kernel.direct_edit();
  if (direct == nullptr) return FeatureOutcome::failure(kNoDirectEditMessage);
  auto diameter = positive_feature_expr(context.params, feature.diameter, "diameter");
  if (!diameter) return FeatureOutcome::failure(diameter.error());
  const double wanted = diameter.value();
  auto target = resolve_target_body(context, feature.target, "resize hole");
  if (!target) return FeatureOutcome::failure(target.error());
  auto selection = select_faces_for_edit(context, feature.faces, target.value());
  if (!selection) return FeatureOutcome::failure(selection.error());
  const EditSelection& sel = selection.value();

  std::vector<double> current;
  std::vector<api::FaceOffset> offsets;
  // All faces are checked before the kernel is called, so one unsuitable face refuses the whole
  // edit. A missing record is an error here, since the offset can't be worked out without the
  // present radius.
  for (const std::uint32_t id : sel.ids) {
    const api::FaceClass* c = find_face_class(sel.classification, id);
    if (c == nullptr) return FeatureOutcome::failure("face " + std::to_string(id) + " not found");
    if (c->kind != api::SurfaceKind::Cylinder)
      return FeatureOutcome::failure("face " + std::to_string(id) + " is a " + surface_kind_word(c->kind) +
                                     ", not a cylinder; resize_hole works on cylindrical faces (narrow the "
                                     "selector, e.g. surface: \"cylinder\")");
    if (!c->radius)
      return FeatureOutcome::failure("face " + std::to_string(id) + " is a cylinder whose radius cannot be measured");
    const double r = *c->radius;
    current.push_back(2.0 * r);
    // Going from Ø4 to Ø6 gives delta = 3 - 2 = 1, passed as -1 for a concave wall and +1 for a
    // convex one such as a boss. Faces already within 1e-9 of the wanted radius are left out of
    // the edit.
    const double delta = wanted / 2.0 - r;
    // A hole wall faces its axis: growing the hole moves it against its
    // outward normal.
    if (std::abs(delta) > 1e-9) offsets.push_back({id, c->concave ? -delta : delta});
  }
  // Nothing differs from the wanted size, so the body keeps its handle and the kernel isn't
  // called.
  if (offsets.empty()) return FeatureOutcome::success("already Ø" + base::plain_number(wanted));
  auto edited = direct->offset_faces(context.bodies[target.value()].body, offsets);
  if (!edited) return FeatureOutcome::failure(kernel_error_text(edited.error()));
  replace_body(context, target.value(), std::move(edited).value());
  std::string old;
  // Lists the old sizes in order of face id, including faces that needed no change: walls of Ø4
  // and Ø6 set to 6 read "Ø4/6 → Ø6".
  for (const std::string& text : format_diameters(dedup_close_values(current))) old += (old.empty() ? "" : "/") + text;
  return FeatureOutcome::success(std::to_string(sel.ids.size()) + " face(s) " + face_id_list(sel.ids) + ": Ø" + old +
                                 " → Ø" + base::plain_number(wanted));
}

}  // namespace vantorel::core::regen
