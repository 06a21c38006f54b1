/*
 * Turns requests to offset or move faces into one set of edits per shell and hands these to the
 * rebuild, which closes the body again. The public entries all end in edit_faces_operation, which
 * admits the body, checks the requests without looking at geometry, and only then starts the
 * guarded work. There the edge-face incidence translates each face id into a shell and a position
 * in it, and these pick the slot where a new surface or a transform is stored. Ids must pass
 * through group_faces_by_shell before anything indexes the incidence with them.
 */
#include "kernel/adapter/edits/edit_faces.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/edits/analytic_offset.hpp"
#include "kernel/adapter/edits/face_edit_rebuild.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/adapter/edits/offset_impl.hpp"
#include "kernel/adapter/edits/offset_surface.hpp"
#include "kernel/adapter/edits/tolerances.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using core::Vector3;

constexpr std::string_view kCrashLabel = "edit faces";

// For requests that are wrong in themselves; an edit that is well formed but cannot be computed is
// reported as Invalid instead.
KernelError refused(std::string message) {
  return {std::move(message), std::nullopt, KernelErrorKind::Refused};
}

std::string id_text(std::uint32_t id) { return std::to_string(id); }

bool all_finite(const Matrix4& m) {
  return std::all_of(m.cols.begin(), m.cols.end(), [](const core::Vector4& c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(c.w);
  });
}

// A proper rotation in the linear part (unit, perpendicular columns and a
// positive determinant, within 1e-9) and an affine bottom row, so that every
// point keeps w = 1 and the motion is rigid.
bool is_rigid_motion(const Matrix4& m) {
  if (!offset_detail::is_rigid_placement(m)) return false;
  const Vector3 c0 = m.cols[0].truncate(), c1 = m.cols[1].truncate(), c2 = m.cols[2].truncate();
  // The triple product is the determinant. A mirror such as scale (-1, 1, 1) has unit,
  // perpendicular columns but gives -1, so only this test stops it.
  if (!(core::dot(c0, core::cross(c1, c2)) > 0.0)) return false;
  // Compared exactly, without the tolerance the columns get: a bottom row of (0, 0, 0, 2) would
  // halve every point on division by w.
  const core::Vector4 bottom = m.row(3);
  return bottom.x == 0.0 && bottom.y == 0.0 && bottom.z == 0.0 && bottom.w == 1.0;
}

// The first problem found is the one reported. Whether a face exists is not checked here, since
// that needs the incidence, which is built later under the guard.
std::optional<KernelError> refusal_of(std::span<const api::FaceOffset> offsets,
                                      std::span<const api::FaceMove> moves) {
  if (offsets.empty() && moves.empty()) return refused("no faces selected");
  for (const api::FaceOffset& o : offsets)
    if (!std::isfinite(o.distance))
      return refused("offset of face " + id_text(o.face) + " is not a finite number (" +
                     base::plain_number(o.distance) + ")");
  for (const api::FaceMove& m : moves) {
    // Tested before rigidity so that an infinite or NaN entry gets its own message.
    if (!all_finite(m.transform))
      return refused("move of face " + id_text(m.face) + ": the transform is not finite");
    if (!is_rigid_motion(m.transform))
      return refused("move of face " + id_text(m.face) +
                     ": the transform must be a rotation and/or translation");
  }
  // A shell edit has a surface slot and a transform slot for each face, and a face in both lists
  // would fill both. Repeats within one list are allowed.
  for (const api::FaceOffset& o : offsets)
    for (const api::FaceMove& m : moves)
      if (o.face == m.face) return refused("face " + id_text(o.face) + " is both offset and moved");
  return std::nullopt;
}

// The length scale given to the surface offset and the rebuild: the diagonal of the bounding box,
// about 1.732 for a unit cube. The floor of 0.001 keeps it from reaching zero for a tiny body, and
// a body without a box counts as 1.
double model_size(std::span<const topology::Shell> shells) {
  const std::optional<BoundingBox> box = with_edgeless_shells(shells_bounding_box(shells), shells);
  if (!box) return 1.0;
  return std::max(box->diagonal(), 0.001);
}

// The face's surface after an offset by `distance` along its outward normal.
base::Result<geometry::Surface, std::string> offset_surface_of(const topology::Face& face,
                                                               double distance, double size,
                                                               std::uint32_t id) {
  geometry::Surface copy = face.surface();
  const double sign = face.orientation() ? 1.0 : -1.0;
  // An answer from the analytic rule is final; the general routine runs only when the rule gives
  // none. It must come second because it consumes the copy.
  if (AnalyticOffset exact = analytic_offset(copy, face, distance, id)) return std::move(*exact);
  auto general = offset_face_surface(std::move(copy), sign, -distance, size, id,
                                     face_parameter_box(face), kOffsetFitTolerance);
  if (!general.has_value()) return base::Err(std::move(general.error()));
  return std::move(general.value().surface);
}

KernelResult<api::ShapeHandle> run_face_edits(const topology::Solid& solid,
                                              std::span<const api::FaceOffset> offsets,
                                              std::span<const api::FaceMove> moves,
                                              std::string_view label) {
  // The geometry work runs inside the guard, so a stop in it comes back as an error under the
  // crash label, and a raised cancel flag wins even over a finished result.
  return guarded(kCrashLabel, [&]() -> KernelResult<api::ShapeHandle> {
    const std::span<const topology::Shell> shells = solid.boundaries();
    const double size = model_size(shells);
    const EdgeFaceIncidence incidence = edge_face_incidence(shells);
    std::vector<std::uint32_t> ids;
    for (const api::FaceOffset& o : offsets) ids.push_back(o.face);
    for (const api::FaceMove& m : moves) ids.push_back(m.face);
    // Both lists are checked together, offsets first, so the lookups by id below stay in range.
    // The groups also tell which shells need an edit at all.
    auto grouping = group_faces_by_shell(incidence, ids);
    if (!grouping.has_value()) return base::Err(std::move(grouping.error()));

    ShellEdits edits;
    const auto& locations = incidence.face_locations;
    // A face's id is its position in the incidence, so an offset's id
    // names both the face and the number its messages print.
    for (const auto& entry : grouping.value()) {
      const std::size_t shell = entry.first;
      const std::size_t face_count = shells[shell].faces.size();
      ShellEdit edit = ShellEdit::for_faces(face_count);
      for (const api::FaceOffset& o : offsets) {
        const auto [in_shell, position] = locations[o.face];
        // A negligible offset leaves the slot empty, but its shell still gets an entry and goes
        // through the rebuild.
        if (in_shell != shell || std::abs(o.distance) < kNegligibleOffset) continue;
        auto surface = offset_surface_of(incidence.faces[o.face], o.distance, size, o.face);
        if (!surface.has_value())
          return base::Err(KernelError::invalid("offset: " + surface.error()));
        // Every offset starts from the face as given, so repeats replace rather than add up: 3.0
        // and then 1.0 on a unit cube's top gives volume 2, not 5.
        edit.new_surfaces[static_cast<std::size_t>(position)] = std::move(surface.value());
      }
      for (const api::FaceMove& m : moves) {
        const auto [in_shell, position] = locations[m.face];
        if (in_shell == shell) edit.transforms[static_cast<std::size_t>(position)] = m.transform;
      }
      edits.emplace(shell, std::move(edit));
    }
    return rebuild_edited_shells(shells, incidence.face_locations, std::move(edits), size, label);
  });
}

}  // namespace

// With two shells of six faces, ids 7, 2, 7, 11, 0 give {0: [2, 0], 1: [1, 5]}: id 7 is position 1
// of shell 1, and its repeat is dropped.
KernelResult<std::map<std::size_t, std::vector<std::size_t>>> group_faces_by_shell(
    const EdgeFaceIncidence& incidence, std::span<const std::uint32_t> ids) {
  std::map<std::size_t, std::vector<std::size_t>> groups;
  for (const std::uint32_t id : ids) {
    if (id >= incidence.face_locations.size())
      return base::Err(refused("face id " + id_text(id) + " does not exist (body has " +
                               std::to_string(incidence.faces.size()) + " faces)"));
    const auto [shell, position] = incidence.face_locations[id];
    std::vector<std::size_t>& list = groups[static_cast<std::size_t>(shell)];
    if (std::find(list.begin(), list.end(), position) == list.end())
      list.push_back(static_cast<std::size_t>(position));
  }
  return groups;
}

KernelResult<api::ShapeHandle> edit_faces_operation(const api::ShapeHandle& body,
                                                    std::span<const api::FaceOffset> offsets,
                                                    std::span<const api::FaceMove> moves) {
  // The body is admitted before the requests are read, so a face handle with empty lists is
  // answered with "expected a solid, got a face".
  auto solid = solid_from_shape(body);
  if (!solid.has_value()) return base::Err(std::move(solid.error()));
  if (std::optional<KernelError> refusal = refusal_of(offsets, moves))
    return base::Err(std::move(*refusal));
  // The interface's matrices are already the kernel's column-order matrices,
  // so the checked moves are the moves as given.
  return run_face_edits(*solid.value(), offsets, moves, moves.empty() ? "offset" : "move");
}

KernelResult<api::ShapeHandle> offset_faces_operation(const api::ShapeHandle& body,
                                                      std::span<const api::FaceOffset> offsets) {
  return edit_faces_operation(body, offsets, {});
}

KernelResult<api::ShapeHandle> move_faces_operation(const api::ShapeHandle& body,
                                                    std::span<const std::uint32_t> faces,
                                                    const core::Matrix4& transform) {
  std::vector<api::FaceMove> moves;
  moves.reserve(faces.size());
  // Each face gets its own copy of the motion, so a listed id that repeats is still moved once. An
  // empty list yields no moves and is refused as "no faces selected".
  for (const std::uint32_t id : faces) moves.push_back({id, transform});
  return edit_faces_operation(body, {}, moves);
}

}  // namespace vantorel::kernel::adapter
