#pragma once
// One point inside a face, away from its boundary: where the classification
// casts its rays from. Four strategies, the first answer wins:
//   plane      a flat face: an interior point of its loops in the plane's frame
//   scan lines 12 lines of constant v, then 12 of constant u, across the (u, v)
//              loops; the midpoint of the widest span (width measured in space).
//              A periodic parameter is first unwrapped along each loop and the
//              loops brought within a turn of the first (winding loops kept)
//   mesh       the centroid of the face mesh's largest triangle (last of equals)
//   vertex     the first vertex of the first boundary wire (on the boundary);
//              for a face without edges the surface point at mid-range
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

// Face identity (surface handle address) → the handle of that face's mesh,
// which holds a mesh; read only when the mesh strategy is reached.
using FaceMeshMap = std::unordered_map<std::uintptr_t, topology::Shared<topology::FaceMesh>>;

// Every wire back to front, each edge use inverted.
std::vector<WorkingWire> reversed_boundaries(const std::vector<WorkingWire>& wires);

// Always a point. A face without edges answers its surface point at the
// middle of the parameter range.
Point3 face_interior_point(const FaceMeshMap& meshes, double tol, const WorkingFace& face);

}  // namespace vantorel::kernel::solid
