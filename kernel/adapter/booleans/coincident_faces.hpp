#pragma once
// Mesh-based tests on triangle soups for faces that coincide in part:
// whether one body's boundary runs inside another soup, and whether the
// shells of a union result still overlap each other (the kernel merges two
// bodies only where their faces cross or coincide wholly, so partly shared
// caps can come back as two overlapping shells). Nothing exact is
// intersected, and the bodies given are never changed.
//
// Notation of the sampling (boundary_inside_samples):
//   T  the triangles of the sampled faces, l of them, total area S
//   J  target area per sample, max(S / 3000, 1e-300)
//   c  subdivisions per triangle side, ⌈√(area / J)⌉ ≥ 1: c² samples at the
//      centroids of the uniform subdivision
//   Z  stride over the small triangles (c = 1), so that about 3000 are used
//   Y  the smallest area sampled at all, 0.05 × min(S / l, J)
//   P  a sample on the boundary, Q = P − d·n the point pushed d into the
//      body along the triangle's unit normal n
// A sample counts only when Q lies inside its own soup T; it then counts as
// inside or outside of the other soup. The inside tests are the ray-cast
// test of point_inside_mesh, answered through a grid (inside_index.hpp).
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// One face and its triangles, wound so that (p1 − p0) × (p2 − p0) points to
// the side the face faces. The face is a copy sharing wires' edges and the
// surface handle with the face it copies.
struct FaceMesh {
  topology::Face face;
  std::vector<Triangle> triangles;
};

// The box around a list of face meshes and the volume their triangles
// enclose (signed, against the origin).
struct MeshExtent {
  core::Point3 min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::infinity()};
  core::Point3 max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity()};
  double volume = 0.0;
};
MeshExtent mesh_extent(std::span<const FaceMesh> faces);

struct BoundarySampleCount {
  std::size_t inside = 0;
  // No counted sample was outside, and at least one was counted.
  bool all_inside = false;
  // No counted sample was inside, and at least one was counted.
  bool none_inside = false;

  friend bool operator==(const BoundarySampleCount&, const BoundarySampleCount&) = default;
};

// One record per face in face order, the faces meshed together at chord
// tolerance `tol`; a face that did not mesh keeps an empty list. Meshing
// faults and cancellation unwind to the caller.
std::vector<FaceMesh> mesh_shell_faces(std::span<const topology::Face> faces, double tol);

// mesh_shell_faces of every shell, joined in shell order: a record's
// position is the face's index in shell-then-face order.
std::vector<FaceMesh> mesh_body_faces(std::span<const topology::Shell> shells, double tol);

// Samples the boundary of `faces` about 3000 times by area, pushes each
// sample `depth` into its own body and counts how many land inside
// `others`. Stops as soon as one sample was outside and `need` were inside.
BoundarySampleCount boundary_inside_samples(std::span<const FaceMesh> faces,
                                            std::span<const Triangle> others, double depth,
                                            std::size_t need);

// None when the shells of a union result are consistent; otherwise "the
// result has <n> shells and shell <j> overlaps another one (the bodies were
// not merged where their faces partly coincide)" for the first outer shell
// j whose boundary runs inside the other shells at two or more samples.
// Cavity shells (enclosed volume ≤ 0) are sampled with the outer shell that
// holds them and never tested on their own. The shells are meshed in
// parallel, each job under the caller's cancel token.
std::optional<std::string> union_shell_overlap(std::span<const topology::Shell> shells);

}  // namespace vantorel::kernel::adapter
