#pragma once
// Chord refinement of a trimmed face's triangulation.
//
// A triangle "cuts through" the surface when the centroid of its three
// corner points lies more than twice the chord tolerance t from the surface
// point at its (u, v) centroid. In passes (at most 8), every such triangle
// inside the trimming loops proposes the midpoint of its longest (u, v) edge
// (first of equally long edges in corner order); edges of the trimming
// boundary (constraints whose ends both carry boundary points) are never
// split, and a midpoint is proposed at most once per call. With direct
// grid cells (face_triangulation_grid.hpp), triangles lying in them are not
// measured (they span the hole the cells' own triangles fill), and edges
// beside them are never split either: a point there would leave the cells'
// triangles with a vertex in the middle of an edge. A pass inserts
// its proposals unless they would take the added points past the cap
// max(4096, 4·V0) (V0 the vertex count at the start); a pass without
// proposals, or over the cap, ends the stage. Each pass starts with a
// cancellation checkpoint.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/meshing/cdt.hpp"
#include "kernel/meshing/face_triangulation_grid.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

inline constexpr std::size_t kChordRefinementPasses = 8;
inline constexpr std::uint64_t kChordRefinementMinCap = 4096;

// Triangulation vertex → the 3-D point of the boundary loop point inserted
// there (the last one inserted wins).
class BoundaryPointMap {
 public:
  void set(CdtVertex v, const Point3& p);
  const Point3* find(CdtVertex v) const {
    return v < points_.size() && points_[v] ? &*points_[v] : nullptr;
  }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  std::vector<std::optional<Point3>> points_;
  std::size_t count_ = 0;
};

// What the first pass measured on a triangulation the refinement then left
// as it was (it inserted nothing): the triangles in cdt.triangles() order,
// their centroids' inside flags, and the surface point of every corner it
// evaluated, by vertex (empty for the others). The mesh made next from the
// same triangulation reads these instead of asking the same calls again.
struct UnrefinedTriangulation {
  std::vector<CdtTriangle> triangles;
  std::vector<std::uint8_t> inside;
  std::vector<std::optional<Point3>> corner_points;
};

// The number of points the refinement added (a point landing on an existing
// vertex counts). With `unrefined`, a refinement that inserted nothing
// leaves its first pass there; otherwise it is left empty. With `admission`
// (loops that follow the face's true boundary closer than `loops` do), only
// triangles whose centroid lies inside it are measured and only midpoints
// inside it are inserted; which triangles count as inside stays `loops`'.
template <GridSurface S>
std::uint64_t refine_chords(ConstrainedTriangulation& cdt, const S& surface,
                            const mesh::PolyBoundary& loops, const BoundaryPointMap& boundary,
                            double tolerance,
                            std::optional<UnrefinedTriangulation>* unrefined = nullptr,
                            const DirectCells* direct = nullptr,
                            const mesh::PolyBoundary* admission = nullptr);

// Twice the (u, v) area of the triangle a, b, c with its sign, in the form
// the triangle tests use: d1 = b − a, d2 = c − a, d1.u·d2.v − d1.v·d2.u.
inline double doubled_uv_area(PlanePoint a, PlanePoint b, PlanePoint c) {
  const double d1u = b.x - a.x, d1v = b.y - a.y, d2u = c.x - a.x, d2v = c.y - a.y;
  return d1u * d2v - d1v * d2u;
}

// The (u, v) centroid a + (d1 + d2) / 3.
inline PlanePoint uv_centroid(PlanePoint a, PlanePoint b, PlanePoint c) {
  const double d1u = b.x - a.x, d1v = b.y - a.y, d2u = c.x - a.x, d2v = c.y - a.y;
  return {a.x + (d1u + d2u) / 3.0, a.y + (d1v + d2v) / 3.0};
}

// Whether each triangle's (u, v) centroid lies inside the loops, in triangle
// order: one batched test instead of one per triangle.
inline std::vector<std::uint8_t> centroids_inside(const ConstrainedTriangulation& cdt,
                                                  const std::vector<CdtTriangle>& triangles,
                                                  const mesh::PolyBoundary& loops) {
  std::vector<Point2> centroids;
  centroids.reserve(triangles.size());
  for (const CdtTriangle& t : triangles) {
    const PlanePoint c = uv_centroid(cdt.position(t.vertices[0]), cdt.position(t.vertices[1]),
                                     cdt.position(t.vertices[2]));
    centroids.emplace_back(c.x, c.y);
  }
  return loops.contains_points(centroids);
}

extern template std::uint64_t refine_chords(ConstrainedTriangulation&, const ModelSurface&,
                                            const mesh::PolyBoundary&, const BoundaryPointMap&,
                                            double, std::optional<UnrefinedTriangulation>*,
                                            const DirectCells*, const mesh::PolyBoundary*);
extern template std::uint64_t refine_chords(ConstrainedTriangulation&, const StepSurface&,
                                            const mesh::PolyBoundary&, const BoundaryPointMap&,
                                            double, std::optional<UnrefinedTriangulation>*,
                                            const DirectCells*, const mesh::PolyBoundary*);
extern template std::uint64_t refine_chords(ConstrainedTriangulation&,
                                            const StretchedSurface<ModelSurface>&,
                                            const mesh::PolyBoundary&, const BoundaryPointMap&,
                                            double, std::optional<UnrefinedTriangulation>*,
                                            const DirectCells*, const mesh::PolyBoundary*);
extern template std::uint64_t refine_chords(ConstrainedTriangulation&,
                                            const StretchedSurface<StepSurface>&,
                                            const mesh::PolyBoundary&, const BoundaryPointMap&,
                                            double, std::optional<UnrefinedTriangulation>*,
                                            const DirectCells*, const mesh::PolyBoundary*);

}  // namespace vantorel::kernel::meshing
