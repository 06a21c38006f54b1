#pragma once
// Per-face services of the boolean's preparation: which faces are in fact
// spheres, cylinders, cones or tori (with their exact parameters in model
// space, after the surface's placement), whether a placement is a similarity,
// and a conservative box of a free-form surface from its control points.
// Everything reads the surface under its handle's lock, works on a copy and
// keeps no state, so any number of pool workers may call these at once.
//
// The face list the pipeline takes ("all faces of these shells, in order")
// is solid::shell_faces (kernel/solid/pipeline/operand_copies.hpp).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

enum class AnalyticFormKind : std::uint8_t { Sphere = 0, Cylinder = 1, Cone = 2, Torus = 3 };

// An analytic surface in model space. Fields by kind:
//   Sphere    origin = centre, radius
//   Cylinder  origin = a point on the axis, axis (unit), radius
//   Cone      origin = apex, axis (unit), slope (radius change per unit of
//             axial length, at least 1e-9)
//   Torus     origin = centre, axis (unit), radius = major, minor_radius
// Unused fields stay zero.
struct AnalyticForm {
  AnalyticFormKind kind = AnalyticFormKind::Sphere;
  core::Point3 origin;
  core::Vector3 axis;
  double radius = 0.0;
  double slope = 0.0;
  double minor_radius = 0.0;

  friend bool operator==(const AnalyticForm&, const AnalyticForm&) = default;
};

struct SimilarityScale {
  bool is_similarity = false;
  double scale = 0.0;
};

// Whether the upper-left 3 × 3 block of `placement` is a rotation (or a
// reflection) times one uniform scale: columns of equal length e within
// 1e-9·max(e, 1), pairwise dot products within 1e-9·e², e² > 0. The scale
// is e (the first column's length) whenever the test passes.
SimilarityScale similarity_scale(const core::Matrix4& placement);

// The analytic form of the face's surface, or none. Spheres and tori carry
// their form directly; a revolution of a straight line is a cylinder (the
// line parallel to the axis within a slope of 1e-9) or a cone, and a line
// at right angles to the axis (a flat ring) is none. A placement that is not
// a similarity gives none. A B-spline or NURBS face is first recognised as
// the plane or cylinder it is (recognize_analytic_surface, with `tol` as the
// model size its tolerances scale with); a stop inside the recognition, or
// no recognised cylinder, gives none. Planes and T-splines give none.
std::optional<AnalyticForm> analytic_face_form(const topology::Face& face, double tol);

// The box of a B-spline surface's control points, or of a NURBS surface's
// control points divided by their weights (every weight must be positive);
// none for an empty control net, a bound that is not finite, or any other
// surface kind. It contains the surface (convex hull property).
std::optional<BoundingBox> surface_control_box(const topology::Shared<topology::Surface>& surface);

// For each face whose flag byte is not 0, its analytic form when that is a
// cylinder; none for every other face. Runs over the faces in parallel,
// results in face order. Each face job first tests `token` (when given) and
// unwinds with Cancelled once it is raised. `flags` must be as long as
// `faces`; faces beyond the flags are not flagged.
std::vector<std::optional<AnalyticForm>> flagged_cylinder_forms(
    std::span<const topology::Face> faces, std::span<const std::uint8_t> flags, double tol,
    const std::optional<CancelToken>& token);

}  // namespace vantorel::kernel::adapter
