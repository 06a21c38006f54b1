/*
 * Converts a recognition report into a value tree. recognition_result_json walks the bodies
 * through body_json, which hands each feature list to rows_json together with the converter for
 * one row. near_points_json and thread_rows_json sit outside the unnamed namespace because the
 * header offers them to other callers too, and the converters here use them as well. Lists are
 * written even when empty, while optional single values, omitted planes and threads appear only
 * when there is something to tell.
 */
#include "shell/control/results/recognition_results.hpp"

#include "shell/control/results/analysis_results.hpp"
#include "shell/control/results/value_rows.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace check = core::check;

namespace {

using results::put_if;
using results::list_json;
using results::rows_json;

// Standard, size and fit are optional and drop out one by one. A tapped hole with standard "iso",
// size "M6" and no fit gets the first two keys and no "fit". The callout is a list of texts, so it
// stays an array even with one line.
json::Value wizard_json(const check::HoleWizardLink& w) {
  json::Map out;
  out.insert_or_assign("feature", json::Value(w.feature));
  out.insert_or_assign("kind", json::Value(w.kind));
  put_if(out, "standard", w.standard);
  put_if(out, "size", w.size);
  put_if(out, "fit", w.fit);
  out.insert_or_assign("role", json::Value(w.role));
  out.insert_or_assign("callout", list_json(w.callout));
  return json::Value(std::move(out));
}

// Writes one hole with its geometry and, where known, its origin in the model. A through hole of
// diameter 6 and depth 5 with faces 4 and 5, of which 4 is the wall, gives faceIds [4,5] and
// wallFaceIds [4].
json::Value hole_json(const check::RecognizedHole& h) {
  json::Map out;
  out.insert_or_assign("id", json::Value(h.id));
  out.insert_or_assign("faceIds", list_json(h.face_ids));
  out.insert_or_assign("wallFaceIds", list_json(h.wall_face_ids));
  out.insert_or_assign("diameter", json::Value(h.diameter));
  out.insert_or_assign("axis", vector_json(h.axis));
  out.insert_or_assign("center", point_json(h.center));
  out.insert_or_assign("depth", json::Value(h.depth));
  out.insert_or_assign("through", json::Value(h.through));
  // The points belong to faceIds by position, one for each face, so neither list may be sorted or
  // filtered without the other.
  out.insert_or_assign("near", near_points_json(h.near));
  // A hole with no matching hole feature has no "wizard" key. A reader must test for the key, not
  // for null.
  if (h.wizard) out.insert_or_assign("wizard", wizard_json(*h.wizard));
  put_if(out, "thread", h.thread);
  put_if(out, "partOf", h.part_of);
  return json::Value(std::move(out));
}

// Mirrors hole_json, with height in place of depth and no through flag, wizard, thread or partOf
// members.
json::Value boss_json(const check::RecognizedBoss& b) {
  json::Map out;
  out.insert_or_assign("id", json::Value(b.id));
  out.insert_or_assign("faceIds", list_json(b.face_ids));
  out.insert_or_assign("wallFaceIds", list_json(b.wall_face_ids));
  out.insert_or_assign("diameter", json::Value(b.diameter));
  out.insert_or_assign("axis", vector_json(b.axis));
  out.insert_or_assign("center", point_json(b.center));
  out.insert_or_assign("height", json::Value(b.height));
  out.insert_or_assign("near", near_points_json(b.near));
  return json::Value(std::move(out));
}

json::Value fillet_json(const check::RecognizedFillet& f) {
  json::Map out;
  out.insert_or_assign("convex", json::Value(f.convex));
  out.insert_or_assign("faceIds", list_json(f.face_ids));
  out.insert_or_assign("id", json::Value(f.id));
  out.insert_or_assign("near", near_points_json(f.near));
  // The radius may be unknown even though the fillet was found; the row is then kept without this
  // key.
  put_if(out, "radius", f.radius);
  return json::Value(std::move(out));
}

// Unlike a fillet's radius, both distance and width are plain values here and are written for
// every chamfer.
json::Value chamfer_json(const check::RecognizedChamfer& c) {
  json::Map out;
  out.insert_or_assign("convex", json::Value(c.convex));
  out.insert_or_assign("distance", json::Value(c.distance));
  out.insert_or_assign("faceIds", list_json(c.face_ids));
  out.insert_or_assign("id", json::Value(c.id));
  out.insert_or_assign("near", near_points_json(c.near));
  out.insert_or_assign("width", json::Value(c.width));
  return json::Value(std::move(out));
}

// A plane stands for a single face, so it has one faceId and one point where the other rows have
// lists.
json::Value plane_json(const check::RecognizedPlane& p) {
  json::Map out;
  out.insert_or_assign("area", json::Value(p.area));
  out.insert_or_assign("faceId", json::Value(p.face_id));
  out.insert_or_assign("normal", vector_json(p.normal));
  out.insert_or_assign("point", point_json(p.point));
  return json::Value(std::move(out));
}

json::Value thread_json(const check::RecognizedThread& t) {
  json::Map out;
  out.insert_or_assign("axis", vector_json(t.axis));
  out.insert_or_assign("body", json::Value(t.body));
  // The key is "class", a reserved word in C++, which the field itself could not be called.
  out.insert_or_assign("class", json::Value(t.thread_class));
  out.insert_or_assign("designation", json::Value(t.designation));
  out.insert_or_assign("feature", json::Value(t.feature));
  out.insert_or_assign("internal", json::Value(t.internal));
  out.insert_or_assign("leftHand", json::Value(t.left_hand));
  out.insert_or_assign("length", json::Value(t.length));
  out.insert_or_assign("major", json::Value(t.major));
  out.insert_or_assign("minor", json::Value(t.minor));
  out.insert_or_assign("modeled", json::Value(t.modeled));
  out.insert_or_assign("origin", point_json(t.origin));
  out.insert_or_assign("pitch", json::Value(t.pitch));
  out.insert_or_assign("standard", json::Value(t.standard));
  return json::Value(std::move(out));
}

// The five feature lists are written even when empty, so a reader can loop over them without a
// check. The two members after them are conditional.
json::Value body_json(const check::BodyFeatures& b) {
  json::Map out;
  out.insert_or_assign("bodyId", json::Value(b.body_id));
  out.insert_or_assign("faces", json::Value(b.faces));
  out.insert_or_assign("holes", rows_json(b.holes, hole_json));
  out.insert_or_assign("bosses", rows_json(b.bosses, boss_json));
  out.insert_or_assign("fillets", rows_json(b.fillets, fillet_json));
  out.insert_or_assign("chamfers", rows_json(b.chamfers, chamfer_json));
  out.insert_or_assign("planes", rows_json(b.planes, plane_json));
  // Written only when planes were left out of the list. With one plane listed and 2 omitted the
  // reader sees "planesOmitted":2; with 0 the key is absent and the list is complete.
  if (b.planes_omitted != 0) out.insert_or_assign("planesOmitted", json::Value(b.planes_omitted));
  // Threads differ from the lists above: no threads means no key, not an empty array.
  if (!b.threads.empty()) out.insert_or_assign("threads", thread_rows_json(b.threads));
  return json::Value(std::move(out));
}

}  // namespace

json::Value near_points_json(const std::vector<kernel::core::Point3>& points) {
  return rows_json(points, point_json);
}

json::Value thread_rows_json(const std::vector<check::RecognizedThread>& threads) {
  return rows_json(threads, thread_json);
}

json::Value recognition_result_json(const check::RecognitionReport& report) {
  json::Map out;
  out.insert_or_assign("modelId", json::Value(report.model_id));
  // A report without a revision has no "revision" key.
  put_if(out, "revision", report.revision);
  out.insert_or_assign("exact", json::Value(report.exact));
  out.insert_or_assign("bodies", rows_json(report.bodies, body_json));
  out.insert_or_assign("notes", list_json(report.notes));
  return json::Value(std::move(out));
}

}  // namespace vantorel::shell::control
