/*
 * Resolves a plane reference to the frame a sketch is drawn in. resolve_sketch_plane checks the
 * reference, passes it to the helper for its kind, and shifts the frame by the reference's offset.
 * Frames of plane features come from the context's plane_frames, face planes from the kernel's
 * face listing and the selector, and explicit planes from expressions evaluated with the context's
 * parameters. The first problem ends the work and comes back as a sentence.
 */
#include "core/regen/planes/sketch_plane.hpp"

#include "core/part/checks/document_checks.hpp"
#include "core/regen/selectors/face_selector.hpp"
#include "core/regen/selectors/plane_frame.hpp"
#include "core/regen/targets/target_body.hpp"

namespace vantorel::core::regen {
namespace {

// Formats ids for error sentences: 3 and 4 give "[3, 4]", no ids give "[]".
std::string id_list(const std::vector<std::uint32_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
  return out + "]";
}

// In each frame the normal is the cross product of x and y. That is why XZ has its normal along
// -Y: (1,0,0) x (0,0,1) = (0,-1,0). Turning it to +Y without swapping the axes would make the
// frame left-handed.
base::Result<SketchFrame, std::string> base_frame(part::BasePlane base) {
  SketchFrame f;
  f.origin = {0, 0, 0};
  switch (base) {
    case part::BasePlane::kXY:
      f.x_axis = {1, 0, 0}, f.y_axis = {0, 1, 0}, f.normal = {0, 0, 1};
      break;
    case part::BasePlane::kXZ:
      f.x_axis = {1, 0, 0}, f.y_axis = {0, 0, 1}, f.normal = {0, -1, 0};
      break;
    case part::BasePlane::kYZ:
      f.x_axis = {0, 1, 0}, f.y_axis = {0, 0, 1}, f.normal = {1, 0, 0};
      break;
  }
  return f;
}

// A frame in plane_frames settles the lookup at once. The loop runs only when there is none, and
// serves to choose the most telling error: wrong kind first, then position, then suppression.
base::Result<SketchFrame, std::string> referenced_plane(const RegenContext& context, const std::string& ref) {
  if (auto found = context.plane_frames.find(ref); found != context.plane_frames.end()) return found->second;
  const auto& features = context.document.features;
  for (std::size_t i = 0; i < features.size(); ++i) {
    const part::Feature& f = features[i];
    if (f.id != ref) continue;
    if (part::feature_body<part::PlaneFeature>(f.kind) == nullptr)
      return base::Err("feature '" + ref + "' is a " + std::string(part::feature_kind_name(f.kind)) + ", not a plane");
    // The comparison includes equality, so a plane feature that refers to itself gets this answer
    // too.
    if (i >= context.feature_index) return base::Err("plane '" + ref + "' comes after this feature; move it earlier");
    if (f.suppressed) return base::Err("plane '" + ref + "' is suppressed");
    return base::Err("plane '" + ref + "' is not available");
  }
  return base::Err("unknown plane id '" + ref + "'");
}

base::Result<SketchFrame, std::string> face_plane(const RegenContext& context, const part::PlaneRef& plane) {
  auto body = resolve_target_body(context, plane.body, "a face plane");
  if (!body) return base::Err(body.error());
  auto listing = context.kernel.face_listing(context.bodies[body.value()].body);
  if (!listing) return base::Err(kernel_error_text(listing.error()));
  auto selection = select_feature_faces(context, *plane.face, body.value(), "plane face", part_face_selector_resolver());
  if (!selection) return base::Err(selection.error());
  const std::vector<std::uint32_t>& ids = selection.value().ids;
  const std::vector<ListedFace> planar = planar_faces_by_id(ids, listing.value());
  // One planar face is enough. Several are accepted only as one coplanar, connected region, and
  // then the first stands for them all, since they share its plane.
  if (planar.empty()) return base::Err("plane face: the selected face " + id_list(ids) + " is not planar");
  if (planar.size() > 1 && !faces_coplanar_and_connected(planar))
    return base::Err("plane face: the selector matched " + std::to_string(planar.size()) + " planar faces " +
                     id_list(face_ids_of(planar)) +
                     " that are not one connected planar region; a plane needs exactly one (add near: [[x, y, z]])");
  const ListedFace& face = planar.front();
  if (!face.normal || !face.origin) return base::Err("plane face: the selected face " + id_list(ids) + " is not planar");
  const Vector3 n = *face.normal;
  const Point3 p = *face.origin;
  // The frame's origin is the point of the plane nearest the world origin, not the face's own
  // origin point, so it depends on the plane alone. For n = (0,0,1) and p = (3,4,5), d is 5 and
  // the origin (0,0,5). This holds for a normal of length 1.
  const double d = n.x * p.x + n.y * p.y + n.z * p.z;
  return plane_frame_from_normal({n.x * d, n.y * d, n.z * d}, n, std::nullopt);
}

// Origin and normal are dereferenced without a test, so both must be set; resolve_sketch_plane
// gets here only after check_plane_ref has accepted the reference and ref, face and base are all
// unset. Without an xDir, plane_frame_from_normal receives nullopt for the x direction.
base::Result<SketchFrame, std::string> explicit_plane(const RegenContext& context, const part::PlaneRef& plane) {
  std::optional<Vector3> x_direction;
  if (plane.x_dir) {
    auto x = evaluate_vector_expr((*plane.x_dir)[0], (*plane.x_dir)[1], (*plane.x_dir)[2], "plane.xDir", context.params);
    if (!x) return base::Err(x.error());
    x_direction = Vector3{x.value()[0], x.value()[1], x.value()[2]};
  }
  auto origin = evaluate_vector_expr((*plane.origin)[0], (*plane.origin)[1], (*plane.origin)[2], "plane.origin", context.params);
  if (!origin) return base::Err(origin.error());
  auto normal = evaluate_vector_expr((*plane.normal)[0], (*plane.normal)[1], (*plane.normal)[2], "plane.normal", context.params);
  if (!normal) return base::Err(normal.error());
  return plane_frame_from_normal({origin.value()[0], origin.value()[1], origin.value()[2]},
                                 {normal.value()[0], normal.value()[1], normal.value()[2]}, x_direction);
}

}  // namespace

// The returned function captures nothing and can outlive any context. Without a classification,
// classes keeps its default value; with one, it is a view into the caller's data, which the
// reference parameter keeps valid for the length of the call.
FaceSelectorResolver part_face_selector_resolver() {
  return [](const part::FaceSelector& selector, const std::vector<kernel::api::ListedFace>& faces,
            const std::optional<kernel::api::FaceClassification>& classification, const kernel::api::BoundingBox& box,
            const part::ParameterScope& scope, const FaceDistanceSource& distances) {
    FaceClasses classes;
    if (classification) classes = std::span<const FaceClass>(classification->face_classes);
    return resolve_face_selector(selector, faces, classes, distances, box, scope);
  };
}

base::Result<SketchFrame, std::string> resolve_sketch_plane(const RegenContext& context, const part::PlaneRef& plane) {
  if (auto bad = part::check_plane_ref(plane)) return base::Err(*bad);
  // The empty error is only a starting value; every branch below assigns the frame. The order of
  // the branches decides when several members are set: ref, then face, then base, then the
  // explicit form.
  base::Result<SketchFrame, std::string> frame = base::Err(std::string());
  if (plane.ref) {
    frame = referenced_plane(context, *plane.ref);
  } else if (plane.face) {
    frame = face_plane(context, plane);
  } else if (plane.base) {
    frame = base_frame(*plane.base);
  } else {
    frame = explicit_plane(context, plane);
  }
  if (!frame) return frame;
  // The offset applies to every kind of plane. For a referenced plane it therefore comes on top of
  // the position that plane's frame already has.
  return offset_plane_frame(frame.value(), plane.offset, context.params);
}

}  // namespace vantorel::core::regen
