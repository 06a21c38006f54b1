#pragma once
// Draft: selected planar faces of a solid turn about the line where their
// plane meets the neutral plane, by the draft angle, towards the pull
// direction, so that a moulded part releases. A positive angle turns a
// face's outward normal towards the pull: side walls lean inward along the
// pull and the part narrows towards it. Every shell is then rebuilt on the
// tilted planes (rebuild_shell_on_surfaces): corners move to where the new
// planes meet and edges are re-cut.
//
// draft_operation(body, face_ids, pull, neutral, angle)
//   face_ids  positions of the faces, numbered from 0 shell after shell,
//             face after face; every face keeps its position
//   pull      any finite direction longer than 1e-12 (normalised here)
//   neutral   the neutral plane passes through neutral.origin,
//             perpendicular to the pull; its own normal is not used
//   angle     degrees, strictly between -89 and 89; 0 keeps the planes
// Refusals before any work (kind 5, no advice), after the body's admission:
//   "draft: no faces selected"
//   "draft angle must be between -89 and 89 degrees (got <angle>)"
//   "draft pull direction must be non-zero"
// Refusals of the work, "draft: <text>" with the advice "use a smaller
// angle or draft fewer faces", kind 5; <text> is one of
//   "face <i> is not planar; only planar faces can be drafted"
//   "face <i> is perpendicular to the pull direction and cannot be drafted"
//   "face ids out of range (body has <F> faces)"
//   the shell rebuild's text, or the message of the closed-shell and
//   validity test of the new shells.
// A result that fails the final validity check: "draft produced an invalid
// solid: <problem>" (kind 5, no advice). The body is never changed; the
// result is fresh topology (stable ids 0, next id 1). Stops and
// cancellation are answered by the frame (modeling_frame.hpp).
#include <cstdint>
#include <span>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/geometry/plane.hpp"

namespace vantorel::kernel::adapter {

KernelResult<api::ShapeHandle> draft_operation(const api::ShapeHandle& body,
                                               std::span<const std::uint32_t> face_ids,
                                               const core::Vector3& pull,
                                               const api::NeutralPlane& neutral, double angle);

// The tilted plane of one face: `plane` with the face's orientation flag
// `same_sense`, turned by the angle with sine s and cosine c about the line
// where it meets the plane through `neutral` perpendicular to the unit pull
// `pull`. Its parameter directions have unit length, its normal keeps the
// face's sense, and its points on the neutral plane stay. The face's normal
// must not be parallel to the pull.
geometry::Plane draft_plane(const geometry::Plane& plane, bool same_sense,
                            const core::Vector3& pull, const core::Point3& neutral, double s,
                            double c);

}  // namespace vantorel::kernel::adapter
