#pragma once
// Tessellation of one shell: every distinct edge divided once into a 3-D
// polyline (edge jobs), then every face meshed (face jobs), both on the
// data-parallel pool. The result has one MeshedFace per input face, in
// input order; faces sharing an input edge share its polyline edge (an
// inverted use stays inverted), and polyline edges keep the input edges'
// own vertex objects.
//
// The first pass finds boundary points with the exact search and, given a
// size tolerance, a foot-point fallback checked against it; the retry pass
// (triangulate_shells_retry) ignores the size tolerance and falls back to
// the nearest-point search instead. Callers run the retry when the first
// pass stopped or left a face without a mesh.
//
// Planar faces may be left to their boundaries (PlanarFaces::kBoundaryOnly):
// they come back without a mesh, their wires built from the shared polyline
// edges exactly as for a meshed face, for a caller that integrates over a
// plane's boundary loops instead of its triangles (mass properties). The
// default meshes every face.
//
// Stops: a tolerance below 1e-6 (or NaN) with "tolerance must be no less
// than 0.000001" before any work. Cancellation: every job takes the
// caller's cancel token (raised: the job unwinds before it starts), and the
// stages poll it; the pass then ends by unwinding with Cancelled, not with a
// result.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/boundary_search.hpp"
#include "kernel/topology/handle_id_table.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::meshing {

using MeshShell = topology::MeshedShell;

// "tolerance must be no less than 0.000001".
std::string tolerance_stop_message();

// A curve evaluated at its ends lands next to, not exactly on, the points
// of its vertices (a half circle ends at (−1, 1.2e−16, 0), not (−1, 0, 0)).
// Every face walks its boundary from edge end to edge end, so an end point
// that is not the vertex's own gives the faces on either side of a vertex
// two corners a rounding error apart, and the shell's meshes no longer meet.
// Ends within the tolerance of their vertex are therefore set to the
// vertex's point. An edge's remembered polyline is stored so snapped.
void snap_ends_to_vertices(std::vector<core::Point3>& points, const core::Point3& front,
                           const core::Point3& back, double tolerance);

enum class PlanarFaces : std::uint8_t {
  kMeshed = 0,        // meshed like every other face
  kBoundaryOnly = 1,  // wires only, no mesh
};

// Called for each face on the thread that meshed it as soon as it is meshed,
// with its number and its MeshedFace (the one the shell then holds): a
// caller that reads every face's mesh reads it there, while the mesh is
// fresh in that thread's cache, instead of in a run of its own once all
// faces are meshed. With it, a planar face left to its boundary is started
// as early as its boundary points say (the call sums over them).
using FaceMeshed = std::function<void(std::size_t, const topology::MeshedFace&)>;
// Called for a block of faces as it is meshed: the number of its first face
// and its faces, which the call may take.
using MeshedBlock = std::function<void(std::size_t, std::vector<topology::MeshedFace>&)>;

// Edge polylines by edge, each as a pass at one tolerance and angle limit
// samples and remembers it (its ends snapped to its vertices).
using KnownPolylines =
    topology::HandleIdTable<topology::EdgeTag, std::shared_ptr<const std::vector<core::Point3>>>;

// What a caller may hand a pass besides its faces and options.
struct PassAids {
  // Called for each face as it is meshed (above); none by default.
  FaceMeshed meshed;
  // The polylines of edges sampled beforehand at the pass's tolerance and
  // angle limit (a measurement samples each edge once for both its passes):
  // taken as the pass would find them remembered, without a look-up, which
  // streams the edge's curve into a key. Other edges are looked up as ever.
  const KnownPolylines* polylines = nullptr;
  // Whether the faces' meshes are looked up in and stored to the face mesh
  // cache; a pass whose meshes no later pass meets (a measurement's fine
  // one) leaves them out. Edge polylines are remembered either way.
  bool face_meshes_remembered = true;
  // Whether each face lets its mesh go as soon as `meshed` has read it (it
  // comes back holding an empty cell of its own): for a caller that keeps
  // only what it reads, so that a shell's meshes are never all held at once.
  bool meshes_released = false;
  // Asked, where given, for each face once `meshed` has read it: whether the
  // caller has taken all it needs of it. Such a face lets its wires go at
  // once (it comes back without them, in the same cell), so that a pass over
  // a large shell holds the boundaries of the faces not yet read and no
  // others.
  std::function<bool(std::size_t)> read_whole = nullptr;
  // Where given, the faces are meshed kShellBlockFaces at a time in face
  // order, each block handed here (the number of its first face and its
  // faces, which the call may take) before the next is started, and the
  // pass returns no faces: for a caller that keeps only what it reads of
  // each face or builds its own result as the faces come, so that a shell
  // of many faces is never held meshed whole beside itself. A block that
  // starts at face 0 starts the pass. A shell of at most kShellBlockFaces
  // faces is one block, meshed as without blocks.
  MeshedBlock block_meshed = nullptr;
  // Whether each block of a shell of several samples the polylines of its
  // own edges, where the shell's are otherwise sampled once before the first
  // block: the same points, but an edge two blocks share gets a polyline
  // edge in each. For a caller that asks no edge's identity across faces.
  bool polylines_per_block = false;
};

// The faces of a block of a pass that hands its faces out in blocks: about
// 12 MB of a faceted shell's meshes and boundaries, and enough faces to keep
// the pool busy until the block's last.
inline constexpr std::size_t kShellBlockFaces = 8192;

MeshShell triangulate_shells(std::span<const topology::Face> faces,
                             const mesh::TessellationOptions& options,
                             PlanarFaces planar = PlanarFaces::kMeshed, const PassAids& aids = {});
MeshShell triangulate_shells_retry(std::span<const topology::Face> faces,
                                   const mesh::TessellationOptions& options,
                                   PlanarFaces planar = PlanarFaces::kMeshed, const PassAids& aids = {});

// The same with the point searches given (tests and other surface families
// of searches).
MeshShell triangulate_shells_with(std::span<const topology::Face> faces,
                                  const mesh::TessellationOptions& options,
                                  const PointSearchSettings& search,
                                  const SurfaceSearches<ModelSurface>& searches);

}  // namespace vantorel::kernel::meshing
