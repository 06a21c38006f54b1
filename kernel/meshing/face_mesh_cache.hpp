#pragma once
// Face meshes remembered across tessellation passes.
//
// A face's mesh is a function of its surface, the curves and vertex points
// of its boundary edges (their polylines are), the tessellation options and
// the pass's point search, and of nothing else: not of the other faces of
// the shell, not of the face's orientation (a turned-over face is meshed the
// same and only carries the flag). So a face met again — the same operand
// in the next boolean, the faces a boolean leaves as they were when its
// result is measured, the coarse and fine passes of repeated measurements —
// is answered from here instead of being meshed again.
//
// The key is the value itself: the identity streams of the surface and of
// every edge curve (geometry/identity_hash.hpp), the bits of every vertex
// point and every option, compared in full, so an answer never depends on
// whether a shared cell was changed or its address reused. An answer is the
// very cell the mesh was stored in, handed out by count rather than copied,
// so a face meshed once and met in every later cut shares one mesh with all
// of them. A meshed face's cell is therefore never set in place: a face that
// needs another mesh is given a new cell (set_surface_handle), and a
// remembered cell found changed anyway is dropped rather than answered.
// Entries are dropped least recently used first once the meshes and keys
// held exceed a fixed budget. Safe to use from any number of threads; two threads missing
// the same face both mesh it and store equal meshes.
//
// What is cheaper to make again than to key is never remembered (its
// look-ups miss and take no key): a straight edge's polyline, a wire of
// three points, and the mesh of a flat facet, a plane inside one wire of
// at most three straight edges.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/boundary_search.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::meshing {

// Counts since the process started (or the last clear): faces meshed by the
// face jobs and faces answered from the cache; boundary wires projected and
// stored, and wires answered from it.
struct FaceMeshCacheCounts {
  std::uint64_t meshed = 0;
  std::uint64_t reused = 0;
  std::uint64_t wires_projected = 0;
  std::uint64_t wires_reused = 0;
};

FaceMeshCacheCounts face_mesh_cache_counts();

// Drops every entry and sets the counts to zero (tests, benchmarks).
void clear_face_mesh_cache();

// Sets the bytes the cache may hold, dropping the least recently used
// entries down to it at once, and returns the budget it replaces (tests;
// the process starts at 256 MiB).
std::size_t set_face_mesh_cache_budget(std::size_t bytes);

// Drops the least recently used entries until at most `bytes` are held,
// keeping the budget for the passes to come: for a pause in the work, when
// what the last passes met is worth keeping and the rest is not.
void shrink_face_mesh_cache(std::size_t bytes);

using SharedFaceMesh = topology::Shared<topology::FaceMesh>;

// A face's key under one set of options and search, opaque outside the
// cache. Taking it streams the face's surface and every boundary curve, so
// a face that misses is keyed once, by its look-up, and the store of its
// fresh mesh reuses that key.
struct FaceMeshKeyWords;
struct FaceMeshKey {
  FaceMeshKey();
  ~FaceMeshKey();
  FaceMeshKey(FaceMeshKey&&) noexcept;
  FaceMeshKey& operator=(FaceMeshKey&&) noexcept;
  std::unique_ptr<FaceMeshKeyWords> words;
};

// The remembered mesh cell of `face` under these options and search, if
// any; after a miss `key` receives the key the look-up took, for
// store_face_mesh (an answered look-up hands out none).
std::optional<SharedFaceMesh> find_face_mesh(const topology::Face& face, const mesh::TessellationOptions& options,
                                             const PointSearchSettings& search, FaceMeshKey& key);
// Remembers the cell `mesh` under a key that find_face_mesh handed out and
// counts one face meshed; a key not taken stores nothing.
void store_face_mesh(FaceMeshKey&& key, SharedFaceMesh mesh);

// What mesh::volume gives the mesh remembered for `face` under these
// options and search, taken once per remembered mesh and answered after
// that: a boolean measures its operands, and a plate cut hole after hole is
// measured at every cut, on meshes met before. The face's orientation takes
// no part (a turned-over face's term is this one negated). None when
// nothing is remembered for the face or its mesh is empty. Counted as a
// reuse, as find_face_mesh counts one.
std::optional<double> find_face_mesh_volume(const topology::Face& face, const mesh::TessellationOptions& options,
                                            const PointSearchSettings& search);

// find_face_mesh_volume of each face in order, up to the first face that
// has none (the rest are none, not looked up), with the same answers and
// the same reuses: the faces are keyed on the pool, a run at a time, and
// looked up in order.
std::vector<std::optional<double>> find_face_mesh_volumes(std::span<const topology::Face> faces,
                                                          const mesh::TessellationOptions& options,
                                                          const PointSearchSettings& search);

// The same term for a cell a tessellation pass handed out (a face's mesh
// the cache holds is the cache's own cell): remembered with the entry that
// holds the cell, measured on the spot for a cell no entry holds.
std::optional<double> face_mesh_volume(const SharedFaceMesh& cell);

// Edge polylines likewise: a function of the edge's curve, its vertices'
// points, the chord tolerance and the angle limit. The remembered points of
// `edge` under these, if any.
std::shared_ptr<const std::vector<core::Point3>> find_edge_polyline(
    const topology::Edge& edge, double tolerance, const std::optional<double>& angle_limit);

void store_edge_polyline(const topology::Edge& edge, double tolerance,
                         const std::optional<double>& angle_limit,
                         std::shared_ptr<const std::vector<core::Point3>> points);

// As above, with the look-up's key handed out (as find_face_mesh does), so
// that an edge that misses is keyed once: store_edge_polyline under `key`
// remembers the points under the key the look-up took; a key not taken
// stores nothing.
std::shared_ptr<const std::vector<core::Point3>> find_edge_polyline(
    const topology::Edge& edge, double tolerance, const std::optional<double>& angle_limit,
    FaceMeshKey& key);
void store_edge_polyline(FaceMeshKey&& key, std::shared_ptr<const std::vector<core::Point3>> points);

// A curve's division over a parameter range at a chord tolerance (the
// boolean's samples of an operand's model edges) likewise: a function of
// the curve, the two ends of the range and the tolerance alone, so a plate
// cut hole after hole divides the edges of its earlier holes once instead
// of at every cut. The remembered points, if any; `key` receives the key the
// look-up took, for store_curve_division after a miss (a key not taken
// stores nothing).
std::shared_ptr<const std::vector<core::Point3>> find_curve_division(const geometry::Curve& curve, double t0,
                                                                     double t1, double tolerance,
                                                                     FaceMeshKey& key);
void store_curve_division(FaceMeshKey&& key, std::shared_ptr<const std::vector<core::Point3>> points);
// A boundary wire's (u, v) polyline on a model surface likewise: a
// function of the surface, the wire's chained points and edge starts (bits
// and order), the pass tolerance, the search settings, whether the searches
// start where the last step leads, and the verified foot-point switch, for
// the model surfaces' own searches. A plate cut hole after hole projects
// every earlier hole's wire onto its faces again at every cut; this answers
// those. The remembered polyline, if any; `key` receives the key the
// look-up took, for store_wire_projection after a miss (a key not taken
// stores nothing).
std::shared_ptr<const mesh::BoundaryLoop> find_wire_projection(const geometry::Surface& surface,
                                                               std::span<const core::Point3> points,
                                                               std::span<const std::size_t> edge_starts,
                                                               double tolerance, const PointSearchSettings& search,
                                                               bool predicted_starts, FaceMeshKey& key);
void store_wire_projection(FaceMeshKey&& key, std::shared_ptr<const mesh::BoundaryLoop> polyline);

// traits::model_curve_division(curve, t0, t1, tolerance)'s points, from the
// cache when it holds them, else divided now and remembered.
std::vector<core::Point3> remembered_curve_division(const geometry::Curve& curve, double t0, double t1,
                                                    double tolerance);

}  // namespace vantorel::kernel::meshing
