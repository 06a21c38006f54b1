#include "core/drawing/projection/outlines.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/checked.hpp"
#include "core/drawing/projection/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::core::drawing::projection {

namespace {

struct SilhouetteChain {
  std::vector<Point3> points;
  std::vector<Point3> probes;
  bool straight = false;
};

bool degenerate(double length) { return !(length > kDegenerateLength) || !std::isfinite(length); }

// The unit vector along v, or `fallback` when v has no usable length.
Vector3 unit_or(const Vector3& v, const Vector3& fallback) {
  const double len = magnitude(v);
  return degenerate(len) ? fallback : v / len;
}

struct PairHash {
  std::size_t operator()(std::uint64_t key) const noexcept {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key);
  }
};

// The crossing segments of one face: pairs of crossing-point indices.
struct Crossings {
  std::vector<Point3> points;
  std::vector<std::pair<std::size_t, std::size_t>> segments;
};

Crossings find_crossings(const SmoothFace& face, const std::vector<double>& facing) {
  Crossings out;
  std::unordered_map<std::uint64_t, std::size_t, PairHash> by_edge;
  for (const auto& tri : face.triangles) {
    const double f[3] = {base::checked_at(facing, tri[0]), base::checked_at(facing, tri[1]),
                         base::checked_at(facing, tri[2])};
    const bool s[3] = {f[0] > 0.0, f[1] > 0.0, f[2] > 0.0};
    if (s[0] == s[1] && s[1] == s[2]) continue;
    std::size_t found[3];
    int count = 0;
    for (int k = 0; k < 3; ++k) {
      const int l = (k + 1) % 3;
      if (s[k] == s[l]) continue;
      std::uint32_t lo = tri[k], hi = tri[l];
      double flo = f[k], fhi = f[l];
      if (hi < lo) {
        std::swap(lo, hi);
        std::swap(flo, fhi);
      }
      const std::uint64_t key = (static_cast<std::uint64_t>(lo) << 32) | hi;
      const auto it = by_edge.find(key);
      std::size_t index;
      if (it != by_edge.end()) {
        index = it->second;
      } else {
        const Point3& plo = base::checked_at(face.vertices, lo);
        const Point3& phi = base::checked_at(face.vertices, hi);
        const double t = flo / (flo - fhi);
        index = out.points.size();
        out.points.push_back(plo + (phi - plo) * t);
        by_edge.emplace(key, index);
      }
      found[count++] = index;
    }
    if (count == 2 && found[0] != found[1]) out.segments.push_back({found[0], found[1]});
  }
  return out;
}

// Joins the segments into chains, starting at free ends first.
std::vector<std::vector<std::size_t>> join_chains(const Crossings& crossings) {
  std::vector<std::vector<std::size_t>> listed(crossings.points.size());
  for (std::size_t s = 0; s < crossings.segments.size(); ++s) {
    listed[crossings.segments[s].first].push_back(s);
    listed[crossings.segments[s].second].push_back(s);
  }
  // Ascending by construction: the points are numbered 0 … n−1.
  std::vector<std::size_t> starts;
  for (std::size_t p = 0; p < listed.size(); ++p)
    if (listed[p].size() == 1) starts.push_back(p);
  for (std::size_t p = 0; p < listed.size(); ++p)
    if (!listed[p].empty()) starts.push_back(p);

  std::vector<char> used(crossings.segments.size(), 0);
  const auto next_unused = [&](std::size_t point) -> std::optional<std::size_t> {
    for (std::size_t s : listed[point])
      if (!used[s]) return s;
    return std::nullopt;
  };
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t start : starts) {
    std::optional<std::size_t> seg = next_unused(start);
    if (!seg) continue;
    std::vector<std::size_t> chain{start};
    std::size_t current = start;
    while (seg) {
      used[*seg] = 1;
      const auto& [a, b] = crossings.segments[*seg];
      current = (a == current) ? b : a;
      chain.push_back(current);
      seg = next_unused(current);
    }
    if (chain.size() >= 2) chains.push_back(std::move(chain));
  }
  return chains;
}

std::optional<SilhouetteChain> shape_cylinder(const std::vector<Point3>& q, const CylinderSurface& c,
                                              Vector3 d, double h) {
  const Vector3 w = unit_or(cross(c.axis, d), {1.0, 0.0, 0.0});
  double t_lo = kInf, t_hi = -kInf, side_sum = 0.0;
  for (const Point3& p : q) {
    const double t = dot(p - c.center, c.axis);
    t_lo = std::min(t_lo, t);
    t_hi = std::max(t_hi, t);
    side_sum += dot(p - c.center, w);
  }
  if (!(t_hi - t_lo > kMinAxialExtent)) return std::nullopt;
  const double s = side_sum >= 0.0 ? 1.0 : -1.0;
  SilhouetteChain out;
  out.straight = true;
  for (int k = 0; k <= kGeneratorSegments; ++k) {
    const double t = t_lo + k * (t_hi - t_lo) / kGeneratorSegments;
    const Point3 p = c.center + w * (s * c.radius) + c.axis * t;
    out.points.push_back(p);
    out.probes.push_back(p + w * (s * h));
  }
  return out;
}

SilhouetteChain shape_sphere(const std::vector<Point3>& q, const SphereSurface& sp, Vector3 d, double h) {
  SilhouetteChain out;
  for (const Point3& p : q) {
    const Vector3 e = p - sp.center;
    const Vector3 u = unit_or(e - d * dot(e, d), {1.0, 0.0, 0.0});
    const Point3 rim = sp.center + u * sp.radius;
    out.points.push_back(rim);
    out.probes.push_back(rim + u * h);
  }
  return out;
}

SilhouetteChain shape_other(const std::vector<Point3>& q, const SmoothFace& face, Vector3 d, double h) {
  SilhouetteChain out;
  const std::size_t n = q.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point3& before = q[i == 0 ? 0 : i - 1];
    const Point3& after = q[std::min(i + 1, n - 1)];
    const Vector3 t = unit_or(after - before, {1.0, 0.0, 0.0});
    const Vector3 m = unit_or(cross(t, d), Vector3::zero());
    Vector3 normal = Vector3::zero();
    double best = kInf;
    for (std::size_t k = 0; k < face.vertices.size(); ++k) {
      const double dist2 = magnitude2(face.vertices[k] - q[i]);
      if (dist2 < best) {
        best = dist2;
        normal = base::checked_at(face.normals, k);
      }
    }
    out.points.push_back(q[i]);
    out.probes.push_back(dot(m, normal) >= 0.0 ? q[i] + m * h : q[i] - m * h);
  }
  return out;
}

}  // namespace

std::vector<ProbedEdge> face_outlines(std::span<const SmoothFace> faces, Vector3 direction,
                                      double tolerance) {
  const double h = kProbeOffsetTolerances * tolerance;
  // Each face's outlines are found on the pool (a face reads only its own
  // record) and listed in face order.
  std::vector<std::vector<ProbedEdge>> found = kernel::parallel_map(faces.size(), [&](std::size_t k) {
    std::vector<ProbedEdge> out;
    const SmoothFace& face = faces[k];
    const auto* cylinder = std::get_if<CylinderSurface>(&face.surface);
    if (cylinder != nullptr && std::abs(dot(cylinder->axis, direction)) > kCylinderEndOn) return out;

    std::vector<double> facing(face.normals.size());
    double largest = 0.0;
    bool usable = false;
    for (std::size_t i = 0; i < face.normals.size(); ++i) {
      double f = dot(face.normals[i], direction);
      if (std::abs(f) < kFacingFloor) f = kFacingFloor;
      facing[i] = f;
      largest = std::max(largest, std::abs(f));
      if (magnitude(face.normals[i]) >= kUsableNormal) usable = true;
    }
    if (largest < kEdgeOnFacing || !usable) return out;

    const Crossings crossings = find_crossings(face, facing);
    std::size_t ordinal = 0;
    for (const auto& indices : join_chains(crossings)) {
      std::vector<Point3> q;
      q.reserve(indices.size());
      for (std::size_t i : indices) q.push_back(crossings.points[i]);
      std::optional<SilhouetteChain> chain;
      if (cylinder != nullptr) {
        chain = shape_cylinder(q, *cylinder, direction, h);
      } else if (const auto* sphere = std::get_if<SphereSurface>(&face.surface)) {
        chain = shape_sphere(q, *sphere, direction, h);
      } else {
        chain = shape_other(q, face, direction, h);
      }
      if (!chain || chain->points.size() < 2) continue;
      ProbedEdge e;
      e.shape = chain->straight ? EdgeShape::Line : EdgeShape::Curve;
      e.id = face.key + "." + std::to_string(ordinal++);
      double depth_sum = 0.0;
      for (const Point3& p : chain->points) depth_sum += dot(p.to_vec(), direction);
      e.mean_depth = depth_sum / static_cast<double>(chain->points.size());
      e.points = std::move(chain->points);
      e.probes = std::move(chain->probes);
      e.edge_class = EdgeClass::Silhouette;
      out.push_back(std::move(e));
    }
    return out;
  });
  std::size_t count = 0;
  for (const std::vector<ProbedEdge>& own : found) count += own.size();
  std::vector<ProbedEdge> out;
  out.reserve(count);
  for (std::vector<ProbedEdge>& own : found)
    for (ProbedEdge& e : own) out.push_back(std::move(e));
  return out;
}

}  // namespace vantorel::core::drawing::projection
