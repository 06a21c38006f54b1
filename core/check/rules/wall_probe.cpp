/*
 * Measures how thick the material is behind a surface point by shooting a ray against the outward
 * normal and finding where it leaves the solid. Both samplers, one over mesh vertices and one over
 * triangles, choose a start point and normal and leave the measuring to the same ray function.
 * They return one entry per index, empty where nothing could be measured, so ranges computed
 * separately can be joined without losing the index. Nothing here writes to the model.
 */
#include "core/check/rules/wall_probe.hpp"

#include <algorithm>
#include <cmath>

#include "base/total_order.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::cross;
using kernel::core::dot;
using kernel::core::magnitude;

// Hits this close to the start (per mm of body diagonal, at least 1e-5 mm)
// are the start surface itself.
constexpr double kSelfHitRelative = 1e-6;
// Gives a minimum hit distance of 1e-5 mm up to a diagonal of 1 mm, and of 0.001 mm for 100 mm.
constexpr double kSelfHitFactor = 10.0;
// The exit wall must face away from the start within 60°.
constexpr double kExitAlignment = 0.5;
// Within about 5.7° the walls count as parallel.
constexpr double kParallelWalls = 0.995;
// Cosine and sine must belong to the same angle, or the tilted rays would not have unit length and
// their hit distances would not be in mm.
constexpr double kConeCos = 0.9063077870366499;  // cos 25°
constexpr double kConeSin = 0.42261826174069944;  // sin 25°
constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kBasisSwitch = 0.9;
constexpr double kVertexNudgeShare = 0.1;
constexpr double kMinVertexNormal = 0.5;

// Guards divisions by a length; NaN fails the first comparison and is refused as well.
bool usable(double length) { return length > 1e-300 && std::isfinite(length); }

}  // namespace

std::optional<WallHit> cast_wall_ray(const CheckModel& m, const Point3& o, const Vector3& n, bool robust) {
  if (m.bvh.nodes().empty()) return std::nullopt;
  const double t_min = kSelfHitFactor * std::fmax(kSelfHitRelative * m.size, kSelfHitRelative);
  const Vector3 r = -n;
  const auto central = m.bvh.ray_nearest(o, r, t_min);
  if (!central) return std::nullopt;
  const Vector3 m0 = m.triangle_normal(central->triangle);
  // Normals point outward, so the product is positive where the ray leaves the solid. A wall met
  // at too flat an angle gives no result at all.
  if (dot(m0, r) < kExitAlignment) return std::nullopt;
  const double t0 = central->t;
  double thickness = t0;
  if (robust) {
    // The helper axis must not run along the ray, or nothing would remain of it across the ray.
    // For n = (-1, 0, 0) the x axis is ruled out and y is used.
    const Vector3 h = std::abs(n.x) < kBasisSwitch ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    Vector3 u = h - r * dot(h, r);
    const double lu = magnitude(u);
    u = usable(lu) ? u / lu : Vector3{0, 0, 1};
    const Vector3 w = cross(r, u);
    std::vector<double> distances{t0};
    for (int k = 0; k < 4; ++k) {
      const double theta = k * kQuarterTurn;
      const double c = std::cos(theta), s = std::sin(theta);
      const Vector3 rk = r * kConeCos + (u * c + w * s) * kConeSin;
      const auto hit = m.bvh.ray_nearest(o, rk, t_min);
      // The cosine projects the slanted hit back onto the central ray: through a 2 mm plate a side
      // ray runs about 2.207 mm, and 2.207 * 0.9063 is 2 again.
      if (hit && dot(rk, m.triangle_normal(hit->triangle)) >= kExitAlignment) distances.push_back(hit->t * kConeCos);
    }
    std::sort(distances.begin(), distances.end());
    // The central distance is in the list, so it is never empty; with an even count this takes the
    // larger of the two middle values.
    const double median = distances[distances.size() / 2];
    const Point3 mid = o + r * (t0 / 2);
    // The ball finds thin sections that the rays run along. From the rim of a 50 x 50 x 2 plate
    // the central ray measures 50, but its middle is 1 mm from the nearest surface, so the
    // thickness becomes 2.
    const double sphere = 2 * m.bvh.nearest_distance(mid);
    thickness = std::fmin(std::fmin(t0, median), sphere);
  }
  return WallHit{t0, m.triangle_faces.at(central->triangle), dot(m0, r) > kParallelWalls, thickness};
}

std::vector<std::optional<WallSample>> sample_walls_at_vertices(const VertexSampling& ctx, std::size_t start,
                                                                std::size_t end) {
  const CheckModel& m = *ctx.model;
  std::vector<std::optional<WallSample>> out;
  // Without the test, an end before start would wrap around in the unsigned subtraction.
  out.reserve(end > start ? end - start : 0);
  for (std::size_t i = start; i < end; ++i) {
    const std::uint64_t tri = ctx.first_triangle->at(i);
    const Vector3 n = m.normals.at(i);
    if (tri == kNoTriangle || magnitude(n) < kMinVertexNormal) {
      out.emplace_back();
      continue;
    }
    const Point3 v = m.points.at(i);
    const Vector3 delta = m.triangle_centroid(tri) - v;
    const double len = magnitude(delta);
    // Moves the start off the vertex, where several faces may meet, towards the centroid of its
    // triangle. The step is at most a tenth of the way: with a nudge of 0.2 mm and the centroid 1
    // mm away it is 0.1 mm.
    const Point3 o = usable(len) ? v + delta * (std::min(ctx.nudge, kVertexNudgeShare * len) / len) : v;
    const auto hit = cast_wall_ray(m, o, n, ctx.robust);
    if (!hit) {
      out.emplace_back();
      continue;
    }
    out.push_back(WallSample{m.triangle_faces.at(tri), o, hit->distance, hit->face, 0.0, hit->thickness, hit->parallel});
  }
  return out;
}

std::vector<std::optional<WallSample>> sample_walls_at_triangles(const CheckModel& m, bool robust, std::size_t start,
                                                                 std::size_t end) {
  std::vector<std::optional<WallSample>> out;
  out.reserve(end > start ? end - start : 0);
  for (std::size_t j = start; j < end; ++j) {
    const double area = m.triangle_area(j);
    // The negated form also skips a NaN area, not just triangles collapsed to zero.
    if (!(area > 0)) {
      out.emplace_back();
      continue;
    }
    const Point3 o = m.triangle_centroid(j);
    const auto hit = cast_wall_ray(m, o, m.triangle_normal(j), robust);
    if (!hit) {
      out.emplace_back();
      continue;
    }
    out.push_back(WallSample{m.triangle_faces.at(j), o, hit->distance, hit->face, area, hit->thickness, hit->parallel});
  }
  return out;
}

void sort_triangles_by_area(const CheckModel& m, std::vector<std::uint32_t>& triangles) {
  // Comparing through the total order keeps the sort's ordering consistent even for a NaN area,
  // and the index makes the result independent of the input order.
  std::sort(triangles.begin(), triangles.end(), [&](std::uint32_t a, std::uint32_t b) {
    const double aa = m.triangle_area(a), ab = m.triangle_area(b);
    if (base::total_order_key(aa) != base::total_order_key(ab)) return base::total_order_less(ab, aa);
    return a < b;
  });
}

}  // namespace vantorel::core::check
