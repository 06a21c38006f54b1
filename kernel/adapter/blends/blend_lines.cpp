/*
 * Vector measurements used to place blend geometry, each worked out from its arguments alone. The
 * line, three-plane and ray solvers return an empty optional for near-degenerate input before they
 * divide. Chamfer planes come out as a unit normal and an offset from the origin, the n·x = r form
 * that the three-plane solver takes.
 */
#include "kernel/adapter/blends/blend_lines.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/adapter/blends/section_geometry.hpp"
#include "kernel/adapter/blends/tolerances.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/geometry/nurbs_curve.hpp"

namespace vantorel::kernel::adapter::blend {

bool edge_is_straight(const Edge& edge) {
  const geometry::Curve curve = edge.curve();
  if (std::holds_alternative<geometry::Line<Point3>>(curve.kind)) return true;
  const auto [t0, t1] = curve.parameter_range();
  const Point3 p0 = curve.evaluate(t0), p1 = curve.evaluate(t1);
  const double length = core::magnitude(p1 - p0);
  // A closed curve ends here, since its coinciding ends give no chord direction; the negated
  // comparison rejects a NaN length as well.
  if (!(length >= kFineLength)) return false;
  const Vector3 d = (p1 - p0) / length;
  const double tau = std::max(length, 1.0) * kStraightEdgeShare;
  for (int k = 1; k <= 7; ++k) {
    const Vector3 w = curve.evaluate(k * (t1 - t0) * 0.125 + t0) - p0;
    // Removing the part of w along d leaves the sample's perpendicular distance from the chord
    // line.
    if (!(core::magnitude(w - core::dot(w, d) * d) <= tau)) return false;
  }
  return true;
}

std::optional<LineMeeting> line_meeting_point(const Point3& p1, const Vector3& d1, const Point3& p2,
                                              const Vector3& d2) {
  const double a = core::dot(d1, d1), b = core::dot(d1, d2), c = core::dot(d2, d2);
  const double det = a * c - b * b;
  // det equals a·c·sin² of the angle between the lines, so scaling by a·c keeps the parallel test
  // independent of the direction lengths.
  if (kRoundingShare * a * c > std::abs(det)) return std::nullopt;
  const Vector3 w = p1 - p2;
  // For p1 (0,0,0), d1 (1,0,0), p2 (1,−1,0), d2 (0,1,0): det = 1, w = (−1,1,0), t1 = 1, t2 = 1,
  // and both points are (1,0,0).
  const double t1 = (b * core::dot(d2, w) - c * core::dot(d1, w)) / det;
  const double t2 = (a * core::dot(d2, w) - b * core::dot(d1, w)) / det;
  const Point3 x1 = p1 + t1 * d1, x2 = p2 + t2 * d2;
  return LineMeeting{x1 + (x2 - x1) * 0.5, core::magnitude(x2 - x1)};
}

std::optional<Point3> three_plane_point(const Vector3& n1, const Vector3& n2, const Vector3& n3,
                                        const Vector3& r) {
  const Vector3 c23 = core::cross(n2, n3), c31 = core::cross(n3, n1), c12 = core::cross(n1, n2);
  const double det = core::dot(n1, c23);
  if (!(std::abs(det) >= kSingularDeterminant)) return std::nullopt;
  // Cramer's rule: each cross product is perpendicular to two of the normals, so dotting x with n1
  // leaves only r.x.
  const Vector3 x = (r.x * c23 + r.y * c31 + r.z * c12) / det;
  return Point3(x.x, x.y, x.z);
}

Point3 ellipse_point(const Point3& c, const Vector3& u, const Vector3& w, double t) {
  return c + std::cos(t) * u + std::sin(t) * w;
}

std::vector<std::pair<Vector3, double>> chamfer_planes(std::span<const std::uint64_t> indices,
                                                       const std::vector<EdgeBlend>& blends) {
  std::vector<std::pair<Vector3, double>> planes;
  planes.reserve(indices.size());
  for (std::uint64_t i : indices) {
    const EdgeBlend& b = at(blends, i);
    const Vector3 m = core::cross(b.contact_b - b.contact_a, b.direction);
    const Vector3 n = m / core::magnitude(m);
    planes.emplace_back(n, core::dot(n, b.contact_a - Point3(0, 0, 0)));
  }
  return planes;
}

Vector3 far_vertex_offset(const Vertex& v, const Point3& x, const Edge& edge) {
  const Vertex& far = edge.front().id() == v.id() ? edge.back() : edge.front();
  return far.point() - x;
}

std::optional<double> ball_cylinder_hit(const EdgeBlend& blend, const Point3& p, const Vector3& d,
                                        double r, double margin) {
  const Vector3& a = blend.direction;
  const Vector3 dp = d - core::dot(d, a) * a;
  const double h = core::dot(dp, dp);
  if (h < kRayAlongAxis2) return std::nullopt;
  const Vector3 o = p - blend.centre;
  // With the axial parts of d and o removed, the cylinder becomes a circle and the crossing a
  // quadratic h·t² + c·t + s = 0.
  const Vector3 op = o - core::dot(o, a) * a;
  const double s = core::dot(op, op) - r * r;
  if (margin >= s) return std::nullopt;
  const double c = 2.0 * core::dot(dp, op);
  const double disc = c * c - 4.0 * h * s;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // A ray that only touches the cylinder counts as a miss.
  if (disc <= 0.0) return kInf;
  const double root = std::sqrt(disc);
  // Starting 3 from the axis and heading straight at it with unit d and r = 1: h = 1, s = 8, c =
  // −6, disc = 4, roots 4 and 2, so 2 is returned.
  const double r1 = (root - c) / (2.0 * h), r2 = (-c - root) / (2.0 * h);
  double best = kInf;
  for (double t : {r1, r2})
    if (t > 10.0 * margin && t < best) best = t;
  return best;
}

double angle_about_blend(const EdgeBlend& blend, const Point3& p) {
  const Vector3 v = p - blend.centre;
  const Vector3 vp = v - core::dot(v, blend.direction) * blend.direction;
  // The result lies in [−π, π], so points on the arc_v side are positive and those opposite are
  // negative.
  return std::atan2(core::dot(vp, blend.arc_v), core::dot(vp, blend.arc_u));
}

}  // namespace vantorel::kernel::adapter::blend
