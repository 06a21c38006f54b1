/*
 * Turns a profile face and a vector into a solid by handing framed_on_face two callbacks. The
 * first, extrusion_refusal, judges the vector against the face and answers an error or nothing.
 * The second builds: it copies the face, turns the copy to look along the vector and passes it to
 * translational_sweep. Both callbacks receive the same face, and the building one counts on the
 * refusals having been settled first.
 */
#include "kernel/adapter/modeling/extrude.hpp"

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/planar_faces.hpp"
#include "kernel/adapter/modeling/face_copies.hpp"
#include "kernel/adapter/modeling/model_size.hpp"
#include "kernel/adapter/modeling/modeling_frame.hpp"
#include "kernel/adapter/modeling/translational_sweep.hpp"

namespace vantorel::kernel::adapter {

using core::Vector3;

namespace {

constexpr double kShortestExtrusion = 1e-9;

// Whether the profile's edges and their copies moved by v lie within the
// model space. Sampled on the calling thread: argument checks reach no
// cancellation checkpoint.
bool sweep_within_model_space(const topology::Face& profile, const Vector3& v) {
  // One sample outside the limit, at its own place or after the move, is enough to refuse.
  for (const topology::Wire& wire : profile.boundaries())
    for (const topology::Edge& edge : wire)
      for (const core::Point3& p : sample_edge_points(edge, 4))
        if (!within_model_space(p) || !within_model_space(p + v)) return false;
  return true;
}

std::optional<KernelError> extrusion_refusal(const topology::Face& profile, const Vector3& v) {
  const bool finite = std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  // A component such as 1e300 overflows when squared, so the length becomes infinity and passes
  // here. The model space test below then refuses it.
  if (!finite || !(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) >= kShortestExtrusion))
    return KernelError::invalid("extrude distance must be non-zero");
  const std::optional<Vector3> n = planar_face_normal(profile);
  if (!n) return std::nullopt;
  const double along = core::dot(*n, v);
  const double size = shells_size_tolerance(std::span<const topology::Face>(&profile, 1));
  // For a square of side 1e-6 the size tolerance is about 1.4e-10, so the floor of 1e-9 decides.
  const double tolerance = size > kShortestExtrusion ? size : kShortestExtrusion;
  // The absolute value lets a vector against the normal through; the build step turns the copy for
  // it.
  if (std::abs(along) < tolerance)
    return KernelError::invalid("extrude direction lies in the profile plane (normal component " +
                                base::plain_number(along) + ", tolerance " +
                                base::plain_number(tolerance) + ")");
  if (!sweep_within_model_space(profile, v))
    return KernelError::invalid("extruded body must lie within " +
                                base::plain_number(kLargestModelCoordinate) +
                                " of the origin (extrusion [" + base::debug_number(v.x) + ", " +
                                base::debug_number(v.y) + ", " + base::debug_number(v.z) + "])");
  return std::nullopt;
}

}  // namespace

KernelResult<api::ShapeHandle> extrude_operation(const api::ShapeHandle& profile,
                                                 const Vector3& extrusion) {
  return framed_on_face(
      kExtrudeLabel, profile,
      [&](const topology::Face& face) { return extrusion_refusal(face, extrusion); },
      [&](const topology::Face& face) {
        // The flip below must act on a copy, because the caller still holds the profile.
        topology::Face working = deep_copy_face(face);
        const std::optional<Vector3> n = planar_face_normal(working);
        // With normal (0, 0, 1) and vector (0, 0, -3) the product is -3, so the copy is inverted.
        // A face without a plane normal keeps its flag.
        if (n && core::dot(*n, extrusion) < 0) working.invert();
        return translational_sweep(working, core::Matrix4::from_translation(extrusion), extrusion);
      });
}

}  // namespace vantorel::kernel::adapter
