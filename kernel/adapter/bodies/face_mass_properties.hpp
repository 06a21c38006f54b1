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
#include <span>
#include <vector>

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

// The sums of a planar region bounded by closed loops of points (each
// loop's last point joined to its first), equal to those of any
// triangulation of the region: each loop segment (a, b) with the first
// point f of the first loop makes the signed triangle (f, a, b), whose
// tetrahedron with the reference point is summed as above, and the
// triangles of a loop cancel outside it. Loops are oriented as the face
// triangulation orients a face's loops: the one of the largest area
// around `normal` (the last of equal ones) runs counterclockwise about it,
// every other one clockwise; `orientation` false then turns the region
// over. The area is the length of the summed area vector. No loops, or
// none with a point, give zero sums.
FaceMassSums planar_mass_properties(std::span<const std::vector<core::Point3>> loops,
                                    const core::Vector3& normal, bool orientation,
                                    const core::Point3& reference = core::Point3::origin());

}  // namespace vantorel::kernel::adapter
