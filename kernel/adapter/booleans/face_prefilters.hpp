#pragma once
// Cheap filters that drop the faces of one body that cannot come near the
// other body, before anything costly (surface recognition, meshing) looks
// at them. Boxes come from control polygons, never from a triangulation, so
// they contain the body but may be larger than its exact box. Only
// B-spline and NURBS faces can ever be excluded: a face without a control
// box always counts as near.
//
// Face order everywhere: shells in order, faces in stored order.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// A conservative box of all faces of the shells. Plane faces are bounded by
// their boundary curves (a line by its ends, a B-spline by its control
// points, a NURBS curve by its weight-divided control points, every weight
// positive), other faces by their surface's control box. None when there is
// no face, when any curve or surface cannot be bounded that way, or when a
// coordinate is not finite.
std::optional<BoundingBox> shells_control_box(std::span<const topology::Shell> shells);
// The same box of a list of faces (the faces of a body in order).
std::optional<BoundingBox> faces_control_box(std::span<const topology::Face> faces);

// A conservative box of one face as shells_control_box bounds it (plane
// faces by their boundary curves, others by their surface's control box), or
// none where it cannot be bounded that way.
std::optional<BoundingBox> face_control_box(const topology::Face& face);

// One flag per face (1 near, 0 not): without a box every face is near;
// otherwise a face is near when it has no control box or its control box
// meets the given box grown by `tol` on every side (touching counts).
std::vector<std::uint8_t> faces_near_box(std::span<const topology::Shell> shells,
                                         const std::optional<BoundingBox>& box, double tol);

// The cylinder a face's surface is, when it is one and the face lies near
// the other body; absent otherwise.
struct FaceCylinder {
  bool present = false;
  core::Point3 point;  // on the axis
  core::Vector3 axis;  // unit
  double radius = 0.0;
};

// What one side of the two-way search shares with the other: the model size
// (the near tolerance is 10 × max(0.002 × size, 0.001)) and the caller's
// cancel token, captured before the two sides start.
struct FacePrefilterContext {
  const double& size;
  const std::optional<CancelToken>& token;
};

// One FaceCylinder per face of `faces` (the faces of `shells`, in order),
// built in parallel in face order; each face job unwinds with Cancelled when
// the captured token is raised. The result has as many entries as the
// smaller of the face count of `shells` and `faces`. When `wanted` is not
// empty, a face whose flag there is 0 (or that lies beyond it) is left
// absent without being looked at.
std::vector<FaceCylinder> face_cylinders_near(const FacePrefilterContext& context,
                                              std::span<const topology::Shell> shells,
                                              std::span<const topology::Face> faces,
                                              std::span<const topology::Shell> other_shells,
                                              std::span<const std::uint8_t> wanted = {});
// The same with the other body's shells_control_box given.
std::vector<FaceCylinder> face_cylinders_near_box(const FacePrefilterContext& context,
                                                  std::span<const topology::Shell> shells,
                                                  std::span<const topology::Face> faces,
                                                  const std::optional<BoundingBox>& other_box,
                                                  std::span<const std::uint8_t> wanted = {});

}  // namespace vantorel::kernel::adapter
