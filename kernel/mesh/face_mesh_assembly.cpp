// Notation for the orientation check: a face with k corners at positions
// P[0..k-1] has centre c = (Σ P[i]) / k and area vector
// A = Σ (P[i] − c) × (P[i+1] − c) (closing from the last corner to the
// first); N is the sum of the normals of its corners that have one;
// g = A · N. total = Σ g over faces with a finite g.
#include "kernel/mesh/face_mesh_assembly.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "kernel/mesh/polygon_mesh_error.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Point3;
using core::Vector3;

double face_agreement(const PolygonMesh& mesh, std::span<const StandardVertex> face) {
  const std::size_t k = face.size();
  Vector3 sum(0, 0, 0);
  for (const StandardVertex& v : face) sum += base::checked_at(mesh.positions, v.pos).to_vec();
  const Point3 c = Point3::from_vec(sum / static_cast<double>(k));

  Vector3 area(0, 0, 0);
  for (std::size_t i = 0; i < k; ++i) {
    const Point3& p = base::checked_at(mesh.positions, face[i].pos);
    const Point3& q = base::checked_at(mesh.positions, face[(i + 1) % k].pos);
    area += core::cross(p - c, q - c);
  }
  Vector3 normal_sum(0, 0, 0);
  for (const StandardVertex& v : face)
    if (v.nor) normal_sum += base::checked_at(mesh.normals, *v.nor);
  return core::dot(area, normal_sum);
}

// The same sum for triangles and quads, operation for operation (so the
// totals, and with them every decision, stay the same to the bit), with
// each corner looked up and taken from the centre once. Triangles are
// nearly all of what a face mesher makes, and this pass touches every one:
// the attribute lists are read through spans held for the whole pass (a
// length and a base the loop keeps in registers, where a look-up through
// the mesh reloaded both for every corner) and the normal sum is inlined.
struct AttributeView {
  std::span<const Point3> positions;
  std::span<const Vector3> normals;
};

template <std::size_t N>
[[gnu::always_inline]] inline Vector3 corner_normal_sum(const AttributeView& view,
                                                        const std::array<StandardVertex, N>& face) {
  Vector3 normal_sum(0, 0, 0);
  for (const StandardVertex& v : face)
    if (v.nor) normal_sum += base::checked_at(view.normals, *v.nor);
  return normal_sum;
}

// The vector forms, not their components spelled out: the compiler pairs
// their coordinates, and the spelled-out sums took more instructions.
[[gnu::always_inline]] inline double face_agreement(const AttributeView& view,
                                                    const std::array<StandardVertex, 3>& face) {
  const Point3& a = base::checked_at(view.positions, face[0].pos);
  const Point3& b = base::checked_at(view.positions, face[1].pos);
  const Point3& c = base::checked_at(view.positions, face[2].pos);
  Vector3 sum(0, 0, 0);
  sum += a.to_vec();
  sum += b.to_vec();
  sum += c.to_vec();
  const Point3 centre = Point3::from_vec(sum / 3.0);
  const Vector3 da = a - centre, db = b - centre, dc = c - centre;
  Vector3 area(0, 0, 0);
  area += core::cross(da, db);
  area += core::cross(db, dc);
  area += core::cross(dc, da);
  return core::dot(area, corner_normal_sum(view, face));
}

#if defined(__SSE2__)
// The triangle's term with x and y as one pair and z beside it, every
// coordinate through the very operations above in the same order (the
// sums start from 0, the centre is the sum over 3.0, a cross product's
// coordinates are a·b − c·d as core::cross spells them, the area sums its
// three crosses in turn and the dot product is (x + y) + z), so the term is
// the same to the bit. The pairs halve the arithmetic of a pass that reads
// every triangle a face mesher makes.
struct PairedVector {
  __m128d xy, z;
};

[[gnu::always_inline]] inline PairedVector load_paired(const Point3& p) {
  return {_mm_loadu_pd(&p.x), _mm_load_sd(&p.z)};
}
[[gnu::always_inline]] inline PairedVector load_paired(const Vector3& v) {
  return {_mm_loadu_pd(&v.x), _mm_load_sd(&v.z)};
}

// A difference vector with the pairings the cross products read: (y, z),
// (z, x) and (y, x) besides (x, y) and z.
struct CrossOperand {
  __m128d xy, z, yz, zx, yx;
};

[[gnu::always_inline]] inline CrossOperand cross_operand(__m128d xy, __m128d z) {
  return {xy, z, _mm_shuffle_pd(xy, z, 1), _mm_unpacklo_pd(z, xy), _mm_shuffle_pd(xy, xy, 1)};
}

// (u × v) as (x, y) and z: x = u.y·v.z − u.z·v.y, y = u.z·v.x − u.x·v.z,
// z = u.x·v.y − u.y·v.x.
[[gnu::always_inline]] inline PairedVector paired_cross(const CrossOperand& u, const CrossOperand& v) {
  const __m128d xy = _mm_sub_pd(_mm_mul_pd(u.yz, v.zx), _mm_mul_pd(u.zx, v.yz));
  const __m128d p = _mm_mul_pd(u.xy, v.yx);
  return {xy, _mm_sub_sd(p, _mm_unpackhi_pd(p, p))};
}

[[gnu::always_inline]] inline double paired_triangle_agreement(const AttributeView& view,
                                                               const std::array<StandardVertex, 3>& face) {
  const PairedVector a = load_paired(base::checked_at(view.positions, face[0].pos));
  const PairedVector b = load_paired(base::checked_at(view.positions, face[1].pos));
  const PairedVector c = load_paired(base::checked_at(view.positions, face[2].pos));
  const __m128d zero = _mm_setzero_pd(), three = _mm_set1_pd(3.0);
  const __m128d centre_xy =
      _mm_div_pd(_mm_add_pd(_mm_add_pd(_mm_add_pd(zero, a.xy), b.xy), c.xy), three);
  const __m128d centre_z = _mm_div_sd(_mm_add_sd(_mm_add_sd(_mm_add_sd(zero, a.z), b.z), c.z), three);
  const CrossOperand da = cross_operand(_mm_sub_pd(a.xy, centre_xy), _mm_sub_sd(a.z, centre_z));
  const CrossOperand db = cross_operand(_mm_sub_pd(b.xy, centre_xy), _mm_sub_sd(b.z, centre_z));
  const CrossOperand dc = cross_operand(_mm_sub_pd(c.xy, centre_xy), _mm_sub_sd(c.z, centre_z));
  const PairedVector ab = paired_cross(da, db), bc = paired_cross(db, dc), ca = paired_cross(dc, da);
  const __m128d area_xy = _mm_add_pd(_mm_add_pd(_mm_add_pd(zero, ab.xy), bc.xy), ca.xy);
  const __m128d area_z = _mm_add_sd(_mm_add_sd(_mm_add_sd(zero, ab.z), bc.z), ca.z);
  // The corners in turn, each written out: a loop of three was kept as one.
  __m128d normal_xy = zero, normal_z = zero;
  const auto add_normal = [&](const StandardVertex& v) {
    if (!v.nor) return;
    const PairedVector n = load_paired(base::checked_at(view.normals, *v.nor));
    normal_xy = _mm_add_pd(normal_xy, n.xy);
    normal_z = _mm_add_sd(normal_z, n.z);
  };
  add_normal(face[0]);
  add_normal(face[1]);
  add_normal(face[2]);
  const __m128d p = _mm_mul_pd(area_xy, normal_xy);
  return _mm_cvtsd_f64(_mm_add_sd(_mm_add_sd(p, _mm_unpackhi_pd(p, p)), _mm_mul_sd(area_z, normal_z)));
}
#endif

double face_agreement(const AttributeView& view, const std::array<StandardVertex, 4>& face) {
  const Point3& a = base::checked_at(view.positions, face[0].pos);
  const Point3& b = base::checked_at(view.positions, face[1].pos);
  const Point3& c = base::checked_at(view.positions, face[2].pos);
  const Point3& d = base::checked_at(view.positions, face[3].pos);
  Vector3 sum(0, 0, 0);
  sum += a.to_vec();
  sum += b.to_vec();
  sum += c.to_vec();
  sum += d.to_vec();
  const Point3 centre = Point3::from_vec(sum / 4.0);
  const Vector3 da = a - centre, db = b - centre, dc = c - centre, dd = d - centre;
  Vector3 area(0, 0, 0);
  area += core::cross(da, db);
  area += core::cross(db, dc);
  area += core::cross(dc, dd);
  area += core::cross(dd, da);
  return core::dot(area, corner_normal_sum(view, face));
}

// The vote's sign from a cheaper sum, where that sign is provably the
// exact total's: true when the total is negative, false when positive, none
// when the cheaper sum cannot tell (the exact total then decides).
//
// The cheaper term of a triangle (a, b, c) with corner normal sum N is
// g' = ((b − a) × (c − a)) · N, its area vector taken from the first corner
// instead of about the centre. Both area vectors equal the exact one but
// for rounding. With D the largest extent of the positions along an axis,
// R their largest |coordinate|, D' = D + 8·ε·R (the centre's own rounding,
// ε = 2⁻⁵³), and M the sum of the largest |N| per coordinate (so |N|₁ ≤ M):
// every coordinate of a difference from a corner or from the rounded centre
// is at most D'(1 + ε); the centred area vector is within 37·ε·D'² of the
// exact one per coordinate (three crosses and their sum), the cornered one
// within 9·ε·D'²; each dot product adds at most 2·ε·|A|·|N|₁ with |A| ≤
// 6.1·D'² per coordinate. So a triangle's two terms differ by at most
// 63·ε·D'²·M, and the two totals of n triangles, each summed in turn, by at
// most n·63·ε·D'²·M + 1.01·n·ε·(Σ|g| + Σ|g'|) with Σ|g| ≤ Σ|g'| + n·63·ε·D'²·M.
// The bound below takes 1024 for 63 and 4 for the sum's factor, far above
// the rounding of the bound itself. Every term of either sum is finite
// (positions and corner normal sums below 1e90, at most 1e7 triangles), so the exact
// sum leaves none out. Triangle meshes only: quads and polygons take the
// exact sum.
std::optional<bool> quick_vote_inverts(const PolygonMesh& mesh) {
  if (!mesh.quad_faces.empty() || !mesh.other_faces.empty()) return std::nullopt;
  const std::size_t n = mesh.tri_faces.size();
  if (n == 0 || n > 10'000'000) return std::nullopt;
  constexpr double kLimit = 1e90;
  const std::span<const Point3> positions(mesh.positions);
  const std::span<const Vector3> normals(mesh.normals);
  // lo and hi per axis; m bounds every corner normal sum's |N|₁.
  double lo[3], hi[3], m;
  double total = 0.0, magnitude = 0.0;
#if defined(__SSE2__)
  // Coordinates in pairs: x and y as one, z beside it.
  __m128d lo_xy = _mm_set1_pd(kLimit), lo_z = lo_xy, hi_xy = _mm_set1_pd(-kLimit), hi_z = hi_xy;
  // p − p is 0 for a finite coordinate and NaN otherwise; the sum keeps a NaN.
  __m128d finite_xy = _mm_setzero_pd(), finite_z = finite_xy;
  for (const Point3& p : positions) {
    const __m128d xy = _mm_loadu_pd(&p.x), z = _mm_load_sd(&p.z);
    lo_xy = _mm_min_pd(lo_xy, xy);
    hi_xy = _mm_max_pd(hi_xy, xy);
    lo_z = _mm_min_sd(lo_z, z);
    hi_z = _mm_max_sd(hi_z, z);
    finite_xy = _mm_add_pd(finite_xy, _mm_sub_pd(xy, xy));
    finite_z = _mm_add_sd(finite_z, _mm_sub_sd(z, z));
  }
  const __m128d finite = _mm_add_sd(_mm_add_sd(finite_xy, _mm_unpackhi_pd(finite_xy, finite_xy)), finite_z);
  if (!(_mm_cvtsd_f64(finite) == 0.0)) return std::nullopt;
  _mm_storeu_pd(lo, lo_xy);
  _mm_storeu_pd(hi, hi_xy);
  lo[2] = _mm_cvtsd_f64(lo_z);
  hi[2] = _mm_cvtsd_f64(hi_z);
  const __m128d sign = _mm_set1_pd(-0.0);
  __m128d largest_xy = _mm_setzero_pd(), largest_z = largest_xy;  // the largest |N| per coordinate
  __m128d total_v = _mm_setzero_pd(), magnitude_v = _mm_setzero_pd();
  for (const auto& f : mesh.tri_faces) {
    const PairedVector a = load_paired(base::checked_at(positions, f[0].pos));
    const PairedVector b = load_paired(base::checked_at(positions, f[1].pos));
    const PairedVector c = load_paired(base::checked_at(positions, f[2].pos));
    const __m128d ab_xy = _mm_sub_pd(b.xy, a.xy), ab_z = _mm_sub_sd(b.z, a.z);
    const __m128d ac_xy = _mm_sub_pd(c.xy, a.xy), ac_z = _mm_sub_sd(c.z, a.z);
    // (x, y) = (ab.y·ac.z − ab.z·ac.y, ab.z·ac.x − ab.x·ac.z), z = ab.x·ac.y − ab.y·ac.x.
    const __m128d area_xy = _mm_sub_pd(_mm_mul_pd(_mm_shuffle_pd(ab_xy, ab_z, 1), _mm_unpacklo_pd(ac_z, ac_xy)),
                                       _mm_mul_pd(_mm_unpacklo_pd(ab_z, ab_xy), _mm_shuffle_pd(ac_xy, ac_z, 1)));
    const __m128d pz = _mm_mul_pd(ab_xy, _mm_shuffle_pd(ac_xy, ac_xy, 1));
    const __m128d area_z = _mm_sub_sd(pz, _mm_unpackhi_pd(pz, pz));
    __m128d normal_xy = _mm_setzero_pd(), normal_z = normal_xy;
    const auto add_normal = [&](const StandardVertex& v) {
      if (!v.nor) return;
      const PairedVector nv = load_paired(base::checked_at(normals, *v.nor));
      normal_xy = _mm_add_pd(normal_xy, nv.xy);
      normal_z = _mm_add_sd(normal_z, nv.z);
    };
    add_normal(f[0]);
    add_normal(f[1]);
    add_normal(f[2]);
    largest_xy = _mm_max_pd(largest_xy, _mm_andnot_pd(sign, normal_xy));
    largest_z = _mm_max_sd(largest_z, _mm_andnot_pd(sign, normal_z));
    const __m128d p = _mm_mul_pd(area_xy, normal_xy);
    const __m128d g = _mm_add_sd(_mm_add_sd(p, _mm_unpackhi_pd(p, p)), _mm_mul_sd(area_z, normal_z));
    total_v = _mm_add_sd(total_v, g);
    magnitude_v = _mm_add_sd(magnitude_v, _mm_andnot_pd(sign, g));
  }
  total = _mm_cvtsd_f64(total_v);
  magnitude = _mm_cvtsd_f64(magnitude_v);
  // A NaN normal makes the total NaN, which decides nothing below.
  m = _mm_cvtsd_f64(_mm_add_sd(_mm_add_sd(largest_xy, _mm_unpackhi_pd(largest_xy, largest_xy)), largest_z));
#else
  for (std::size_t k = 0; k < 3; ++k) {
    lo[k] = kLimit;
    hi[k] = -kLimit;
  }
  for (const Point3& p : positions)
    for (std::size_t k = 0; k < 3; ++k) {
      if (!std::isfinite(p[k])) return std::nullopt;
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  m = 0.0;
  for (const auto& f : mesh.tri_faces) {
    const Point3& a = base::checked_at(positions, f[0].pos);
    const Point3& b = base::checked_at(positions, f[1].pos);
    const Point3& c = base::checked_at(positions, f[2].pos);
    Vector3 normal_sum(0, 0, 0);
    for (const StandardVertex& v : f)
      if (v.nor) normal_sum += base::checked_at(normals, *v.nor);
    m = std::max(m, std::abs(normal_sum.x) + std::abs(normal_sum.y) + std::abs(normal_sum.z));
    const double g = core::dot(core::cross(b - a, c - a), normal_sum);
    total += g;
    magnitude += std::abs(g);
  }
#endif
  double extent = 0.0, reach = 0.0;
  for (std::size_t k = 0; k < 3; ++k) {
    if (!(lo[k] >= -kLimit && hi[k] <= kLimit)) return std::nullopt;
    extent = std::max(extent, hi[k] - lo[k]);
    reach = std::max({reach, std::abs(lo[k]), std::abs(hi[k])});
  }
  if (!(m <= kLimit)) return std::nullopt;
  constexpr double kEpsilon = 0x1p-53;
  extent += 8.0 * kEpsilon * reach;
  const double count = static_cast<double>(n);
  const double bound = 1024.0 * count * kEpsilon * extent * extent * m + 4.0 * count * kEpsilon * magnitude;
  if (!(std::abs(total) > bound)) return std::nullopt;
  return total < 0.0;
}

}  // namespace

void invert_faces(PolygonMesh& mesh) {
  for (auto& f : mesh.tri_faces) std::reverse(f.begin(), f.end());
  for (auto& f : mesh.quad_faces) std::reverse(f.begin(), f.end());
  for (auto& f : mesh.other_faces) std::reverse(f.begin(), f.end());
}

void turn_inside_out(PolygonMesh& mesh) {
  for (auto& n : mesh.normals) n = -n;
  invert_faces(mesh);
}

void invert_when_normals_disagree(PolygonMesh& mesh) {
  if (const std::optional<bool> inverts = quick_vote_inverts(mesh)) {
    if (*inverts) turn_inside_out(mesh);
    return;
  }
  double total = 0.0;
  const auto add = [&total](double g) {
    if (std::isfinite(g)) total += g;
  };
  const AttributeView view{mesh.positions, mesh.normals};
#if defined(__SSE2__)
  for (const auto& f : mesh.tri_faces) add(paired_triangle_agreement(view, f));
#else
  for (const auto& f : mesh.tri_faces) add(face_agreement(view, f));
#endif
  for (const auto& f : mesh.quad_faces) add(face_agreement(view, f));
  // A polygon without corners has no winding.
  for (const auto& f : mesh.other_faces)
    if (!f.empty()) add(face_agreement(mesh, std::span<const StandardVertex>(f)));
  if (total < 0.0) turn_inside_out(mesh);
}

void finish_mesh_edit(PolygonMesh& mesh, MeshFaceLists faces, MeshIndexCheck check) {
  mesh.tri_faces = std::move(faces.tri_faces);
  mesh.quad_faces = std::move(faces.quad_faces);
  mesh.other_faces = std::move(faces.other_faces);
  if (check == MeshIndexCheck::kOff) return;
  if (const auto error = find_index_error(mesh)) base::panic(debug_text(*error));
}

}  // namespace vantorel::kernel::mesh
