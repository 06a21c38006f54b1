/*
 * Reduces a face's surface to a sphere, cylinder, cone or torus in model space, and boxes
 * free-form surfaces by their control points. analytic_face_form picks the builder by surface
 * kind. A B-spline or NURBS face is first replaced by its recognised surface and then takes the
 * same path. The builders rely on similarity_scale, because under an uneven scale or a shear a
 * sphere or torus would no longer be one. flagged_cylinder_forms runs this over many faces in
 * parallel, while surface_control_box is independent of it.
 */
#include "kernel/adapter/booleans/face_forms.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/import/surface_recognition.hpp"
#include "kernel/geometry/control_net.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;

SimilarityScale similarity_scale(const core::Matrix4& placement) {
  const Vector3 c0 = placement.cols[0].truncate();
  const Vector3 c1 = placement.cols[1].truncate();
  const Vector3 c2 = placement.cols[2].truncate();
  const double e = core::magnitude(c0);
  // The length slack is relative for e above 1 and absolute below it, while the dot slack follows
  // e² throughout. Columns (2,0,0), (0,2,0), (0,0,-2) give e = 2 and pass, mirror included.
  const double length_slack = kFineRelative * std::max(e, 1.0);
  const double dot_slack = kFineRelative * e * e;
  // A zero block satisfies the five slack tests, as 0 <= 0, so only e * e > 0 rejects it. A NaN
  // entry makes a comparison false and is rejected as well.
  const bool holds = std::abs(core::magnitude(c1) - e) <= length_slack &&
                     std::abs(core::magnitude(c2) - e) <= length_slack &&
                     std::abs(core::dot(c0, c1)) <= dot_slack &&
                     std::abs(core::dot(c0, c2)) <= dot_slack &&
                     std::abs(core::dot(c1, c2)) <= dot_slack && e * e > 0.0;
  if (!holds) return {};
  return {true, e};
}

namespace {

std::optional<AnalyticForm> sphere_form(const geometry::SphericalSurface& s) {
  const SimilarityScale sim = similarity_scale(s.transform);
  if (!sim.is_similarity) return std::nullopt;
  AnalyticForm form;
  form.kind = AnalyticFormKind::Sphere;
  form.origin = core::transform_point(s.transform, s.entity.center);
  // The centre is moved by the whole placement, but the radius only takes the scale: radius 3
  // under scale 2 becomes 6.
  form.radius = sim.scale * s.entity.radius;
  return form;
}

std::optional<AnalyticForm> torus_form(const geometry::ToroidalSurface& t) {
  const SimilarityScale sim = similarity_scale(t.transform);
  if (!sim.is_similarity) return std::nullopt;
  AnalyticForm form;
  form.kind = AnalyticFormKind::Torus;
  form.origin = core::transform_point(t.transform, t.entity.center);
  // Transformed as a direction, so translation has no effect, and normalised because the
  // placement's scale is still in it.
  form.axis = core::normalize(core::transform_vector(t.transform, Vector3(0, 0, 1)));
  form.radius = sim.scale * t.entity.large_radius;
  form.minor_radius = sim.scale * t.entity.small_radius;
  return form;
}

// A straight profile revolved about an axis: a cylinder when it runs
// parallel to the axis, a cone when it leans, none when it is a flat ring.
std::optional<AnalyticForm> revolution_form(const geometry::RevolutedCurve& r) {
  const auto* line = std::get_if<geometry::Line<Point3>>(&r.entity.curve.kind);
  if (line == nullptr) return std::nullopt;
  if (!similarity_scale(r.transform).is_similarity) return std::nullopt;
  const Point3 o = core::transform_point(r.transform, r.entity.revolution.origin);
  const Vector3 a =
      core::normalize(core::transform_vector(r.transform, r.entity.revolution.axis));
  const Point3 p = core::transform_point(r.transform, line->p0);
  const Point3 q = core::transform_point(r.transform, line->p1);
  // Each end point is split into its height along the axis (xp, xq) and its distance from it (rp,
  // rq). The points are already in model space, so the scale is included and needs no extra
  // factor.
  const double xp = core::dot(p - o, a);
  const double xq = core::dot(q - o, a);
  const double rp = core::magnitude((p - o) - a * xp);
  const double rq = core::magnitude((q - o) - a * xq);
  // Must come before the division below, which a flat ring or a line of no length would turn into
  // a division by about zero.
  if (std::abs(xq - xp) < kVanishingLength) return std::nullopt;
  const double k = (rq - rp) / (xq - xp);
  AnalyticForm form;
  form.axis = a;
  if (std::abs(k) < kFineParallelSine) {
    form.kind = AnalyticFormKind::Cylinder;
    form.origin = o;
    form.radius = (rp + rq) / 2.0;
  } else {
    form.kind = AnalyticFormKind::Cone;
    // The radius reaches zero at height xp - rp / k. With xp = 0, rp = 2, xq = 4, rq = 1, k is
    // -0.25 and the apex lies at height 8. The branch above keeps k away from zero here.
    form.origin = o + a * (xp - rp / k);
    form.slope = std::abs(k);
  }
  return form;
}

// A free-form surface as the plane or cylinder it is recognised as. The
// recognition may stop inside; that, a cancellation unwinding through it
// included, only means that the face has no form.
std::optional<topology::Surface> recognized(const topology::Face& face, double tol) {
  try {
    return recognize_analytic_surface(face, tol);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<AnalyticForm> analytic_face_form(const topology::Face& face, double tol) {
  std::optional<topology::Surface> surface = face.surface();
  if (std::holds_alternative<geometry::BsplineSurface<Point3>>(surface->kind) ||
      std::holds_alternative<geometry::NurbsSurface>(surface->kind)) {
    // The recognised surface goes through the same visit as a stored one, so a plane ends as none
    // there.
    surface = recognized(face, tol);
    if (!surface) return std::nullopt;
  }
  return std::visit(
      [](const auto& s) -> std::optional<AnalyticForm> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, geometry::SphericalSurface>) {
          return sphere_form(s);
        } else if constexpr (std::is_same_v<S, geometry::ToroidalSurface>) {
          return torus_form(s);
        } else if constexpr (std::is_same_v<S, geometry::RevolutedCurve>) {
          return revolution_form(s);
        } else {
          return std::nullopt;
        }
      },
      surface->kind);
}

// The box of the control points of a surface value; see surface_control_box.
std::optional<BoundingBox> control_box_of(const topology::Surface& surface) {
  const std::optional<geometry::NetBox> net = geometry::control_net_bounds(surface);
  if (!net) return std::nullopt;
  return BoundingBox{net->first, net->second};
}

// Read in place under the handle's lock: a copy of the surface would copy
// every control net and knot vector only to read the points once.
std::optional<BoundingBox> surface_control_box(const topology::Shared<topology::Surface>& handle) {
  // The box is returned by value, so nothing refers to the surface once the lock is released.
  return handle.read([](const topology::Surface& surface) { return control_box_of(surface); });
}

std::vector<std::optional<AnalyticForm>> flagged_cylinder_forms(
    std::span<const topology::Face> faces, std::span<const std::uint8_t> flags, double tol,
    const std::optional<CancelToken>& token) {
  return parallel_map(faces.size(), [&](std::size_t i) -> std::optional<AnalyticForm> {
    // Tested before the flag, so unflagged faces unwind too, and outside recognized, whose catch
    // would swallow the exception.
    if (token && token->is_raised()) throw Cancelled{};
    // The length test must come first, as it guards the read of flags[i]: with 5 faces and 3
    // flags, faces 3 and 4 give none.
    if (i >= flags.size() || flags[i] == 0) return std::nullopt;
    std::optional<AnalyticForm> form = analytic_face_form(faces[i], tol);
    if (form && form->kind == AnalyticFormKind::Cylinder) return form;
    return std::nullopt;
  });
}

}  // namespace vantorel::kernel::adapter
