#pragma once
// The first stage of a boundary body: two or more planar sections, optionally
// steered by guide curves running from the first section to the last,
// prepared into loops that correspond segment for segment, rails that know
// where each guide meets each section, and a parameter and unit normal per
// section. The adapter's boundary operation builds the surface from it and
// evaluates the rails through the chain operations below.
//
// A chain is a list of segments, each starting where the previous ends; its
// parameter s is the arc length from its start, and its breakpoints are 0
// and the running sums of the segment lengths.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/api/skin/profile_loops.hpp"

namespace vantorel::kernel::api::skin {

using Chain = std::vector<Segment3>;

struct GuideRail {
  Chain chain;                 // from the first section to the last
  std::vector<double> params;  // where it meets each section, increasing
  std::size_t vertex = 0;      // the loop vertex it passes, the same in every section
};

struct BoundaryPlan {
  std::vector<std::vector<Loop>> sections;  // with guides one loop per section
  std::vector<double> params;
  std::vector<Vector3> normals;
  std::vector<GuideRail> rails;
  double size = 0.0;  // box diagonal of the loops, at least 1e-9
};

base::Result<BoundaryPlan, std::string> boundary_from_sections(
    const std::vector<PlanarProfile>& sections, const std::vector<Chain>& guides);

std::vector<double> chain_breakpoints(const Chain& chain);
// (segment index, local parameter) of s clamped into the chain.
std::pair<std::size_t, double> locate_on_chain(const std::vector<double>& breakpoints, double s);
Point3 chain_point_at(const Chain& chain, const std::vector<double>& breakpoints, double s);
Vector3 chain_tangent_at(const Chain& chain, const std::vector<double>& breakpoints, double s);

// Pieces of the preparation, for their own checks.
std::tuple<std::size_t, double, double> nearest_on_chain(const Chain& chain, const Point3& point);
double loops_size(const std::vector<Loop>& loops);
Chain reverse_chain(const Chain& chain);
// The loop split where the points meet it (snapping within `snap` to
// existing vertices), and the vertex index of each point in the split loop.
std::pair<Loop, std::vector<std::size_t>> insert_guide_vertices(const Loop& loop,
                                                               const std::vector<Point3>& points,
                                                               double snap);

}  // namespace vantorel::kernel::api::skin
