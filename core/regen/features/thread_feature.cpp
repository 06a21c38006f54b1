/*
 * Turns one thread feature into a thread record and, for a modeled thread, a groove cut into the
 * body. evaluate_thread resolves the body and faces, reduces the faces to one Cylinder, and
 * measures its span along the axis. It then decides which end to start from, settles the thread
 * size and checks fit and length. Positions along the axis are signed distances t from the
 * cylinder's origin along its unit axis, and the helpers share that convention. Each failed check
 * returns a message at once, before the groove is cut or the record is stored.
 */
#include "core/regen/features/thread_feature.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/number_text.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/regen/features/face_edits.hpp"
#include "core/regen/features/apply_tools.hpp"
#include "core/regen/features/feature_helpers.hpp"
#include "core/regen/features/model_thread.hpp"
#include "core/regen/features/tool_solid.hpp"
#include "core/regen/holes/length_text.hpp"
#include "core/regen/holes/thread_designation.hpp"

namespace vantorel::core::regen {

namespace api = kernel::api;
namespace kc = kernel::core;

namespace {

// Tries the id as a position first, which is enough when the listing is stored in index order, and
// scans the list otherwise. The result points into edges, so it is valid only while that vector
// stays unchanged; null means no such edge.
const api::ListedEdge* find_edge(const std::vector<api::ListedEdge>& edges, std::uint32_t id) {
  if (id < edges.size() && edges[id].index == id) return &edges[id];
  for (const api::ListedEdge& e : edges)
    if (e.index == id) return &e;
  return nullptr;
}

// The selected faces as one cylinder: a point o on the axis, the unit direction a, the radius r,
// and internal for a concave face such as a hole wall. Since a has length one, dot products with
// it are lengths.
struct Cylinder {
  Point3 o;
  Vector3 a;
  double r = 0.0;
  bool internal = false;
};

// Whether the thread's end at axial position t, looking along `look`, opens
// onto free space: the first boundary edge lying at t and the first
// unselected face across it decide.
bool thread_end_is_open(const api::FaceClassification& classes, const std::vector<api::ListedEdge>& edges,
                        std::span<const std::uint32_t> faces, const Cylinder& c, double t, const Vector3& look,
                        double tolerance) {
  const double tol = std::max(tolerance, 1e-6);
  // Lets the search step over the other pieces of the same cylinder when it looks across an edge.
  const std::set<std::uint32_t> selected(faces.begin(), faces.end());
  for (const std::uint32_t id : faces) {
    const api::FaceClass* face = find_face_class(classes, id);
    if (face == nullptr) continue;
    for (const auto& loop : face->loops)
      for (const std::uint32_t edge_id : loop) {
        const api::ListedEdge* edge = find_edge(edges, edge_id);
        if (edge == nullptr || edge->samples.empty()) continue;
        // Every sample must lie at t, so an edge that runs along the cylinder, such as a seam, is
        // not mistaken for an end. An edge without samples was skipped above, because all_of would
        // accept it.
        const bool at_t = std::all_of(edge->samples.begin(), edge->samples.end(), [&](const Point3& p) {
          return std::abs(kc::dot(p - c.o, c.a) - t) <= tol;
        });
        if (!at_t) continue;
        const api::EdgeClass* across = nullptr;
        for (const api::EdgeClass& e : classes.edge_classes)
          if (e.edge == edge_id) across = &e;
        // Whatever cannot be determined counts as closed: an edge without a class entry, a
        // neighbour without a record, or no unselected face across the edge.
        if (across == nullptr) return false;
        for (const std::uint32_t other : across->faces) {
          if (selected.contains(other)) continue;
          const api::FaceClass* neighbour = find_face_class(classes, other);
          if (neighbour == nullptr) return false;
          // A flat neighbour decides by its normal. At the mouth of a vertical hole the top face
          // points up along look, giving 1, so the end is open; the floor of a blind hole points
          // against look, giving -1, so it is closed.
          if (neighbour->kind == api::SurfaceKind::Plane && neighbour->normal)
            return kc::dot(*neighbour->normal, look) > 0.5;
          // Any other neighbour is judged by how far its reference point lies from the axis.
          // Material opens outward from a hole, so a larger distance means open; for a shaft a
          // smaller one does.
          const double distance = kc::magnitude(kc::cross(c.a, neighbour->point - c.o));
          return c.internal ? distance > c.r : distance < c.r;
        }
        return false;
      }
  }
  return false;
}

std::string standard_words(bool unified) { return unified ? "Unified inch" : "ISO metric"; }

}  // namespace

std::string default_thread_class(bool unified, bool internal) {
  if (unified) return internal ? "2B" : "2A";
  return internal ? "6H" : "6g";
}

// Copies the spec and placement into a record; axis is stored as given, so it should already be
// the unit running direction.
CachedThread make_thread_record(const std::string& feature, const std::string& body, const ThreadSpec& spec,
                                const std::string& thread_class, bool internal, const Point3& origin,
                                const Vector3& axis, double length, bool modeled, bool left_hand) {
  CachedThread record;
  record.feature = feature;
  record.body = body;
  record.internal = internal;
  record.standard = spec.unified ? "ansi" : "iso";
  record.designation = spec.designation;
  record.thread_class = thread_class;
  record.major = spec.major_diameter;
  // The minor diameter follows from major and pitch, with a deeper cut for external threads. M6
  // with pitch 1 gives 6 - 1.082532 = 4.917468 inside and 6 - 1.226869 = 4.773131 outside.
  record.minor = spec.major_diameter - (internal ? 1.082532 : 1.226869) * spec.pitch;
  record.pitch = spec.pitch;
  record.origin = {origin.x, origin.y, origin.z};
  record.axis = {axis.x, axis.y, axis.z};
  record.length = length;
  record.modeled = modeled;
  record.left_hand = left_hand;
  return record;
}

std::optional<std::pair<double, double>> cylinder_axial_extent(const std::vector<api::ListedEdge>& edges,
                                                               const api::FaceClassification& classes,
                                                               std::span<const std::uint32_t> faces,
                                                               const Point3& o, const Vector3& a) {
  // Stays empty until the first sample, so that "no point found" differs from an extent of zero.
  // Values are relative to o and may be negative.
  std::optional<std::pair<double, double>> out;
  for (const std::uint32_t id : faces) {
    const api::FaceClass* face = find_face_class(classes, id);
    if (face == nullptr) continue;
    for (const auto& loop : face->loops)
      for (const std::uint32_t edge_id : loop) {
        const api::ListedEdge* edge = find_edge(edges, edge_id);
        if (edge == nullptr) continue;
        for (const Point3& p : edge->samples) {
          const double t = kc::dot(p - o, a);
          if (!out)
            out = std::pair{t, t};
          else
            out = std::pair{std::min(out->first, t), std::max(out->second, t)};
        }
      }
  }
  return out;
}

// Order matters here: the size check needs the measured cylinder, the length check needs its
// extent, and cutting and recording come last.
FeatureOutcome evaluate_thread(RegenContext& context, const std::string& feature_id, const part::Thread& feature) {
  auto target = resolve_target_body(context, feature.target, "thread");
  if (!target) return FeatureOutcome::failure(target.error());
  const BodyEntry& entry = context.bodies[target.value()];
  auto selection = select_faces_for_edit(context, feature.faces, target.value());
  if (!selection) return FeatureOutcome::failure(selection.error());
  const std::vector<std::uint32_t>& faces = selection.value().ids;
  const api::FaceClassification& classes = selection.value().classification;
  if (faces.empty()) return FeatureOutcome::failure("faces: no face selected");

  auto box = context.kernel.bounding_box(entry.body);
  if (!box) return FeatureOutcome::failure(kernel_error_text(box.error()));
  // The body's box diagonal sets the scale for the tolerances below, with a floor of 1 for small
  // or empty boxes. A 20 x 20 x 10 plate gives 30.
  const double s = box.value().empty() ? 1.0 : std::max(kc::magnitude(box.value().max - box.value().min), 1.0);

  std::vector<const api::FaceClass*> records;
  for (const std::uint32_t id : faces) {
    const api::FaceClass* c = find_face_class(classes, id);
    if (c == nullptr) return FeatureOutcome::failure("face " + std::to_string(id) + " not found");
    if (c->kind != api::SurfaceKind::Cylinder)
      return FeatureOutcome::failure("face " + std::to_string(id) + " is a " + surface_kind_word(c->kind) +
                                     ", not a cylinder; threads go on cylindrical faces (hole walls or shafts)");
    records.push_back(c);
  }
  const api::FaceClass& first = *records[0];
  // These optionals are dereferenced just below, so they must be present. The remaining faces get
  // the same check inside the comparison loop.
  if (!first.radius || !first.axis || !first.center)
    return FeatureOutcome::failure("face " + std::to_string(faces[0]) + " has no cylinder axis");
  Cylinder cyl{*first.center, kc::normalize(*first.axis), *first.radius, first.concave};
  for (std::size_t i = 1; i < records.size(); ++i) {
    const api::FaceClass& c = *records[i];
    // Pieces match when radius, axis line and concavity agree. The absolute dot product accepts
    // axes pointing opposite ways, and the cross product with the unit axis measures how far a
    // centre lies off the axis line. For r = 2.5 and s = 30 the limits are 0.00025 on the radius
    // and 0.003 on the offset.
    const bool same = c.radius && std::abs(*c.radius - cyl.r) <= std::max(cyl.r, 1.0) * 1e-4 && c.axis &&
                      std::abs(kc::dot(kc::normalize(*c.axis), cyl.a)) > 0.999999 && c.center &&
                      kc::magnitude(kc::cross(cyl.a, *c.center - cyl.o)) < s * 1e-4 && c.concave == first.concave;
    if (!same)
      return FeatureOutcome::failure("faces " + face_id_list(faces) +
                                     " belong to different cylinders; select one hole wall or one shaft");
  }

  auto edges = context.kernel.edge_listing(entry.body);
  if (!edges) return FeatureOutcome::failure(kernel_error_text(edges.error()));
  const auto extent = cylinder_axial_extent(edges.value(), classes, faces, cyl.o, cyl.a);
  if (!extent) return FeatureOutcome::failure("cannot measure the length of the cylindrical face");
  const auto [t_min, t_max] = *extent;
  if (t_max - t_min < 1e-6) return FeatureOutcome::failure("the cylindrical face has no length");
  const double face_length = t_max - t_min;

  const double tolerance = std::max(s * 1e-5 + 1e-7, 1e-6);
  // Each end is viewed outward, so the low end looks against the axis and the high end along it.
  const bool low_open = thread_end_is_open(classes, edges.value(), faces, cyl, t_min, cyl.a * -1.0, tolerance);
  const bool high_open = thread_end_is_open(classes, edges.value(), faces, cyl, t_max, cyl.a, tolerance);
  bool from_low;  // start at t_min running along +a
  // A single open end is the natural start. When both or neither are open, the weighted sum picks
  // the end with the larger z, then y, then x for an axis along a coordinate direction. With a =
  // (0,0,1) the sum is 10000 and the start is t_max; with (0,0,-1) it is -10000 and the start is
  // t_min, which is the same top end.
  if (low_open != high_open)
    from_low = low_open;
  else
    from_low = cyl.a.x + 100.0 * cyl.a.y + 10000.0 * cyl.a.z < 0.0;
  // Applied after the automatic choice and before the values below, so start point, direction and
  // openness all flip together.
  if (feature.reverse.value_or(false)) from_low = !from_low;
  const double t_start = from_low ? t_min : t_max;
  const Vector3 running = from_low ? cyl.a : cyl.a * -1.0;
  const bool start_open = from_low ? low_open : high_open;
  const bool far_open = from_low ? high_open : low_open;

  const double d = 2.0 * cyl.r;
  ThreadSpec spec;
  if (feature.size) {
    // An explicit standard decides how the size is read; without one the form of the designation
    // does.
    const bool unified = feature.standard ? *feature.standard == part::HoleStandard::kAnsi
                                          : is_unified_designation(*feature.size);
    auto parsed = parse_thread_designation(*feature.size, unified);
    if (!parsed) return FeatureOutcome::failure("size: " + parsed.error());
    spec = std::move(parsed).value();
  } else {
    // Without a size, inch threads are matched only when the ANSI standard is requested; otherwise
    // the search is metric. A 5 mm hole yields M6x1.0.
    const bool unified = feature.standard && *feature.standard == part::HoleStandard::kAnsi;
    auto matched = nearest_standard_thread(d, cyl.internal, unified);
    if (!matched)
      return FeatureOutcome::failure("Ø" + format_length(d) + " does not match a standard " + standard_words(unified) +
                                     " " + (cyl.internal ? "internal" : "external") +
                                     " thread; give size (e.g. \"M6\" or \"1/4-20 UNC\")");
    spec = std::move(*matched);
  }
  const double major = spec.major_diameter;
  const double pitch = spec.pitch;
  // A hole must be narrower than the major diameter. A shaft may be up to 5% over major but must
  // exceed the minor diameter: for M6 that is above 4.773131 and up to 6.3.
  if (cyl.internal) {
    if (!(d < major - 1e-9))
      return FeatureOutcome::failure("the hole Ø" + format_length(d) + " is not smaller than the major diameter of " +
                                     spec.designation + " (Ø" + format_length(major) +
                                     "); an internal thread needs the tap drill Ø" + format_length(tap_drill(spec)));
  } else if (!(major - 1.226869 * pitch < d && d <= 1.05 * major)) {
    return FeatureOutcome::failure("the shaft Ø" + format_length(d) + " does not fit " + spec.designation + " (major Ø" +
                                   format_length(major) + ", minor Ø" + format_length(major - 1.226869 * pitch) + ")");
  }

  double offset = 0.0;
  if (feature.offset) {
    auto given = part::evaluate_feature_expr(context.params, *feature.offset, "offset");
    if (!given) return FeatureOutcome::failure(given.error());
    offset = given.value();
    // Written as a negated comparison so that NaN is refused as well.
    if (!(offset >= 0.0)) return FeatureOutcome::failure("offset must be ≥ 0 (got " + base::plain_number(offset) + ")");
  }
  // By default the thread fills what the offset leaves; a given length replaces this.
  double length = face_length - offset;
  if (feature.length) {
    auto given = positive_feature_expr(context.params, *feature.length, "length");
    if (!given) return FeatureOutcome::failure(given.error());
    length = given.value();
  }
  if (offset + length > face_length + 1e-6)
    return FeatureOutcome::failure("offset + length (" + format_length(offset + length) +
                                   ") exceeds the cylindrical face (" + format_length(face_length) + " long)");
  // Catches an offset that uses up the face, which the sum above cannot: with offset 12 on a 10
  // long face the default length is -2 and the sum is still 10.
  if (length <= 1e-6) return FeatureOutcome::failure("the thread has no length (offset ≥ face length)");

  // The offset is measured from the chosen end into the face. Starting at z = 4 and running up
  // with offset 1, the thread begins at z = 5.
  const Point3 start = cyl.o + cyl.a * t_start + running * offset;
  const bool modeled = feature.modeled.value_or(false);
  (void)far_open;
  // A copy, so the record does not read through the entry reference after the tools have been
  // applied to the context.
  const std::string body_id = entry.id;
  // An offset moves the start inside the face, so the groove is treated as open-ended only when
  // the offset is exactly zero.
  if (modeled) {
    // Started at an open end the groove runs out into free space.
    auto groove = model_thread(context.kernel, spec, cyl.internal, cyl.r, start, running, length,
                               start_open && offset == 0.0, feature.left_hand.value_or(false));
    if (!groove) return FeatureOutcome::failure(groove.error());
    std::vector<ToolSolid> cut;
    cut.push_back({body_id, std::move(groove).value(), part::BodyOperation::kCut});
    if (auto applied = apply_feature_tools(context, std::move(cut)); !applied)
      return FeatureOutcome::failure(applied.error());
  }

  const std::string thread_class =
      feature.thread_class ? *feature.thread_class : default_thread_class(spec.unified, cyl.internal);
  CachedThread record = make_thread_record(feature_id, body_id, spec, thread_class, cyl.internal, start, running,
                                           length, modeled, feature.left_hand.value_or(false));
  // Reached only after any groove has been applied, so a failed cut adds no record.
  context.threads.with([&](std::vector<CachedThread>& threads) { threads.push_back(std::move(record)); });
  return FeatureOutcome::success(spec.designation + " - " + thread_class + " " +
                                 (cyl.internal ? "internal" : "external") + ", " + format_length(length) +
                                 " long (" + (modeled ? "modeled" : "cosmetic") + ")");
}

}  // namespace vantorel::core::regen
