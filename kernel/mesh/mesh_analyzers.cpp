// Notation for the crossing count: the ray is O + t·D; a fan triangle
// (A, B, C) has e1 = A − B, e2 = A − C, s = A − O and
// det = e1 · (e2 × D). Solving u·e1 + v·e2 + t·D = s gives
// u = s·(e2 × D)/det, v = s·(D × e1)/det, t = s·(e1 × e2)/det; the ray hits
// strictly inside when u > 0, v > 0, u + v < 1 and t > 0 (NaN fails every
// test). The hit's sign is that of n̂ · D with n̂ the unit normal of
// (B − A) × (C − A), read from the sign bit (+0 counts +1, −0 counts −1).
#include "kernel/mesh/mesh_analyzers.hpp"

#include <bit>
#include <cmath>
#include <span>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/checked.hpp"
#include "base/hash_mix.hpp"
#include "kernel/mesh/tolerances.hpp"
#include "kernel/mesh/triangle_walk.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Point3;
using core::Vector3;

// The rest of triangle_crossing once the hit test has passed, out of line:
// the hit test turns nearly every triangle away, and it alone is inlined
// into the loops.
[[gnu::noinline]] int crossing_after_hit(const Point3& a, const Point3& b, const Point3& c, const Vector3& d,
                                         const Vector3& e1, const Vector3& e2, double det);

// +1, −1 or 0 for one fan triangle.
[[gnu::always_inline]] inline int triangle_crossing(const Point3& a, const Point3& b, const Point3& c,
                                                    const Point3& origin, const Vector3& d) {
  const Vector3 e1 = a - b;
  const Vector3 e2 = a - c;
  const Vector3 s = a - origin;
  const Vector3 e2xd = core::cross(e2, d);
  const double det = core::dot(e1, e2xd);
  // The hit test before the parallel test: both must pass for a count, and
  // most triangles a ray is tried on it misses, so their three lengths
  // (square roots) are never taken. Either order gives the same answer.
  const double u = core::dot(s, e2xd) / det;
  if (!(u > 0.0)) return 0;
  const double v = core::dot(s, core::cross(d, e1)) / det;
  if (!(v > 0.0 && u + v < 1.0)) return 0;
  const double t = core::dot(s, core::cross(e1, e2)) / det;
  if (!(t > 0.0)) return 0;
  return crossing_after_hit(a, b, c, d, e1, e2, det);
}

int crossing_after_hit(const Point3& a, const Point3& b, const Point3& c, const Vector3& d, const Vector3& e1,
                       const Vector3& e2, double det) {
  const double limit =
      kParallelRatio * core::magnitude(e1) * core::magnitude(e2) * core::magnitude(d);
  if (!(std::abs(det) > limit)) return 0;

  const Vector3 n = core::cross(b - a, c - a);
  const Vector3 unit = n / core::magnitude(n);
  const double along = unit.z * d.z + (unit.y * d.y + unit.x * d.x);
  if (std::isnan(along)) return 0;
  return std::signbit(along) ? -1 : 1;
}

// One triangle's term of the volume sum: (ay·bz − az·by)·(x0 + x1 + x2)
// with a = p1 − p0 and b = p2 − p0, each component as the vector
// difference gives it. With SSE2 the y and z differences go as one pair,
// every operation the scalar one, so the term is the same to the bit.
[[gnu::always_inline]] inline double volume_term(const Point3& p0, const Point3& p1, const Point3& p2) {
#if defined(__SSE2__)
  const __m128d yz0 = _mm_loadu_pd(&p0.y);
  const __m128d a = _mm_sub_pd(_mm_loadu_pd(&p1.y), yz0), b = _mm_sub_pd(_mm_loadu_pd(&p2.y), yz0);
  const __m128d m = _mm_mul_pd(a, _mm_shuffle_pd(b, b, 1));  // (ay·bz, az·by)
  return _mm_cvtsd_f64(_mm_sub_sd(m, _mm_unpackhi_pd(m, m))) * (p0.x + p1.x + p2.x);
#else
  const double ay = p1.y - p0.y, az = p1.z - p0.z;
  const double by = p2.y - p0.y, bz = p2.z - p0.z;
  return (ay * bz - az * by) * (p0.x + p1.x + p2.x);
#endif
}

// A position's exact coordinates, −0.0 folded into +0.0.
struct WeldKey {
  std::uint64_t x, y, z;
  friend bool operator==(const WeldKey&, const WeldKey&) = default;
};

WeldKey weld_key(const Point3& p) {
  return {std::bit_cast<std::uint64_t>(p.x + 0.0), std::bit_cast<std::uint64_t>(p.y + 0.0),
          std::bit_cast<std::uint64_t>(p.z + 0.0)};
}

struct WeldKeyHash {
  std::size_t operator()(const WeldKey& k) const noexcept {
    const std::hash<std::uint64_t> h;
    return base::hash_combine(base::hash_combine(h(k.x), h(k.y)), h(k.z));
  }
};

struct EdgeKeyHash {
  std::size_t operator()(const std::pair<std::size_t, std::size_t>& e) const noexcept {
    return base::hash_combine(std::hash<std::size_t>{}(e.first), std::hash<std::uint64_t>{}(e.second));
  }
};

// Uses of one undirected edge: from its smaller welded end, and from the larger.
struct EdgeUses {
  std::size_t forward = 0, backward = 0;
};

class ClosureCounter {
 public:
  explicit ClosureCounter(const PolygonMesh& mesh) : mesh_(mesh) {}

  void add_face(std::span<const StandardVertex> face) {
    for (std::size_t i = 0; i < face.size(); ++i)
      add_edge(welded(face[i].pos), welded(face[(i + 1) % face.size()].pos));
  }

  MeshClosure result() const {
    MeshClosure r;
    r.edges = edges_.size();
    for (const auto& [key, uses] : edges_) {
      const std::size_t total = uses.forward + uses.backward;
      if (total == 1) ++r.open_edges;
      if (total > 2) ++r.non_manifold_edges;
      if (total == 2 && (uses.forward == 2 || uses.backward == 2)) ++r.misoriented_edges;
    }
    return r;
  }

 private:
  std::size_t welded(std::size_t pos) {
    const WeldKey key = weld_key(base::checked_at(mesh_.positions, pos));
    return ids_.try_emplace(key, ids_.size()).first->second;
  }
  void add_edge(std::size_t a, std::size_t b) {
    if (a == b) return;
    EdgeUses& uses = edges_[{std::min(a, b), std::max(a, b)}];
    ++(a < b ? uses.forward : uses.backward);
  }

  const PolygonMesh& mesh_;
  std::unordered_map<WeldKey, std::size_t, WeldKeyHash> ids_;
  std::unordered_map<std::pair<std::size_t, std::size_t>, EdgeUses, EdgeKeyHash> edges_;
};

}  // namespace

double volume(const PolygonMesh& mesh) {
  double sum = 0.0;
  // Held for the whole walk: a look-up through the mesh reloaded the list's
  // base and length for every corner.
  const std::span<const Point3> positions(mesh.positions);
  for_each_triangle(mesh, [&](const TriangleCorners& t) {
    sum += volume_term(base::checked_at(positions, t[0].pos), base::checked_at(positions, t[1].pos),
                       base::checked_at(positions, t[2].pos));
  });
  return sum / 6.0;
}

std::int64_t polygon_signed_crossings(std::span<const Point3> positions, const Point3& origin,
                                      const Vector3& direction, std::int64_t count,
                                      std::span<const StandardVertex> polygon) {
  if (polygon.size() < 3) return count;
  const Point3& a = base::checked_at(positions, polygon[0].pos);
  for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
    const Point3& b = base::checked_at(positions, polygon[k].pos);
    const Point3& c = base::checked_at(positions, polygon[k + 1].pos);
    count += triangle_crossing(a, b, c, origin, direction);
  }
  return count;
}

std::int64_t triangles_signed_crossings(std::span<const Point3> positions, const Point3& origin,
                                        const Vector3& direction, std::int64_t count,
                                        std::span<const std::array<StandardVertex, 3>> triangles) {
  for (const std::array<StandardVertex, 3>& t : triangles) {
    const Point3& a = base::checked_at(positions, t[0].pos);
    const Point3& b = base::checked_at(positions, t[1].pos);
    const Point3& c = base::checked_at(positions, t[2].pos);
    count += triangle_crossing(a, b, c, origin, direction);
  }
  return count;
}

std::int64_t signed_crossing_count(const PolygonMesh& mesh, const Point3& origin,
                                   const Vector3& direction) {
  std::int64_t count = 0;
  for (const auto& f : mesh.tri_faces)
    count = polygon_signed_crossings(mesh.positions, origin, direction, count, f);
  for (const auto& f : mesh.quad_faces)
    count = polygon_signed_crossings(mesh.positions, origin, direction, count, f);
  for (const auto& f : mesh.other_faces)
    count = polygon_signed_crossings(mesh.positions, origin, direction, count, f);
  return count;
}

MeshClosure mesh_closure(const PolygonMesh& mesh) {
  ClosureCounter counter(mesh);
  for (const auto& f : mesh.tri_faces) counter.add_face(f);
  for (const auto& f : mesh.quad_faces) counter.add_face(f);
  for (const auto& f : mesh.other_faces) counter.add_face(f);
  return counter.result();
}

}  // namespace vantorel::kernel::mesh
