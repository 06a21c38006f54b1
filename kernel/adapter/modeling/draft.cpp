/*
 * Tilts selected planar faces of a solid about the lines where they meet a neutral plane, then
 * rebuilds the solid around the tilted planes. draft_operation checks the arguments, turns them
 * into a DraftSetting and passes it to drafted_solid. That function replaces the planes shell by
 * shell through draft_plane, has each shell rebuilt on its new surfaces and joins the shells into
 * a checked solid. A last validity check on the finished handle decides whether it is returned.
 */
#include "kernel/adapter/modeling/draft.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/adapter/modeling/modeling_frame.hpp"
#include "kernel/adapter/modeling/shell_rebuild.hpp"
#include "kernel/adapter/modeling/tolerances.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;
using geometry::Plane;
using geometry::Surface;

constexpr double kDegree = 0.017453292519943295;
constexpr std::string_view kDraftAdvice = "use a smaller angle or draft fewer faces";

// Failures met during the work share this prefix and advice; refused arguments go through
// KernelError::invalid instead.
KernelError work_refusal(std::string text) {
  return KernelError{"draft: " + text, std::string(kDraftAdvice), KernelErrorKind::Invalid};
}

// Points p and q span the plane from o. If the three are collinear, the cross product is zero and
// the result is not a usable direction, which the caller's cosine test has to catch.
Vector3 plane_normal(const Plane& plane) {
  return core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o));
}

std::optional<KernelError> argument_refusal(std::span<const std::uint32_t> face_ids,
                                            const Vector3& pull, double angle) {
  if (face_ids.empty()) return KernelError::invalid("draft: no faces selected");
  // The bounds themselves are refused: 88.9 passes, 89 and -89 do not. NaN fails the finite test,
  // since it would slip through the comparison.
  if (!std::isfinite(angle) || std::abs(angle) >= 89.0)
    return KernelError::invalid("draft angle must be between -89 and 89 degrees (got " +
                                base::plain_number(angle) + ")");
  const bool finite = std::isfinite(pull.x) && std::isfinite(pull.y) && std::isfinite(pull.z);
  if (!finite || std::sqrt(pull.x * pull.x + pull.y * pull.y + pull.z * pull.z) < kVanishingLength)
    return KernelError::invalid("draft pull direction must be non-zero");
  return std::nullopt;
}

// The values shared by all selected faces, worked out once per operation; s and c are the sine and
// cosine of the draft angle.
struct DraftSetting {
  Vector3 pull;  // unit
  Point3 neutral;
  double s = 0.0;
  double c = 1.0;
  double model_size = 1.0;
};

KernelResult<topology::Solid> drafted_solid(const topology::Solid& solid,
                                            std::span<const std::uint32_t> face_ids,
                                            const DraftSetting& setting) {
  std::vector<topology::Shell> shells;
  // Face ids count through all shells in order, and offset is the number of faces in the shells
  // before this one. With a first shell of 6 faces, id 7 means face 1 of the second shell.
  std::size_t offset = 0;
  std::size_t drafted = 0;
  for (const topology::Shell& shell : solid.boundaries()) {
    // One slot per face of the shell; a slot left empty marks a face that was not selected.
    std::vector<std::optional<Surface>> replacements(shell.faces.size());
    for (std::size_t j = 0; j < shell.faces.size(); ++j) {
      const std::size_t position = offset + j;
      const bool selected = std::any_of(face_ids.begin(), face_ids.end(), [&](std::uint32_t id) {
        return static_cast<std::size_t>(id) == position;
      });
      if (!selected) continue;
      const topology::Face& face = shell.faces[j];
      const Surface surface = face.surface();
      const Plane* plane = std::get_if<Plane>(&surface.kind);
      if (plane == nullptr)
        return base::Err(work_refusal("face " + std::to_string(position) +
                                      " is not planar; only planar faces can be drafted"));
      // The plane's normal points into the body when the orientation flag is false. A face whose
      // normal runs along the pull has no hinge direction: the cross product in draft_plane and
      // the divisor u · pull both go to zero, so such faces are refused below.
      const Vector3 outward = plane_normal(*plane) * (face.orientation() ? 1.0 : -1.0);
      // NaN (a degenerate plane) is refused here too rather than tilted.
      if (!(std::abs(core::dot(outward, setting.pull)) <= kPullAlongNormalCosine))
        return base::Err(work_refusal("face " + std::to_string(position) +
                                      " is perpendicular to the pull direction and cannot be "
                                      "drafted"));
      replacements[j] = Surface(draft_plane(*plane, face.orientation(), setting.pull,
                                            setting.neutral, setting.s, setting.c));
      ++drafted;
    }
    offset += shell.faces.size();
    auto rebuilt = rebuild_shell_on_surfaces(shell.faces, replacements, {}, setting.model_size);
    if (!rebuilt.has_value()) return base::Err(work_refusal(std::move(rebuilt.error())));
    shells.push_back(topology::Shell{std::move(rebuilt.value().faces)});
  }
  // A face is counted once however often its id is listed, so both an id past the last face and a
  // repeated id leave the count short. The test has to wait until all shells are walked, so a
  // failed rebuild is reported first.
  if (drafted != face_ids.size())
    return base::Err(
        work_refusal("face ids out of range (body has " + std::to_string(offset) + " faces)"));
  auto checked = solid_from_shells_checked(kDraftLabel, std::move(shells));
  // Only the message is kept, so that this failure carries the same prefix and advice as the
  // others.
  if (!checked.has_value()) return base::Err(work_refusal(std::move(checked.error().message)));
  return orient_solid_outward(std::move(checked.value()));
}

}  // namespace

Plane draft_plane(const Plane& plane, bool same_sense, const Vector3& pull, const Point3& neutral,
                  double s, double c) {
  // The turn is made on the outward normal, so a positive angle leans each face the same way
  // whatever its orientation flag.
  const Vector3 n = plane_normal(plane) * (same_sense ? 1.0 : -1.0);
  const double e_dn = core::dot(n, pull);
  const Vector3 k = core::normalize(core::cross(n, pull));
  const double t = 1.0 - c;
  // Rotates n about the unit axis k by the angle with sine s and cosine c. For n = (1, 0, 0) and
  // pull = (0, 0, 1), k is (0, -1, 0) and the result is (c, 0, s): a positive angle tips the
  // outward normal towards the pull.
  const Vector3 turned{
      (t * k.x * k.x + c) * n.x + (t * k.x * k.y - s * k.z) * n.y + (t * k.x * k.z + s * k.y) * n.z,
      (t * k.x * k.y + s * k.z) * n.x + (t * k.y * k.y + c) * n.y + (t * k.y * k.z - s * k.x) * n.z,
      (t * k.x * k.z - s * k.y) * n.x + (t * k.y * k.z + s * k.x) * n.y +
          (t * k.z * k.z + c) * n.z};
  // The sign goes back to the plane's own sense, because the face keeps its orientation flag.
  const Vector3 m = same_sense ? turned : turned * -1.0;
  // The hinge: the point of the old plane on the neutral plane, reached from
  // the origin along the pull's in-plane part.
  const Vector3 u = pull - n * e_dn;
  // u lies in the old plane, so moving along it stays on that plane, and tau is chosen so that o ·
  // pull equals neutral · pull. The neutral plane is thus the one through neutral at right angles
  // to pull.
  const double tau = core::dot(neutral - plane.o, pull) / core::dot(u, pull);
  const Point3 o = plane.o + u * tau;
  // Takes an axis that is not close to parallel with m; otherwise the projection below would leave
  // almost nothing to normalise.
  const Vector3 e = std::abs(m.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
  const Vector3 w = core::normalize(e - m * core::dot(e, m));
  // With w of unit length and at right angles to m, w × (m × w) = m, so plane_normal of the new
  // plane gives m back.
  return Plane{o, o + w, o + core::cross(m, w)};
}

KernelResult<api::ShapeHandle> draft_operation(const api::ShapeHandle& body,
                                               std::span<const std::uint32_t> face_ids,
                                               const Vector3& pull,
                                               const api::NeutralPlane& neutral, double angle) {
  DraftSetting setting;
  auto answer = framed_on_solid(
      kDraftLabel, body, [&] { return argument_refusal(face_ids, pull, angle); },
      [&](const topology::Solid& solid) {
        const std::optional<BoundingBox> box = shells_bounding_box(solid.boundaries());
        // The floor of 0.001 keeps the size passed to the rebuild from reaching zero on a tiny
        // body; without a box it is 1.
        setting.model_size = box ? std::max(box->diagonal(), 0.001) : 1.0;
        const double length = std::sqrt(pull.x * pull.x + pull.y * pull.y + pull.z * pull.z);
        setting.pull = pull * (1.0 / length);
        setting.neutral = neutral.origin;
        const double theta = angle * kDegree;
        setting.s = std::sin(theta);
        setting.c = std::cos(theta);
        return drafted_solid(solid, face_ids, setting);
      });
  if (!answer.has_value()) return base::Err(std::move(answer.error()));
  api::ShapeHandle handle = make_solid_handle(std::move(answer.value()));
  // The check runs on the solid read back from the handle, and an invalid one is dropped with the
  // report's message.
  const api::ValidityReport report =
      validity_check(*solid_from_shape(handle).value(), check_face_wires);
  if (!report.valid)
    return base::Err(
        KernelError::invalid("draft produced an invalid solid: " + report.message.value_or("")));
  return handle;
}

}  // namespace vantorel::kernel::adapter
