#pragma once
// Bringing section loops to a common segment structure for skinning, without
// moving their shapes: segment j of every loop must cover the same stretch
// of its loop. Positions along a loop are vertex fractions: the arc length up
// to the vertex over the loop's length, 0 at vertex 0, always below 1.
//
// Two ways: split every loop at shared positions (the means of clusters of
// nearby vertex fractions), or, for loops smooth everywhere, replace every
// loop by the same sequence of circular-arc pairs (biarcs) over common
// fraction intervals.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/api/skin/segments.hpp"

namespace vantorel::kernel::api::skin {

struct VertexClusters {
  std::vector<double> means;                      // ascending by first fraction
  std::vector<std::vector<std::size_t>> vertex_cluster;  // per loop, per vertex
};

std::vector<std::vector<double>> loop_vertex_fractions(const std::vector<Loop>& loops);
// Vertices sorted by fraction (ties in loop, then vertex order) join the
// latest cluster while within 1e-4 of its first fraction and while the
// cluster holds no vertex of their loop.
VertexClusters cluster_vertex_fractions(const std::vector<std::vector<double>>& fractions);

bool loops_have_cubics(const std::vector<Loop>& loops);
// Every joint (the last segment to the first included) turns by less than
// about 0.08°.
bool loops_are_smooth(const std::vector<Loop>& loops);

// Every loop split at the cluster means it has no vertex at: all come back
// with one segment per cluster.
base::Result<std::vector<Loop>, std::string> resample_loops_at_clusters(
    const std::vector<Loop>& loops);
// Every loop as the same even number of arcs (lines where an arc flattens),
// piece k of each covering the same fraction interval; nothing when an
// interval cannot be fitted within 1e-6 of the loop length (at least 1e-7)
// before the pieces would exceed eight times the largest segment count.
std::optional<std::vector<Loop>> refit_loops_with_biarcs(const std::vector<Loop>& loops);

// Pieces of the refit, exposed for their own checks.
std::pair<Point3, Vector3> point_and_tangent_at_fraction(const Loop& loop,
                                                         const std::vector<double>& cumulative,
                                                         double t);
std::optional<std::pair<Segment3, Segment3>> fit_biarc_piece(const Loop& loop,
                                                             const std::vector<double>& cumulative,
                                                             double t0, double t1);
// The arc leaving A along the unit tangent T and ending at B (the shorter
// one when B lies ahead); a line when B is on the tangent line.
Segment3 arc_from_point_tangent(const Point3& a, const Vector3& t, const Point3& b);
double distance_to_segment(const Point3& q, const Segment3& segment);

}  // namespace vantorel::kernel::api::skin
