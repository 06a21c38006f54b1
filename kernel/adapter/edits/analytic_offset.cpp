// Analytic offsets.
//
// Notation: M the surface's placement (its 3 × 3 block Q), d the distance
// along the face's outward normal, δ = ±d the change of the defining
// dimension, signed by comparing a geometric normal with the sampled outward
// normal N at the sample point P. Sphere: centre c, radius r. Torus: centre
// c, large radius R (axis to tube centre), small radius ρ, axis the local z
// axis. Revolution: origin O, axis A (â = A / |A|), generating line p0 → p1
// (D = p1 − p0), all in the local frame.
#include "kernel/adapter/edits/analytic_offset.hpp"

#include <cmath>
#include <variant>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/face_samples.hpp"
#include "kernel/adapter/edits/face_surface_routines.hpp"
#include "kernel/adapter/edits/offset_impl.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using geometry::Surface;
using Outcome = base::Result<Surface, std::string>;

// Starts the failure sentences that blame the distance, leaving the caller to add the reason. Face
// 4 moved by 2 gives "face 4: the offset (2)", and the tests compare the whole text.
std::string offset_text(std::uint32_t face, double distance) {
  return "face " + std::to_string(face) + ": the offset (" + base::plain_number(distance) + ")";
}

// Only the sign of `side` counts, so callers may pass the dot product of vectors of any length. A
// side of exactly zero keeps the sign of `distance`.
double signed_change(double side, double distance) { return side < 0.0 ? -distance : distance; }

// Holds only for an axis of unit length, so callers must normalize first: with an axis of length
// 2, four times the axial part of x would be subtracted.
Vector3 perpendicular(const Vector3& x, const Vector3& axis) {
  return x - axis * core::dot(x, axis);
}

// Works on its own copy of the sphere, so the caller's surface stays as it was. In a cavity of
// radius 10 the outward normal points at the centre, the dot product is negative, and a distance
// of 2 gives radius 8.
AnalyticOffset sphere_offset(geometry::SphericalSurface sphere,
                             const std::optional<FaceSample>& sample, double distance,
                             std::uint32_t face) {
  if (!sample) return std::nullopt;
  // The centre is stored before placement, while the sample lies on the placed face; both must be
  // in one frame before they are subtracted.
  const Point3 centre = core::transform_point(sphere.transform, sphere.entity.center);
  const double delta = signed_change(core::dot(sample->point - centre, sample->normal), distance);
  const double radius = sphere.entity.radius + delta;
  if (radius <= kFineLength)
    return Outcome(base::Err(offset_text(face, distance) + " is larger than the radius"));
  sphere.entity.radius = radius;
  return Outcome(Surface(std::move(sphere)));
}

AnalyticOffset torus_offset(geometry::ToroidalSurface torus,
                            const std::optional<FaceSample>& sample, double distance,
                            std::uint32_t face) {
  const Point3 centre = core::transform_point(torus.transform, torus.entity.center);
  const Vector3 axis = core::normalize(core::transform_vector(torus.transform, Vector3(0, 0, 1)));
  if (!sample) return std::nullopt;
  const Vector3 radial = perpendicular(sample->point - centre, axis);
  // On the axis no direction leads to the tube, and the division below would be by about zero, so
  // the rule declines.
  if (core::magnitude(radial) <= kVanishingLength) return std::nullopt;
  // The point of the tube's centre circle at the sample's angle. For R = 10 and a sample at (12,
  // 0, 0) it is (10, 0, 0), and the vector from there to the sample tells inside from outside.
  const Point3 tube = centre + radial * (torus.entity.large_radius / core::magnitude(radial));
  const double delta = signed_change(core::dot(sample->point - tube, sample->normal), distance);
  const double small = torus.entity.small_radius + delta;
  // Keeps 0 < ρ < R. With R = 10 and ρ = 2, an outward move of 8 makes ρ equal to R and fails, as
  // does a move of -2, which leaves no tube.
  if (small <= kFineLength || small >= torus.entity.large_radius)
    return Outcome(base::Err(offset_text(face, distance) + " does not fit the torus"));
  torus.entity.small_radius = small;
  return Outcome(Surface(std::move(torus)));
}

AnalyticOffset revolved_line_offset(const Surface& surface, const geometry::RevolutedCurve& rev,
                                    const geometry::Line<Point3>& line,
                                    const std::optional<FaceSample>& sample, double distance,
                                    std::uint32_t face) {
  const Vector3& a = rev.entity.revolution.axis;
  // The distance is applied to the line in the local frame, so it is right only if the placement
  // keeps lengths. The axis length is tested here because the next step divides by it.
  if (!offset_detail::is_rigid_placement(rev.transform) || core::magnitude(a) <= kVanishingLength)
    return std::nullopt;
  const Vector3 axis = a / core::magnitude(a);
  const Point3& origin = rev.entity.revolution.origin;
  const Point3 mid = Point3::from_vec((line.p0.to_vec() + line.p1.to_vec()) / 2.0);
  // The normal at the line's own angular position, in whose direction both ends move later. Having
  // none counts as a failure, not a decline, and is found before the sample is looked at.
  const std::optional<Vector3> line_normal =
      revolved_line_normal(mid, origin, axis, line.p0, line.p1);
  if (!line_normal) return Outcome(base::Err(std::string("profile on the axis")));
  if (!sample)
    return Outcome(base::Err("face " + std::to_string(face) + ": cannot sample the face"));
  const std::optional<core::Matrix4> inverse = rev.transform.inverse();
  if (!inverse) return Outcome(base::Err(std::string("singular placement")));
  const Point3 local = core::transform_point(*inverse, sample->point);
  // The same formula at the sample's angle. Reversing the line flips both normals together, so the
  // move keeps its side: for a line against the axis at radius 5, the normal is -x, the side
  // negative, and a distance of 1 still gives 6.
  const std::optional<Vector3> sample_normal =
      revolved_line_normal(local, origin, axis, line.p0, line.p1);
  if (!sample_normal) return Outcome(base::Err(std::string("sample on the axis")));
  // Turned back by the placement's linear part, because the sampled normal is not in the local
  // frame.
  const double side = core::dot(sample->normal, rev.transform.linear_part() * *sample_normal);
  const double delta = signed_change(side, distance);
  const Point3 p0 = line.p0 + *line_normal * delta, p1 = line.p1 + *line_normal * delta;
  const std::pair<Point3, Point3> ends[2] = {{line.p0, p0}, {line.p1, p1}};
  for (const auto& [before, after] : ends) {
    const Vector3 r_old = perpendicular(before - origin, axis);
    const Vector3 r_new = perpendicular(after - origin, axis);
    const double length = core::magnitude(r_old);
    // An end that reaches the axis or passes it has a new radial vector that no longer points
    // along the old one. An end that started on the axis, such as a cone's apex, has no old
    // direction to compare and is skipped.
    if (length > kVanishingLength && core::dot(r_old, r_new) <= kRoundingShare * length)
      return Outcome(base::Err(offset_text(face, distance) + " is larger than the radius"));
  }
  return Outcome(revolution_with_line(surface, p0, p1));
}

}  // namespace

std::optional<Vector3> revolved_line_normal(const Point3& x, const Point3& origin,
                                            const Vector3& axis, const Point3& p0,
                                            const Point3& p1) {
  const Vector3 r = perpendicular(x - origin, axis);
  if (core::magnitude(r) < kVanishingLength) return std::nullopt;
  const Vector3 r_hat = r / core::magnitude(r);
  const Vector3 mr =
      perpendicular(Point3::from_vec((p0.to_vec() + p1.to_vec()) / 2.0) - origin, axis);
  // The line's radial direction comes from its midpoint, since an end may be an apex on the axis.
  // If the midpoint is on the axis too, the direction at x stands in.
  const Vector3 m_hat = core::magnitude(mr) > kVanishingLength ? mr / core::magnitude(mr) : r_hat;
  const Vector3 d = p1 - p0;
  // The line's direction split into radial growth g and axial run e; these two numbers are the
  // same at every angle of the revolution.
  const double g = core::dot(m_hat, d), e = core::dot(axis, d);
  const Vector3 t = core::cross(axis, r_hat);
  // The line's direction turned to the angle of x. Crossing the tangent t with it gives the
  // normal: for (0, 0, 0) → (5, 0, 10) at x on the +x side, g = 5 and e = 10 give (10, 0, -5), or
  // (2, 0, -1)/√5 once normalized.
  const Vector3 u = r_hat * g + axis * e;
  const Vector3 n = core::cross(t, u);
  if (core::magnitude(n) > kVanishingLength) return n / core::magnitude(n);
  // Reached when g and e both vanish, as for a line of no length.
  return std::nullopt;
}

AnalyticOffset analytic_offset_at(const Surface& surface, const std::optional<FaceSample>& sample,
                                  double distance, std::uint32_t face_id) {
  if (const auto* sphere = std::get_if<geometry::SphericalSurface>(&surface.kind))
    return sphere_offset(*sphere, sample, distance, face_id);
  if (const auto* torus = std::get_if<geometry::ToroidalSurface>(&surface.kind))
    return torus_offset(*torus, sample, distance, face_id);
  // A revolved curve that is not a line falls through to the decline at the end.
  if (const auto* rev = std::get_if<geometry::RevolutedCurve>(&surface.kind)) {
    if (const auto* line = std::get_if<geometry::Line<Point3>>(&rev->entity.curve.kind))
      return revolved_line_offset(surface, *rev, *line, sample, distance, face_id);
  }
  return std::nullopt;
}

AnalyticOffset analytic_offset(const Surface& surface, const topology::Face& face, double distance,
                               std::uint32_t face_id) {
  const auto* rev = std::get_if<geometry::RevolutedCurve>(&surface.kind);
  // Tested before sampling, so a face that would be declined for its kind is never sampled. The
  // kinds must match those handled in analytic_offset_at.
  const bool analytic =
      std::holds_alternative<geometry::SphericalSurface>(surface.kind) ||
      std::holds_alternative<geometry::ToroidalSurface>(surface.kind) ||
      (rev && std::holds_alternative<geometry::Line<Point3>>(rev->entity.curve.kind));
  if (!analytic) return std::nullopt;
  const FaceSamples samples = face_samples(face, 3);
  // Stays empty when the face gives no points or normals and is passed on like that, since the
  // rules differ: spheres and tori decline, a revolved line reports a failure.
  std::optional<FaceSample> first;
  if (!samples.points.empty() && !samples.normals.empty())
    first = FaceSample{samples.points.front(), samples.normals.front()};
  return analytic_offset_at(surface, first, distance, face_id);
}

}  // namespace vantorel::kernel::adapter
