/*
 * Measures display meshes: one bounding box over their finite points, and volume, area and
 * centroid summed over their triangles. Each mesh's points first fill a box of their own, which
 * union_with then merges into the total. Volume and first moments come from the tetrahedra that
 * the triangles span with the origin, so the volume is that of a solid only when the triangles
 * close up.
 */
#include "kernel/meshing/display_mesh.hpp"

#include <cmath>
#include <cstddef>

namespace vantorel::kernel::meshing {
namespace {

using core::Point3;
using core::Vector3;

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// fmin/fmax: a NaN on the box's side gives way to the point's number.
void extend(BoundingBox& box, const Point3& p) {
  box.min = {std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z)};
  box.max = {std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z)};
}

Point3 point_at(const std::vector<float>& v, std::size_t i) {
  return {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
}

// Numbers after the last whole triple are ignored: 8 floats are two points.
void add_finite_points(BoundingBox& box, const std::vector<float>& coordinates) {
  for (std::size_t i = 0; i < coordinates.size() / 3; ++i)
    if (const Point3 p = point_at(coordinates, i); finite(p)) extend(box, p);
}

}  // namespace

// Growing by the two corners is enough, and it also works from the empty box, whose infinities
// give way to the first numbers.
BoundingBox BoundingBox::union_with(const BoundingBox& other) const {
  if (other.empty() || !finite(other.min) || !finite(other.max)) return *this;
  BoundingBox out = *this;
  extend(out, other.min);
  extend(out, other.max);
  return out;
}

MeshMassProperties mesh_mass_properties(std::span<const DisplayMesh> meshes) {
  MeshMassProperties out;
  Vector3 moment;
  for (const DisplayMesh& m : meshes) {
    BoundingBox box;
    add_finite_points(box, m.positions);
    add_finite_points(box, m.edge_points);
    out.bbox = out.bbox.union_with(box);
    // Meshes are meant to be validated first; a triangle that names a vertex
    // beyond the positions is still never read, only passed over.
    const std::size_t vertices = m.positions.size() / 3;
    // Written as t + 2 < size because size() - 2 would wrap around on an empty list; a trailing
    // partial triple is left out.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      const std::uint32_t i0 = m.indices[t], i1 = m.indices[t + 1], i2 = m.indices[t + 2];
      if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
      const Vector3 p0 = point_at(m.positions, i0).to_vec();
      const Vector3 p1 = point_at(m.positions, i1).to_vec();
      const Vector3 p2 = point_at(m.positions, i2).to_vec();
      const double v = core::dot(p0, core::cross(p1, p2)) / 6.0;
      out.volume += v;
      out.area += core::magnitude(core::cross(p1 - p0, p2 - p0)) / 2.0;
      // A tetrahedron's centroid is the mean of its four corners, and the origin adds nothing to
      // the sum, hence the division by 4.
      moment += (p0 + p1 + p2) * v / 4.0;
    }
  }
  if (out.volume != 0.0 && !std::isnan(out.volume))
    out.centroid = Point3::from_vec(moment / out.volume);
  return out;
}

}  // namespace vantorel::kernel::meshing
