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
  for (const auto& f : mesh.tri_faces) add(face_agreement(view, f));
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
