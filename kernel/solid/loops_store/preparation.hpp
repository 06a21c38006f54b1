#pragma once
// Turning both operands into the forms the loops store works on, and the
// face pairs that may meet at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/solid/intersection/face_plane.hpp"
#include "kernel/solid/loops_store/candidate_pair.hpp"
#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

// The pipeline's own copy of one operand: edges with BooleanCurves (model
// curves copied), surfaces deep-copied into new handles, stable ids 0.
// Vertices and edges shared within the operand stay shared.
std::vector<WorkingFace> make_working_faces(std::span<const topology::Face> faces);

// The box of a face's mesh positions; no box for a face without a mesh. A
// mesh without positions gives the empty box (+∞ … −∞).
struct FaceBox {
  bool has_box = false;
  Point3 min{};
  Point3 max{};
};
std::vector<FaceBox> mesh_face_boxes(const std::vector<MeshedFace>& faces);

std::vector<std::optional<FacePlane>> face_planes(const std::vector<WorkingFace>& faces);

// Triangles + quads + other polygons of each face's mesh; 0 without one.
std::vector<std::uint64_t> mesh_face_polygon_counts(const std::vector<MeshedFace>& faces);

// Boxes apart by more than their slack ((size_a + size_b)·1e-6 + 1e-6) are
// rejected; so are two planes closer than tol whose normals are parallel
// (|n_a × n_b| < 1e-7), either way. A missing box or plane skips its test.
bool is_candidate_pair(const FaceBox& box_a, const FaceBox& box_b,
                       const std::optional<FacePlane>& plane_a,
                       const std::optional<FacePlane>& plane_b, double tol);

// Every accepted pair, by A's face index and then B's, ascending.
std::vector<CandidatePair> candidate_pairs(const std::vector<FaceBox>& boxes_a,
                                           const std::vector<FaceBox>& boxes_b,
                                           const std::vector<std::optional<FacePlane>>& planes_a,
                                           const std::vector<std::optional<FacePlane>>& planes_b,
                                           double tol);

}  // namespace vantorel::kernel::solid
