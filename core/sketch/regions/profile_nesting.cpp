// Nesting by vertex containment. Only loops of smaller area are tested
// against larger ones (equal areas are never compared). A loop's depth is the
// number of loops containing it; its parent the smallest of them (the first
// found among equal areas). Even depth opens a profile, odd depth is a hole
// of its parent's profile. Tolerances are absolute sketch units.
#include "core/sketch/regions/profile_nesting.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vantorel::core::sketch {

namespace {

using base::Err;

constexpr double kEmptyArea = 1e-12;
// A vertex this close to a boundary is neither inside nor outside it.
constexpr double kOnBoundary = 1e-6;

double segment_distance(Point2 q, Point2 a, Point2 b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  if (!(len2 > 0.0)) return std::hypot(q.x - a.x, q.y - a.y);
  double t = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  return std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
}

bool crossing_inside(Point2 v, const std::vector<Point2>& poly) {
  bool inside = false;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point2 a = poly[i];
    const Point2 b = poly[(i + 1) % poly.size()];
    if ((a.y > v.y) != (b.y > v.y) && v.x < a.x + (v.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

double boundary_distance(Point2 v, const std::vector<Point2>& poly) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < poly.size(); ++i) {
    best = std::fmin(best, segment_distance(v, poly[i], poly[(i + 1) % poly.size()]));
  }
  return best;
}

std::string overlap(std::size_t larger, std::size_t smaller) {
  return "profiles " + std::to_string(larger) + " and " + std::to_string(smaller) +
         " overlap; profiles must be disjoint or fully nested";
}

}  // namespace

base::Result<std::vector<SketchProfile>, std::string> nest_sketch_loops(
    std::vector<RegionLoop> loops) {
  const std::size_t n = loops.size();
  std::vector<std::vector<Point2>> polys(n);
  std::vector<double> area(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    polys[i] = loops[i].polygon();
    const std::vector<Point2>& p = polys[i];
    double sum = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
      const Point2 a = p[k];
      const Point2 b = p[(k + 1) % p.size()];
      sum += a.x * b.y - b.x * a.y;
    }
    area[i] = std::fabs(0.5 * sum);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (area[i] < kEmptyArea) return Err("profile " + std::to_string(i) + " encloses no area");
  }
  std::vector<std::size_t> depth(n, 0);
  std::vector<std::optional<std::size_t>> parent(n);
  std::vector<std::vector<std::size_t>> containers(n);
  for (std::size_t e = 0; e < n; ++e) {
    for (std::size_t k = 0; k < n; ++k) {
      if (k == e || !(area[e] < area[k]) || polys[e].empty() || polys[k].empty()) continue;
      bool any_inside = false;
      bool any_outside = false;
      for (const Point2& v : polys[e]) {
        if (boundary_distance(v, polys[k]) <= kOnBoundary) continue;
        (crossing_inside(v, polys[k]) ? any_inside : any_outside) = true;
        if (any_inside && any_outside) break;
      }
      if (any_inside && any_outside) return Err(overlap(k, e));
      if (!any_inside) continue;
      ++depth[e];
      containers[e].push_back(k);
      if (!parent[e] || area[*parent[e]] > area[k]) parent[e] = k;
    }
  }
  std::vector<std::optional<std::size_t>> profile_of(n);
  std::vector<SketchProfile> profiles;
  for (std::size_t i = 0; i < n; ++i) {
    if (depth[i] % 2 != 0) continue;
    profile_of[i] = profiles.size();
    profiles.push_back({loops[i], {}});
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (depth[i] % 2 == 0) continue;
    const std::size_t p = *parent[i];
    if (!profile_of[p]) {
      // The parent is itself a hole: two containers of this loop were never
      // compared (equal areas, such as a loop duplicated). Name the parent
      // and the other container that does not hold it.
      for (std::size_t k : containers[i]) {
        if (k == p) continue;
        const auto& held = containers[p];
        if (std::find(held.begin(), held.end(), k) != held.end()) continue;
        return Err(area[k] > area[p] ? overlap(k, p) : overlap(std::min(k, p), std::max(k, p)));
      }
      return Err(overlap(p, i));
    }
    profiles[*profile_of[p]].holes.push_back(loops[i]);
  }
  return profiles;
}

}  // namespace vantorel::core::sketch
