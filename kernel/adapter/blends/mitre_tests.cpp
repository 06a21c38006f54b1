/*
 * Decides whether the sections of two blends fit together on one plane and yields the section
 * carried there. Curvature-continuous blends are handled as polygons of five points, fillets as a
 * centre with two axis vectors; both are slid along the blend's direction until they meet the
 * plane. A section that does not fit gives an empty result or false, and the caller chooses the
 * message. Comparisons are arranged so that a NaN counts as not fitting.
 */
#include "kernel/adapter/blends/mitre_tests.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/adapter/blends/blend_lines.hpp"
#include "kernel/adapter/blends/tolerances.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::adapter::blend {

namespace {

// Stands for a distance that does not exist, so that any comparison with a tolerance fails.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The larger of two mismatches; NaN wins so that it never passes.
double worse(double a, double b) { return (std::isnan(a) || a > b) ? a : b; }

// The largest of the five distances. The reversed form pairs point 0 with point 4, for sections
// that cross from the shared face in opposite orders.
double mismatch(const SectionPolygon& a, const SectionPolygon& b, bool reversed) {
  double m = 0.0;
  for (std::size_t k = 0; k < 5; ++k) m = worse(m, core::magnitude(a[k] - b[reversed ? 4 - k : k]));
  return m;
}

Point3 midpoint(const Point3& hp, const Point3& hq) { return hp + (hq - hp) * 0.5; }

}  // namespace

std::optional<SectionPolygon> project_polygon(const SectionPolygon& profile, const Vector3& n,
                                              const Point3& x, const Vector3& m) {
  // Here n is the direction to slide along and m the normal of the target plane through x. For the
  // point (0,1,0), n = (1,0,0), x = (4,0,0) and m = (1,1,0)/√2 the step is 3, giving (3,1,0), and
  // (3 − 4) + 1 = 0 confirms that it lies on the plane.
  const double f = core::dot(m, n);
  if (!(std::abs(f) >= kFineParallelSine)) return std::nullopt;
  SectionPolygon out;
  for (std::size_t k = 0; k < 5; ++k)
    out[k] = profile[k] + (core::dot(x - profile[k], m) / f) * n;
  return out;
}

bool polygons_coincide(double tol, const SectionPolygon& a, const SectionPolygon& b, bool reversed) {
  for (std::size_t k = 0; k < 5; ++k)
    if (!(core::magnitude(a[k] - b[reversed ? 4 - k : k]) <= 100.0 * tol)) return false;
  return true;
}

std::optional<SectionPolygon> mitre_polygon(const BlendContext& context, const EdgeBlend& p,
                                            const EdgeBlend& q, std::uint64_t s, const Point3& v) {
  const FacePlane& plane = at(context.face_planes, s);
  if (!plane.is_plane) return std::nullopt;
  const Vector3 n = plane.normal;
  const SectionPolygon a = section_polygon(p, 0.0), b = section_polygon(q, 0.0);
  const double tol = blend_tolerances(context.model_size).tol;
  std::optional<SectionPolygon> best;
  double best_mismatch = kInf;
  for (const Vector3& bisector : {p.direction + q.direction, p.direction - q.direction}) {
    if (!(core::magnitude(bisector) >= kFineParallelSine)) continue;
    const Vector3 cross = core::cross(n, bisector);
    const double length = core::magnitude(cross);
    // A bisector along the face's normal leaves no cross product to serve as the plane's normal.
    if (!(length >= kFineParallelSine)) continue;
    const Vector3 m = cross / length;
    const std::optional<SectionPolygon> ap = project_polygon(a, p.direction, v, m);
    const std::optional<SectionPolygon> bq = project_polygon(b, q.direction, v, m);
    if (!ap || !bq) continue;
    const double forward = mismatch(*ap, *bq, false), backward = mismatch(*ap, *bq, true);
    // std::min gives a different answer depending on which argument is NaN, so a NaN on either
    // side is carried over explicitly.
    const double mis = (std::isnan(forward) || std::isnan(backward)) ? std::nan("") : std::min(forward, backward);
    if (!best || mis < best_mismatch) {
      // The polygon of p is kept, not that of q, so the result runs in p's order, from its face_a
      // to its face_b.
      best = *ap;
      best_mismatch = mis;
    }
  }
  if (!best || !(best_mismatch <= 100.0 * tol)) return std::nullopt;
  return best;
}

bool mitre_polygon_ends_ok(int side, const std::optional<Point3>& meeting, double tol,
                           const Point3& hp, const Point3& hq, const SectionPolygon& profile) {
  if (!meeting) return false;
  // Side 0 means that the section's first point lies on the shared face, side 1 its last. That end
  // must hit the meeting point, the opposite end the middle between hp and hq.
  const Point3& on_s = side == 0 ? profile[0] : profile[4];
  const Point3& other = side == 0 ? profile[4] : profile[0];
  if (!(core::magnitude(*meeting - on_s) <= 100.0 * tol)) return false;
  return core::magnitude(midpoint(hp, hq) - other) <= 100.0 * tol;
}

std::optional<CarriedArc> section_arc_on_plane(const Vector3& m, const Point3& x, double size,
                                               const EdgeBlend& blend) {
  const Vector3& d = blend.direction;
  const double f = core::dot(m, d);
  if (!(std::abs(f) >= kParallelSine)) return std::nullopt;
  // The centre slides along d onto the plane, while u and v lose just enough along d to become
  // perpendicular to m. They already include the size, so their lengths need not be equal.
  const Point3 c = blend.centre + (core::dot(x - blend.centre, m) / f) * d;
  const Vector3 u = size * (blend.arc_u - d * (core::dot(blend.arc_u, m) / f));
  const Vector3 v = size * (blend.arc_v - d * (core::dot(blend.arc_v, m) / f));
  return CarriedArc{c, u, v};
}

bool planar_mitre_ok(std::span<const Vector3> bisectors, const Vector3& n_s, const EdgeBlend& p,
                     const EdgeBlend& q, int side_p, int side_q, double size, const Point3& k,
                     const Point3& hp, const Point3& hq, double tol) {
  for (const Vector3& b : bisectors) {
    if (!(core::magnitude(b) > kFineParallelSine)) continue;
    const Vector3 cross = core::cross(n_s, b);
    const Vector3 w = cross / core::magnitude(cross);
    const double t = core::dot(w, p.direction);
    // If b is parallel to n_s the cross product is zero and w becomes NaN; the negated test then
    // skips this candidate, as it does a plane along p's direction.
    if (!(std::abs(t) >= kFineParallelSine)) continue;
    const Vector3 u = size * (p.arc_u - p.direction * (core::dot(w, p.arc_u) / t));
    const Vector3 v = size * (p.arc_v - p.direction * (core::dot(w, p.arc_v) / t));
    const Point3 start = k + u;
    const Point3 end = k + std::cos(p.arc_angle) * u + std::sin(p.arc_angle) * v;
    const Point3& on_s = side_p == 0 ? start : end;
    const Point3& other = side_p == 0 ? end : start;
    const Point3 cp = side_p == 0 ? p.contact_a : p.contact_b;
    const Point3 cq = side_q == 0 ? q.contact_a : q.contact_b;
    // The contact lines of both blends on the shared face should cross where the mitre ends on
    // that face.
    const std::optional<LineMeeting> meeting = line_meeting_point(cp, p.direction, cq, q.direction);
    const double e1 = meeting ? core::magnitude(meeting->midpoint - on_s) : kInf;
    const double e2 = core::magnitude(midpoint(hp, hq) - other);
    // The two misses share one allowance of 100·tol, whereas mitre_polygon_ends_ok grants it to
    // each end. One fitting bisector is enough.
    if (e1 + e2 <= 100.0 * tol) return true;
  }
  return false;
}

std::optional<geometry::Curve> run_out_arc(const EdgeBlend& p, double size, double tol,
                                           const Point3& o, const Vector3& n, double theta0,
                                           double theta1, const Point3& a, const Point3& b_point,
                                           const Point3& v, const Vector3& b, const Vector3& c) {
  const Vector3& d = p.direction;
  const double h = core::dot(n, d);
  if (!(std::abs(h) >= kParallelSine)) return std::nullopt;
  const Point3 c0 = p.centre + (core::dot(o - p.centre, n) / h) * d;
  const Vector3 u = size * (p.arc_u - d * (core::dot(p.arc_u, n) / h));
  const Vector3 w_axis = size * (p.arc_v - d * (core::dot(p.arc_v, n) / h));
  const auto point = [&](double theta) { return c0 + std::cos(theta) * u + std::sin(theta) * w_axis; };
  // The carried arc must pass through a at theta0 and b_point at theta1, so swapped ends are
  // refused.
  if (!(core::magnitude(a - point(theta0)) <= 100.0 * tol) ||
      !(core::magnitude(b_point - point(theta1)) <= 100.0 * tol))
    return std::nullopt;
  const double bb = core::dot(b, b), cc = core::dot(c, c), bc = core::dot(b, c);
  // The Gram determinant of b and c, close to zero when they are parallel and the system below has
  // no unique solution.
  const double g = bb * cc - bc * bc;
  if (!(std::abs(g) >= kMitreGramFloor)) return std::nullopt;
  const Vector3 w = point((theta0 + theta1) / 2) - v;
  // Solves w = alpha·b + beta·c by least squares. For b = (1,0,0), c = (1,1,0) and w = (3,2,0), g
  // = 1, alpha = 2·3 − 1·5 = 1 and beta = 1·5 − 1·3 = 2.
  const double alpha = (cc * core::dot(b, w) - bc * core::dot(c, w)) / g;
  const double beta = (bb * core::dot(c, w) - bc * core::dot(b, w)) / g;
  // The arc's middle must lie strictly inside the wedge that b and c open at v; on one of its rays
  // a factor is 0 and the arc is refused.
  if (!(alpha > 0.0) || !(beta > 0.0)) return std::nullopt;
  RationalArc arc = rational_arc(c0, u, w_axis, theta0, theta1);
  return geometry::Curve(geometry::NurbsCurve<core::Vector4>(
      geometry::BsplineCurve<core::Vector4>(std::move(arc.knots), std::move(arc.points))));
}

}  // namespace vantorel::kernel::adapter::blend
