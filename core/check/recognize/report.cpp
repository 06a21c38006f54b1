/*
 * Ties recognized holes to the part's hole records and threads, lists the holes and planes of a
 * body known by its mesh, and writes the finished report as JSON. Linking takes two passes: the
 * first finds a record for each hole by axis and diameter, the second ties step cylinders to the
 * drill cylinder of the same record, which needs the results for all holes. The JSON writers
 * append to one shared Writer, so their call order is the member order of the output.
 */
#include "core/check/recognize/report.hpp"

#include <algorithm>
#include <cmath>

#include "base/json/writer.hpp"
#include "core/check/findings/issue.hpp"
#include "base/total_order.hpp"
#include "core/check/recognize/cylinders.hpp"
#include "core/check/recognize/limits.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::cross;
using kernel::core::dot;
using kernel::core::magnitude;

// Distance of p from the line through `origin` along the unit `axis`.
double off_axis(const Point3& p, const Point3& origin, const Vector3& axis) {
  return magnitude(cross(axis, p - origin));
}

// Takes the absolute cosine, since a record's axis may point against the hole's canonical one: (0,
// 0, 1) and (0, 0, -1) give -1 and pass. Position along the axis does not count, so a centre
// halfway down the wall still meets an origin at the mouth. `axis` must be a unit vector, as its
// length scales both tests.
bool on_axis(const RecognizedHole& hole, const Point3& origin, const Vector3& axis, double t) {
  return std::abs(dot(hole.axis, axis)) > kLinkAxisCosine && off_axis(hole.center, origin, axis) < t;
}

// The index tells apart records with the same feature name, as when one feature makes several
// holes.
struct LinkedRecord {
  HoleWizardLink link;
  std::size_t record = 0;  // index of the hole record in the part's list
};

// Returns the first record that fits and then also overwrites hole.through; without a fit the hole
// keeps its flag. A record on the axis whose diameters all differ is passed over, so a later one
// can still match.
std::optional<LinkedRecord> hole_link(RecognizedHole& hole, const std::string& body_id,
                                      std::span<const PartHoleRecord> records, double t) {
  const double d = hole.diameter;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const PartHoleRecord& r = records[i];
    if (r.body != body_id || !r.wizard || !on_axis(hole, r.origin, r.axis, t)) continue;
    std::string role;
    bool through = false;
    // The drill diameter is tried first and wins if a step diameter lies within t as well. With a
    // 6.6 drill and an 11 counterbore, a 6.6 hole takes the record's through flag, while an 11
    // hole becomes the counterbore and is set to not through.
    if (std::abs(r.diameter - d) < t) {
      role = "drill";
      through = r.through;
    } else if (r.counterbore_diameter && std::abs(*r.counterbore_diameter - d) < t) {
      role = "counterbore";
    } else if (r.counterdrill_diameter && std::abs(*r.counterdrill_diameter - d) < t) {
      role = "counterdrill";
    } else {
      continue;
    }
    hole.through = through;
    return LinkedRecord{HoleWizardLink{r.feature, r.kind, r.standard, r.size, r.fit, std::move(role), r.callout}, i};
  }
  return std::nullopt;
}

void write_vector(base::json::Writer& w, const Vector3& v) { write_point(w, Point3::from_vec(v)); }

void write_ids(base::json::Writer& w, std::string_view key, const std::vector<std::uint32_t>& ids) {
  w.key(key);
  w.begin_array();
  for (std::uint32_t id : ids) w.u64(id);
  w.end_array();
}
void write_near(base::json::Writer& w, const std::vector<Point3>& near) {
  w.key("near");
  w.begin_array();
  for (const Point3& p : near) write_point(w, p);
  w.end_array();
}
void write_text(base::json::Writer& w, std::string_view key, const std::optional<std::string>& text) {
  if (!text) return;
  w.key(key);
  w.string(*text);
}

void write_link(base::json::Writer& w, const HoleWizardLink& l) {
  w.begin_object();
  w.key("feature");
  w.string(l.feature);
  w.key("kind");
  w.string(l.kind);
  write_text(w, "standard", l.standard);
  write_text(w, "size", l.size);
  write_text(w, "fit", l.fit);
  w.key("role");
  w.string(l.role);
  w.key("callout");
  w.begin_array();
  for (const std::string& line : l.callout) w.string(line);
  w.end_array();
  w.end_object();
}

// Writes the members that holes and bosses share into an object the caller has opened and must
// close.
void write_cylinder(base::json::Writer& w, const std::string& id, const std::vector<std::uint32_t>& faces,
                    const std::vector<std::uint32_t>& walls, double diameter, const Vector3& axis,
                    const Point3& center) {
  w.key("id");
  w.string(id);
  write_ids(w, "faceIds", faces);
  write_ids(w, "wallFaceIds", walls);
  w.key("diameter");
  w.f64(diameter);
  w.key("axis");
  write_vector(w, axis);
  w.key("center");
  write_point(w, center);
}

void write_hole(base::json::Writer& w, const RecognizedHole& h, AbsentMembers absent) {
  w.begin_object();
  write_cylinder(w, h.id, h.face_ids, h.wall_face_ids, h.diameter, h.axis, h.center);
  w.key("depth");
  w.f64(h.depth);
  w.key("through");
  w.boolean(h.through);
  write_near(w, h.near);
  if (h.wizard) {
    w.key("wizard");
    write_link(w, *h.wizard);
  } else if (absent == AbsentMembers::kNull) {
    w.key("wizard");
    w.null();
  }
  write_text(w, "thread", h.thread);
  write_text(w, "partOf", h.part_of);
  w.end_object();
}

void write_boss(base::json::Writer& w, const RecognizedBoss& b) {
  w.begin_object();
  write_cylinder(w, b.id, b.face_ids, b.wall_face_ids, b.diameter, b.axis, b.center);
  w.key("height");
  w.f64(b.height);
  write_near(w, b.near);
  w.end_object();
}

void write_thread(base::json::Writer& w, const RecognizedThread& t) {
  w.begin_object();
  w.key("feature");
  w.string(t.feature);
  w.key("body");
  w.string(t.body);
  w.key("internal");
  w.boolean(t.internal);
  w.key("standard");
  w.string(t.standard);
  w.key("designation");
  w.string(t.designation);
  w.key("class");
  w.string(t.thread_class);
  w.key("major");
  w.f64(t.major);
  w.key("minor");
  w.f64(t.minor);
  w.key("pitch");
  w.f64(t.pitch);
  w.key("origin");
  write_point(w, t.origin);
  w.key("axis");
  write_vector(w, t.axis);
  w.key("length");
  w.f64(t.length);
  w.key("modeled");
  w.boolean(t.modeled);
  w.key("leftHand");
  w.boolean(t.left_hand);
  w.end_object();
}

void write_body(base::json::Writer& w, const BodyFeatures& b, AbsentMembers absent) {
  w.begin_object();
  w.key("bodyId");
  w.string(b.body_id);
  w.key("faces");
  w.u64(b.faces);
  w.key("holes");
  w.begin_array();
  for (const RecognizedHole& h : b.holes) write_hole(w, h, absent);
  w.end_array();
  w.key("bosses");
  w.begin_array();
  for (const RecognizedBoss& boss : b.bosses) write_boss(w, boss);
  w.end_array();
  w.key("fillets");
  w.begin_array();
  for (const RecognizedFillet& f : b.fillets) {
    w.begin_object();
    w.key("id");
    w.string(f.id);
    write_ids(w, "faceIds", f.face_ids);
    // The key's condition covers exactly the two value branches below, so a key never stands
    // without a value. A radius of 2.5 is written as 2.5 and NaN as null in both forms; an absent
    // one is null under kNull and leaves nothing under kOmitted.
    if (f.radius || absent == AbsentMembers::kNull) w.key("radius");
    if (f.radius && std::isfinite(*f.radius)) {
      w.f64(*f.radius);
    } else if (f.radius || absent == AbsentMembers::kNull) {
      w.null();
    }
    w.key("convex");
    w.boolean(f.convex);
    write_near(w, f.near);
    w.end_object();
  }
  w.end_array();
  w.key("chamfers");
  w.begin_array();
  for (const RecognizedChamfer& c : b.chamfers) {
    w.begin_object();
    w.key("id");
    w.string(c.id);
    write_ids(w, "faceIds", c.face_ids);
    w.key("width");
    w.f64(c.width);
    w.key("distance");
    w.f64(c.distance);
    w.key("convex");
    w.boolean(c.convex);
    write_near(w, c.near);
    w.end_object();
  }
  w.end_array();
  w.key("planes");
  w.begin_array();
  for (const RecognizedPlane& p : b.planes) {
    w.begin_object();
    w.key("faceId");
    w.u64(p.face_id);
    w.key("normal");
    write_vector(w, p.normal);
    w.key("area");
    w.f64(p.area);
    w.key("point");
    write_point(w, p.point);
    w.end_object();
  }
  w.end_array();
  if (b.planes_omitted != 0) {
    w.key("planesOmitted");
    w.u64(b.planes_omitted);
  }
  if (!b.threads.empty()) {
    w.key("threads");
    w.begin_array();
    for (const RecognizedThread& t : b.threads) write_thread(w, t);
    w.end_array();
  }
  w.end_object();
}

}  // namespace

void link_part_features(BodyFeatures& body, std::span<const PartHoleRecord> holes,
                        std::span<const RecognizedThread> threads) {
  // Runs parallel to body.holes: entry i is the record index of hole i, or empty. The second pass
  // relies on this.
  std::vector<std::optional<std::size_t>> linked_records;
  for (RecognizedHole& hole : body.holes) {
    // Bounds both the diameter difference and the distance from the axis: 0.0066 for a 6.6 hole,
    // but 0.001 for a 0.4 hole, where the 1 mm floor applies.
    const double t = kLinkToleranceFactor * std::max(hole.diameter, 1.0);
    std::optional<LinkedRecord> linked = hole_link(hole, body.body_id, holes, t);
    hole.wizard.reset();
    hole.part_of.reset();
    linked_records.push_back(linked ? std::optional(linked->record) : std::nullopt);
    if (linked) hole.wizard = std::move(linked->link);
    for (const RecognizedThread& thread : threads) {
      // thread.wall is a radius, hence the doubling: a wall of 2.5 meets a 5.0 hole. The negated <
      // also turns down a difference that is NaN.
      if (thread.body != body.body_id || !thread.internal || !(std::abs(2.0 * thread.wall - hole.diameter) < t) ||
          !on_axis(hole, thread.origin, thread.axis, t))
        continue;
      hole.thread = thread.designation + " - " + thread.thread_class;
      break;
    }
  }
  // A hole record is one hole: its counterbore or counterdrill cylinder
  // belongs to the cylinder drilled for the same record.
  for (std::size_t i = 0; i < body.holes.size(); ++i) {
    RecognizedHole& step = body.holes[i];
    // An entry in linked_records means the first pass also set wizard, so the dereferences here
    // and below are valid.
    if (!linked_records[i] || step.wizard->role == "drill") continue;
    for (std::size_t j = 0; j < body.holes.size(); ++j) {
      // Equal indices mean the same record. The drill may stand before or after its step, so all
      // holes are searched; if no drill was linked, part_of stays empty.
      if (linked_records[j] == linked_records[i] && body.holes[j].wizard->role == "drill") {
        step.part_of = body.holes[j].id;
        break;
      }
    }
  }
  // Rebuilt from scratch, so a repeated call does not double the list. `threads` must not be a
  // view of body.threads, which is cleared before the loop reads it.
  body.threads.clear();
  for (const RecognizedThread& thread : threads)
    if (thread.body == body.body_id) body.threads.push_back(thread);
}

BodyFeatures fitted_body_features(const CheckModel& m) {
  BodyFeatures out;
  out.body_id = m.body_id;
  out.faces = m.faces.size();
  std::uint64_t n = 0;
  for (const ModelHole& h : m.holes) {
    RecognizedHole hole;
    hole.id = "h" + std::to_string(++n);
    for (std::size_t f : h.faces) {
      // An index past the mesh's faces is dropped before either push, so face_ids and near keep
      // the same length.
      if (f >= m.faces.size()) continue;
      hole.face_ids.push_back(m.faces[f].id);
      const auto rep = m.representative_triangle(f);
      hole.near.push_back(rep ? round6(m.triangle_centroid(*rep)) : h.center);
    }
    // Inside faces are not told apart here, so every face of a fitted hole counts as wall.
    hole.wall_face_ids = hole.face_ids;
    hole.diameter = round6(2.0 * h.radius);
    hole.axis = round6(h.axis);
    hole.center = round6(h.center);
    hole.depth = round6(h.depth);
    hole.through = h.open_neg && h.open_pos;
    out.holes.push_back(std::move(hole));
  }
  std::vector<PlanarFaceSummary> planes = m.planar_faces();
  // Largest area first, then lowest face id, which settles which planes survive the cut. Areas are
  // compared both ways to find the ties.
  std::stable_sort(planes.begin(), planes.end(), [](const PlanarFaceSummary& a, const PlanarFaceSummary& b) {
    if (base::total_order_less(b.area, a.area)) return true;
    if (base::total_order_less(a.area, b.area)) return false;
    return a.id < b.id;
  });
  // Taken before the resize, which loses the true number: 150 planes give 50 omitted, 100 give 0.
  if (planes.size() >= kReportedPlaneLimit) out.planes_omitted = planes.size() - kReportedPlaneLimit;
  if (planes.size() > kReportedPlaneLimit) planes.resize(kReportedPlaneLimit);
  for (const PlanarFaceSummary& p : planes) out.planes.push_back({p.id, p.normal, p.area, p.point});
  return out;
}

std::string recognition_report_json(const RecognitionReport& r, bool pretty, AbsentMembers absent) {
  base::json::Writer w(base::json::WriteOptions{pretty, nullptr});
  w.begin_object();
  w.key("modelId");
  w.string(r.model_id);
  if (r.revision) {
    w.key("revision");
    w.u64(*r.revision);
  }
  w.key("exact");
  w.boolean(r.exact);
  w.key("bodies");
  w.begin_array();
  for (const BodyFeatures& b : r.bodies) write_body(w, b, absent);
  w.end_array();
  w.key("notes");
  w.begin_array();
  for (const std::string& note : r.notes) w.string(note);
  w.end_array();
  w.end_object();
  return std::move(w).text();
}

}  // namespace vantorel::core::check
