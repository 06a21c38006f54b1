#pragma once
// Gluing two solids that touch along exactly one whole flat face: each body
// has a planar face, the two lie in one plane with opposite normals and
// their boundaries cover each other. The result is one solid whose single
// shell holds every other face of both bodies, the edges and vertices along
// the touching boundary shared between the two sides (the first body's
// vertices and pieces are kept, the second body's faces are moved onto
// them). Where the boundaries are divided differently, their edges are cut
// at each other's vertices first.
//
// Glue never explains a refusal: every situation it does not handle, a
// crash inside the work included, is "no result", and the caller combines
// the bodies by other means (the boolean union). Only unusable handles and
// cancellation are errors.
//
// Tolerances, from S, the larger diagonal of the two bodies' boxes:
//   plane distance       1e-6 · max(S, 1)
//   boundary matching    1e-5 · max(S, 1)
//   face mesh chord      min(0.5, max(0.001, 0.001 · max(S, 0.001)))
//   plane band           twice the chord (penetration test)
//   antiparallel normals n_A · n_B ≤ −0.999999999
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/booleans/coincident_faces.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct OrientedPlane {
  core::Point3 origin;
  core::Vector3 normal;  // unit, the way the face faces
};

// The plane of a planar face's surface (reversed when `orientation` is
// clear); none for every other surface kind or a degenerate plane.
std::optional<OrientedPlane> face_plane(const topology::Shared<geometry::Surface>& surface,
                                        bool orientation);

// The face's edges as it walks them, wire after wire.
std::vector<topology::Edge> face_boundary_edges(const topology::Face& face);

// Whether 33 samples of every edge of `x` lie within `tol` of the 513-point
// polyline of some edge of `y`. True for an empty `x`.
bool edges_lie_within(std::span<const topology::Edge> x, std::span<const topology::Edge> y,
                      double tol);

// Whether the centroid of some triangle of `x` (faces other than the one on
// `shared`, off the band |(c − origin) · normal| ≤ tol) lies inside the soup
// `y`: odd crossings along at least two of three fixed rays.
bool triangles_inside_body(std::span<const FaceMesh> x,
                           const topology::Shared<geometry::Surface>& shared,
                           std::span<const Triangle> y, const OrientedPlane& plane, double tol);

// The glued solid, or none for every case not handled (see above). Faults
// and cancellation inside unwind to the caller.
std::optional<topology::Solid> glue_shells(std::span<const topology::Shell> a,
                                           std::span<const topology::Shell> b);

// Admits both handles (their refusal is the answer, unchanged), glues under
// a guard that turns any unwinding into no result (its text goes to the
// ladder trace), answers a raised cancel flag with the cancelled error even
// when a solid was made, and hands out the glued solid turned outward only
// when the validity check passes it; otherwise success without a shape.
KernelResult<std::optional<api::ShapeHandle>> glue_operation(const api::ShapeHandle& a,
                                                             const api::ShapeHandle& b);

}  // namespace vantorel::kernel::adapter
