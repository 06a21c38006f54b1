// The hole step of the check model. A hole is a group of inward cylinder
// faces (hole walls) that share one axis line and radius within tol and
// whose axial extents [lo, hi] (measured along the seed's axis A from its
// origin P) touch; it is kept when its wall wraps at least 270° around A.
// Each end is closed by a cap face lying in a thin slab just beyond it, or
// else judged by an inside/outside vote of three rays from just outside it.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/total_order.hpp"
#include "core/check/model/check_model.hpp"
#include "kernel/api/fitting.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::cross;
using kernel::core::dot;
using kernel::core::magnitude;

// Axes this parallel (|cos|) are the same axis.
constexpr double kCoaxial = 0.9999;
// Kept holes wrap at least this far around their axis (degrees).
constexpr double kMinCoverage = 270.0;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Cap slab: up to 1.2 R beyond the end, within 1.001 R of the axis.
constexpr double kCapReach = 1.2;
constexpr double kCapRadius = 1.001;
// Probe offset beyond the end: 2% of the radius, at least 0.002 mm.
constexpr double kProbeShare = 0.02;
constexpr double kProbeMin = 0.002;
// Hits closer than this along a ray count once.
constexpr double kSameHit = 1e-9;

constexpr std::array<Vector3, 3> kHoleProbeDirections = {{
    {0.5772169184758245, 0.5773169214069533, 0.577516927269211},
    {-0.6103968870067801, 0.35022772205307057, 0.7104619504505145},
    {0.2708409122686281, -0.8024915919070463, -0.5316506796384182},
}};

struct HoleCandidate {
  std::size_t face = 0;
  Vector3 axis;
  Point3 origin;
  double radius = 0.0;
  double t_min = 0.0;
  double t_max = 0.0;
};

struct HoleGeometry {
  Vector3 axis;
  Point3 center;
  double radius = 0.0;
  double depth = 0.0;
  double tol = 0.0;
};

Vector3 sign_normalised(const Vector3& a) {
  double pick = std::abs(a.y) >= std::abs(a.x) ? a.y : a.x;
  if (std::abs(a.z) >= std::abs(pick)) pick = a.z;
  return pick < 0 ? -a : a;
}

bool is_wall(const ModelFace& f) {
  return f.kind == ModelFaceKind::kCylinder && f.axis && f.origin && f.radius && f.inward && !f.triangles.empty();
}

std::vector<HoleCandidate> candidates(const CheckModel& m) {
  std::vector<HoleCandidate> out;
  for (std::size_t i = 0; i < m.faces.size(); ++i) {
    const ModelFace& f = m.faces[i];
    if (!is_wall(f)) continue;
    HoleCandidate c{i, sign_normalised(*f.axis), *f.origin, *f.radius, INFINITY, -INFINITY};
    for (const std::uint32_t t : f.triangles)
      for (const std::uint32_t v : m.triangles.at(t)) {
        const double s = dot(c.axis, m.points.at(v) - c.origin);
        c.t_min = std::fmin(c.t_min, s);
        c.t_max = std::fmax(c.t_max, s);
      }
    if (c.t_max >= c.t_min) out.push_back(c);
  }
  return out;
}

// Group wall points: every vertex of every triangle of every member, in order.
template <class F>
void group_wall_points(const CheckModel& m, const std::vector<std::size_t>& members, F&& visit) {
  for (const std::size_t f : members)
    for (const std::uint32_t t : m.faces.at(f).triangles)
      for (const std::uint32_t v : m.triangles.at(t)) visit(m.points.at(v));
}

std::optional<double> coverage(const CheckModel& m, const std::vector<std::size_t>& members, const Vector3& a,
                               const Point3& p) {
  const Vector3 u = kernel::api::perpendicular_unit_vector(a);
  const Vector3 w = cross(a, u);
  std::vector<double> angles;
  group_wall_points(m, members, [&](const Point3& q) {
    const double x = dot(u, q - p), y = dot(w, q - p);
    if (x * x + y * y > 0) angles.push_back(std::atan2(y, x) * kDegreesPerRadian);
  });
  if (angles.size() < 2) return std::nullopt;
  std::sort(angles.begin(), angles.end(), [](double l, double r) { return base::total_order_less(l, r); });
  double gap = angles.front() + 360 - angles.back();
  for (std::size_t k = 1; k < angles.size(); ++k) gap = std::fmax(gap, angles[k] - angles[k - 1]);
  return std::fmax(0.0, 360 - gap);
}

bool is_coaxial_wall(const ModelFace& f, const HoleGeometry& g) {
  if (f.kind != ModelFaceKind::kCylinder || !f.inward || !f.axis || !f.origin) return false;
  if (!(std::abs(dot(*f.axis, g.axis)) > kCoaxial)) return false;
  const Vector3 d = *f.origin - g.center;
  return magnitude(d - g.axis * dot(g.axis, d)) < g.tol;
}

bool is_hole_end_open(const CheckModel& m, const std::vector<std::size_t>& members, const HoleGeometry& g,
                      double side) {
  for (std::size_t i = 0; i < m.faces.size(); ++i) {
    const ModelFace& f = m.faces[i];
    if (std::find(members.begin(), members.end(), i) != members.end() || f.triangles.empty() ||
        is_coaxial_wall(f, g))
      continue;
    bool caps = true;
    for (const std::uint32_t t : f.triangles) {
      for (const std::uint32_t v : m.triangles.at(t)) {
        const Vector3 d = m.points.at(v) - g.center;
        const double c = dot(g.axis, d);
        const double s = side * c - g.depth / 2;
        const bool in_slab = s >= -g.tol && s <= kCapReach * g.radius + g.tol;
        const bool in_radius = magnitude(d - g.axis * c) <= kCapRadius * g.radius + g.tol;
        if (!(in_slab && in_radius)) {
          caps = false;
          break;
        }
      }
      if (!caps) break;
    }
    if (caps) return false;
  }
  const Point3 q = g.center + g.axis * (side * (std::fmax(kProbeShare * g.radius, kProbeMin) + g.depth / 2));
  int inside = 0;
  for (const Vector3& dir : kHoleProbeDirections) {
    const auto hits = m.bvh.ray_hits(q, dir);
    std::size_t count = 0;
    for (std::size_t k = 0; k < hits.size(); ++k)
      if (k == 0 || hits[k].t > hits[k - 1].t + kSameHit) ++count;
    if (count % 2 == 1) ++inside;
  }
  return inside < 2;
}

}  // namespace

void build_check_model_holes(CheckModel& m) {
  const double tol = 0.001 + 1e-6 * m.size;
  const std::vector<HoleCandidate> cands = candidates(m);
  std::vector<bool> visited(cands.size(), false);
  std::vector<ModelHole> holes;
  for (std::size_t s = 0; s < cands.size(); ++s) {
    if (visited[s]) continue;
    visited[s] = true;
    const HoleCandidate& seed = cands[s];
    const Vector3 a = seed.axis;
    const Point3 p = seed.origin;
    double lo = seed.t_min, hi = seed.t_max;
    std::vector<std::size_t> members{seed.face};
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t l = 0; l < cands.size(); ++l) {
        if (visited[l]) continue;
        const HoleCandidate& c = cands[l];
        if (!(std::abs(dot(a, c.axis)) > kCoaxial)) continue;
        const Vector3 d = c.origin - p;
        const double h = dot(a, d);
        if (!(magnitude(d - a * h) < tol) || !(std::abs(c.radius - seed.radius) < tol)) continue;
        const double lo_l = h + c.t_min, hi_l = h + c.t_max;
        if (!(hi + tol >= lo_l && lo - tol <= hi_l)) continue;
        visited[l] = true;
        members.push_back(c.face);
        lo = std::fmin(lo, lo_l);
        hi = std::fmax(hi, hi_l);
        grew = true;
      }
    }
    const auto cover = coverage(m, members, a, p);
    if (!cover || !(*cover >= kMinCoverage)) continue;
    ModelHole hole;
    std::sort(members.begin(), members.end());
    hole.faces = members;
    hole.axis = a;
    hole.center = p + a * ((lo + hi) / 2);
    hole.radius = seed.radius;
    hole.depth = hi - lo;
    hole.coverage_deg = *cover;
    const HoleGeometry g{a, hole.center, hole.radius, hole.depth, tol};
    hole.open_neg = is_hole_end_open(m, hole.faces, g, -1);
    hole.open_pos = is_hole_end_open(m, hole.faces, g, +1);
    holes.push_back(std::move(hole));
  }
  std::sort(holes.begin(), holes.end(), [](const ModelHole& x, const ModelHole& y) {
    const double kx[4] = {x.center.x, x.center.y, x.center.z, x.radius};
    const double ky[4] = {y.center.x, y.center.y, y.center.z, y.radius};
    for (int i = 0; i < 4; ++i)
      if (base::total_order_key(kx[i]) != base::total_order_key(ky[i])) return base::total_order_less(kx[i], ky[i]);
    return false;
  });
  m.face_holes.assign(m.faces.size(), std::nullopt);
  for (std::size_t k = 0; k < holes.size(); ++k)
    for (const std::size_t f : holes[k].faces) m.face_holes.at(f) = k;
  m.holes = std::move(holes);
}

}  // namespace vantorel::core::check
