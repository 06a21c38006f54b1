#pragma once
// From the intersection polylines of one face pair to the pair's records:
// polylines that run partly along a face boundary are cut where such a run
// begins or ends at a boundary vertex, pieces touching only tangentially are
// dropped, and each remaining piece is tested against both boundaries.
// Where a run lies along both faces' boundaries (an edge lying in both
// surfaces) and the crossing leaves that edge inside it, at a point where
// the two surfaces touch, the polyline is cut (or its end moved) at that
// point instead of at the mesh node or the vertex the meshes reach first.
//
// The boundary of a face here is always its meshed form: wires of polyline
// edges. tol is the loops-store tolerance. A sample P of a segment (a, b) is
// "near" a boundary when some boundary polyline segment lies closer than tol;
// a near inner sample "leaves" the boundary unless such a segment also runs
// within 0.9 (|cos|) of the direction of (a, b).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/solid/loops_store/loops_store.hpp"

namespace vantorel::kernel::solid {

// One intersection polyline with its exact curve (none when it could not be
// built).
struct PairCurveItem {
  std::vector<Point3> polyline;
  std::optional<IntersectionCurve> curve;
};

// Sample k (0 … 4, at k/4 of the segment a → b) leaves the face's boundary.
bool sample_leaves_boundary(Point3 a, Point3 b, int k, const MeshedFace& face, double tol);
// sample_leaves_boundary(a, b, k) for every segment and k = 0 … 4, at
// 5·segment + k, asked of one index of the boundary (the form the pair
// records use: only the segments near the samples, in a grid of boxes).
std::vector<std::uint8_t> samples_leave_boundary(const std::vector<std::array<Point3, 2>>& segments,
                                                 const MeshedFace& face, double tol);
// The same answer by testing every boundary segment: the reference for the
// index that the other forms use to skip far segments.
bool sample_leaves_by_scan(Point3 a, Point3 b, int k, const MeshedFace& face, double tol);
// Some sample of some segment of `polyline` leaves the boundary (false for
// fewer than two points).
bool leaves_face_boundary(const std::vector<Point3>& polyline, const MeshedFace& face, double tol);

// The item, or its pieces in order when boundary runs of either face begin or
// end at a boundary vertex inside the polyline.
std::vector<PairCurveItem> split_at_boundary_runs(PairCurveItem item, const MeshedFace& face0,
                                                  const MeshedFace& face1, double tol);

// True when the item has a curve and at least one polyline point where the two
// surfaces do not touch tangentially.
bool passes_tangency_filter(const PairCurveItem& item, const geometry::Surface& surface0,
                            const geometry::Surface& surface1);

// The record of an item, or none when it has no curve or lies along both
// boundaries (an existing edge).
std::optional<IntersectionRecord> classify_boundary_coincidence(PairCurveItem item,
                                                                const MeshedFace& face0,
                                                                const MeshedFace& face1,
                                                                double tol);

// The three steps in order over a pair's items. `beside_straight_edges`,
// where given, gets the index of each record that runs within tol along
// straight edges of one face's boundary while the other face's surface
// passes them farther off than 1e-5 of the record's size: that crossing is a
// curve of its own beside the edge, bounding a sliver of the face. Left to
// run along the boundary, a body that took it as the edge would hold an edge
// that far off the other face.
std::vector<IntersectionRecord> records_of_pair_curves(std::vector<PairCurveItem> items,
                                                       const MeshedFace& face0,
                                                       const MeshedFace& face1, double tol,
                                                       std::vector<std::size_t>* beside_straight_edges = nullptr);

// A point of both surfaces: its parameters on the first surface, the midpoint
// of the two surface points, its parameters on the second surface. A known
// answer is returned unchanged.
struct BothSurfacesPoint {
  std::array<double, 2> uv0;
  Point3 point;
  std::array<double, 2> uv1;
};
std::optional<BothSurfacesPoint> project_to_both_surfaces(
    const std::optional<BothSurfacesPoint>& known, const geometry::Surface& surface0,
    const geometry::Surface& surface1, Point3 p);

}  // namespace vantorel::kernel::solid
