#pragma once
// The mass sums of one face's mesh: each triangle with a reference point
// forms a tetrahedron whose signed volume, and that volume times its
// centroid taken from the reference, are summed, with the triangles' area.
// A face mesh is not closed by itself, but the sums are additive, so the
// face meshes of a closed shell together give the volume it encloses,
// whatever the reference. Callers take a point of the body (its box centre):
// summed about a far origin, each tetrahedron's volume is a small
// difference of large ones and a small body far out loses its volume to
// rounding.
#include "kernel/core/vector_math.hpp"
#include "kernel/mesh/polygon_mesh.hpp"

namespace vantorel::kernel::adapter {

struct FaceMassSums {
  double volume = 0.0;
  double area = 0.0;
  core::Vector3 moment;  // first moment of volume about the reference point

  friend bool operator==(const FaceMassSums&, const FaceMassSums&) = default;
};

// Triangles as stored, quads as (c0, c1, c2) and (c0, c2, c3), other
// polygons as fans from their first corner; with `orientation` false every
// triple runs the other way (second and third corner exchanged). Triangles,
// then quads, then polygons, each list in order. A corner index beyond the
// positions stops the operation. About the world origin the sums are
// those of each triangle with the origin, bit for bit.
FaceMassSums mass_properties(const mesh::PolygonMesh& mesh, bool orientation,
                             const core::Point3& reference = core::Point3::origin());

}  // namespace vantorel::kernel::adapter
