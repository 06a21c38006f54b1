#pragma once
// Where one face of operand 0 (face i) and one face of operand 1 (face j)
// cross: the pair's intersection polylines, each with an intersection curve
// on copies of the two surfaces.
//
//   mesh path    the crossing segments of the two face meshes, chained into
//                polylines, each point brought onto both exact surfaces
//   plane path   both surfaces planes that are not parallel: the stretches of
//                the planes' common line over both meshes, overlapped and
//                sampled at mesh vertices on the line (exact by construction)
//   candidate    a PairCurveItem: the polyline it was found on and its curve
//
// After either path: candidates touching only tangentially are dropped, the
// rest sorted longest first and duplicates (lying within
// duplicate_tolerance of a longer accepted one) removed; the loops store's
// own steps then cut them at boundary runs and classify them.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kernel/geometry/plane.hpp"
#include "kernel/mesh/collision.hpp"
#include "kernel/solid/loops_store/boundary_runs.hpp"
#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

// Face meshes copied out of their handles once for every pair they are in
// (a handle's lock cannot be held while the other face's is taken): null for
// a face in no pair or without a mesh.
using FaceMeshCopies = std::vector<std::shared_ptr<const mesh::PolygonMesh>>;

// The meshes of `faces` at the listed indices (out-of-range ones stop the
// operation), each copied once however often it is listed.
FaceMeshCopies copy_face_meshes(const std::vector<MeshedFace>& faces, std::span<const std::size_t> used);

// The collision parts of each copied mesh (null where the copy is), built
// once for every pair the face is in; they read the copies, which must
// outlive them.
using FaceCollisionMeshes = std::vector<std::shared_ptr<const mesh::CollisionMesh>>;
FaceCollisionMeshes collision_meshes(const FaceMeshCopies& copies);

// What every pair of one boolean run reads; index-aligned face lists.
struct FacePairInputs {
  // Meshed faces: boundary polylines and the face's mesh behind its lock.
  const std::vector<MeshedFace>& meshed0;
  const std::vector<MeshedFace>& meshed1;
  // Working faces: the exact surfaces behind their locks.
  const std::vector<WorkingFace>& working0;
  const std::vector<WorkingFace>& working1;
  double duplicate_tolerance;
  // The loops store's tolerance, for cutting and classifying the candidates.
  double tol;
  // When given, the meshes of the faces (index-aligned with meshed0 and
  // meshed1) instead of a copy per pair.
  const FaceMeshCopies* meshes0 = nullptr;
  const FaceMeshCopies* meshes1 = nullptr;
  // When given, the collision parts of those meshes (index-aligned too).
  const FaceCollisionMeshes* collisions0 = nullptr;
  const FaceCollisionMeshes* collisions1 = nullptr;
};

// For each pair (i, j) of face indices, whether the two face meshes are
// apart about the centre of a sphere either face lies on (see
// mesh_separation.hpp): the collision sweep would find no crossing there.
// The meshes are read where they lie; the inputs' copies are not used.
std::vector<bool> pair_meshes_apart(const FacePairInputs& inputs,
                                    std::span<const std::pair<std::size_t, std::size_t>> pairs);

// The records of pair (i, j), or none when either face has no mesh or a
// crossing polyline cannot be brought onto both surfaces. Indices outside the
// lists stop the operation. With `meshes_apart` (proven by
// pair_meshes_apart), a pair of faces that are not both planes skips the
// collision sweep and takes what a sweep without crossings gives; its
// meshes are then not fetched (nor need a copy).
std::optional<std::vector<IntersectionRecord>> polyline_collisions(const FacePairInputs& inputs,
                                                                   std::size_t i, std::size_t j,
                                                                   bool meshes_apart = false);

// The crossing segments chained into polylines: ends snapped to the 2e-6
// point-key grid (an end whose cell holds no point yet joins a point within
// 1e-9 in every coordinate across the cell's side), a segment already present
// (either direction) skipped, one whose ends lie within 1e-6 in every
// coordinate dropped. Closed chains end with their first point.
std::vector<std::vector<Point3>> chain_crossing_segments(
    const std::vector<mesh::MeshSegment>& segments);

// One candidate per polyline of at least two points after out-and-back
// spikes are removed; none as soon as a point cannot be brought onto both
// surfaces by the plane search, the nearest search or the separate lookups.
std::optional<std::vector<PairCurveItem>> intersection_curves_from_polylines(
    std::vector<std::vector<Point3>> polylines, const geometry::Surface& surface0,
    const geometry::Surface& surface1);

// None when the planes are parallel (|N0 × N1| ≤ 1e-6); otherwise the
// candidates on the common line, directed along N0 × N1.
std::optional<std::vector<PairCurveItem>> planar_face_intersections(
    const mesh::PolygonMesh& mesh0, const mesh::PolygonMesh& mesh1,
    const geometry::Plane& plane0, const geometry::Plane& plane1,
    const geometry::Surface& surface0, const geometry::Surface& surface1);

// The tangency filter, sort and duplicate removal of the candidates.
std::vector<PairCurveItem> filter_pair_candidates(std::vector<PairCurveItem> candidates,
                                                  const geometry::Surface& surface0,
                                                  const geometry::Surface& surface1,
                                                  double duplicate_tolerance);

}  // namespace vantorel::kernel::solid
