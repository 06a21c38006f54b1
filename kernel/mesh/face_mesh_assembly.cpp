// Notation for the orientation check: a face with k corners at positions
// P[0..k-1] has centre c = (Σ P[i]) / k and area vector
// A = Σ (P[i] − c) × (P[i+1] − c) (closing from the last corner to the
// first); N is the sum of the normals of its corners that have one;
// g = A · N. total = Σ g over faces with a finite g.
#include "kernel/mesh/face_mesh_assembly.hpp"

#include <algorithm>
#include <array>
#include <cmath>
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
