#pragma once
// One face of a shell, meshed: the per-face job of the shell tessellation.
//
// The job rebuilds the face's wires from the pass's polyline edges, copies
// the surface out of its cell, and chooses the path:
//   no wire has an edge    untrimmed: the whole bounded parameter range on a
//                          grid (no mesh when a bound is open: a plane)
//   otherwise              trimmed: every wire projected into (u, v) (the
//                          first failure leaves the face without a mesh),
//                          the loops built, the trimmed face meshed
// A face without a mesh (or with an empty one) is reported on the
// FACE_DROP line while MT_FACE_DROP or MT_MESH_TRACE is present:
//   "FACE_DROP face=<i> reason=<reason> surface=<type> loops=<wires>
//    edges=<edge uses> periodic_u=<bool> periodic_v=<bool>"
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/boundary_search.hpp"
#include "kernel/meshing/tessellation_surface.hpp"
#include "kernel/topology/handle_id_table.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::meshing {

// Input edge identity → its polyline edge (orientation as the input edge's
// own, vertices the input edge's). Filled once by a pass, then read by
// every face job at every edge use: the polyline edges in one list, found
// through a flat table.
class EdgeMap {
 public:
  EdgeMap() : index_(0) {}
  // Room for `most` edges.
  explicit EdgeMap(std::size_t most) : index_(most) { edges_.reserve(most); }

  // Keeps `edge` under `id`, unless an edge is kept under it already.
  void emplace(topology::EdgeId id, topology::MeshedEdge edge) {
    if (index_.try_emplace(id, edges_.size()).second) edges_.push_back(std::move(edge));
  }
  // The polyline edge kept under `id`, if any.
  const topology::MeshedEdge* find(topology::EdgeId id) const {
    const std::size_t* at = index_.find(id);
    return at ? &edges_[*at] : nullptr;
  }

 private:
  std::vector<topology::MeshedEdge> edges_;
  topology::HandleIdTable<topology::EdgeTag, std::size_t> index_;
};

// What the face jobs of one pass share, read only.
struct FaceJobContext {
  const mesh::TessellationOptions& options;
  const EdgeMap& edges;
  PointSearchSettings search;
  const SurfaceSearches<ModelSurface>& searches;
  // The model surface searches are in use, so a mesh remembered for the
  // face (face_mesh_cache.hpp) is its mesh here too.
  bool remembered_meshes = false;
  // Planar faces get their wires and no mesh, for a caller that integrates
  // over a plane's boundary loops instead of its triangles.
  bool planar_faces_unmeshed = false;
};

enum class FaceDropReason : std::uint8_t {
  kUnboundedDomain = 0,
  kBoundaryProjectionFailed = 1,
  kEmptyTessellation = 2,
};

std::string_view to_string(FaceDropReason reason);

// The reason a face ends without a usable mesh, none when it has one with
// at least one face.
std::optional<FaceDropReason> face_drop_reason(const std::optional<mesh::PolygonMesh>& mesh,
                                               bool untrimmed);

// The FACE_DROP line's text for a face without a usable mesh.
template <TessellationSurface S>
std::string face_drop_line(const S& surface, std::uint64_t face, FaceDropReason reason,
                           std::size_t wires, std::size_t edges);

// Writes the FACE_DROP line when the face has no usable mesh and the switch
// is on.
template <TessellationSurface S>
void face_drop_trace(const S& surface, std::uint64_t face,
                     const std::optional<mesh::PolygonMesh>& mesh, bool untrimmed,
                     std::size_t wires, std::size_t edges);

// The mesh of a model face (none when it cannot be meshed) and the
// MeshedFace that carries it. With `remembered_meshes` and no trace switch
// on, a face meshed before under the same options is not meshed again.
topology::MeshedFace tessellate_face(const topology::Face& face, std::uint64_t number,
                                     const FaceJobContext& context);

extern template std::string face_drop_line(const ModelSurface&, std::uint64_t, FaceDropReason,
                                           std::size_t, std::size_t);
extern template std::string face_drop_line(const StepSurface&, std::uint64_t, FaceDropReason,
                                           std::size_t, std::size_t);
extern template void face_drop_trace(const ModelSurface&, std::uint64_t,
                                     const std::optional<mesh::PolygonMesh>&, bool, std::size_t,
                                     std::size_t);
extern template void face_drop_trace(const StepSurface&, std::uint64_t,
                                     const std::optional<mesh::PolygonMesh>&, bool, std::size_t,
                                     std::size_t);

}  // namespace vantorel::kernel::meshing
