#pragma once
// The sampling, area and ordering steps that prepare a shell for blending:
// which neighbouring faces continue one another smoothly, which boundary
// wire of a merged face is its outline, and the order in which merged
// groups take their places in the face list.
//
// Every step is a pure function of its input (shared curves and surfaces are
// copied out under their locks) and never fails with an error: a wire that
// cannot be measured gives none, a geometric doubt in the tangency test
// counts as "not tangent".
#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/topology/geometry_reversal.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// One edge probed for tangency: a private copy of its curve in the curve's
// own direction, its parameter range, and the two surfaces compared (both
// copied as their faces present them, so their normals are the faces'
// outward normals). The point must lie on surface_a; surface_b is only asked
// for its normal at its nearest point.
struct EdgeSampleContext {
  geometry::Curve curve;
  double t0 = 0.0;
  double t1 = 0.0;
  const geometry::Surface& surface_a;
  const geometry::Surface& surface_b;
  double tolerance = 0.0;
};

// Sample i (0..4) of the edge lies within 10·tolerance of surface_a and the
// two unit normals at the nearest points agree (dot product above
// 0.999999999). Opposite normals, a failed search and NaN all give false.
bool edge_sample_is_tangent(const EdgeSampleContext& context, int i);

// The two surfaces and the tolerance of a tangency scan.
struct TangencyTest {
  const geometry::Surface& surface_a;
  const geometry::Surface& surface_b;
  double tolerance = 0.0;
};

// True when some edge of the run fails one of its five tangency samples.
// `forward`: the run as stored; otherwise last edge first, each edge with
// its orientation toggled. An empty run gives false.
bool wire_has_non_tangent_edge(const TangencyTest& test, const topology::Wire& run,
                               bool forward);

// Eight points per edge, at t0 + i·(t1 − t0)/8, i = 0..7, along each edge as
// it runs (front to back vertex); an edge's end point is the next edge's
// first sample and is not produced. Only one curve copy is alive at a time.
template <class Edges, class Fn>
void for_each_edge_sample_point(const Edges& edges, Fn&& fn) {
  for (const topology::Edge& edge : edges) {
    const geometry::Curve curve = edge.orientation() ? edge.curve() : topology::inverted(edge.curve());
    const auto [t0, t1] = curve.parameter_range();
    for (int i = 0; i < 8; ++i) fn(curve.evaluate(t0 + i * (t1 - t0) * 0.125));
  }
}
std::vector<core::Point3> edge_sample_points(const topology::Wire& edges);
std::vector<core::Point3> edge_sample_points(std::span<const topology::Edge> edges);

// Which parameter directions of the surface are angles that wrap around.
std::pair<bool, bool> periodic_directions(const geometry::Surface& surface);

// The wire's signed area in the surface's (u, v) plane (counter-clockwise
// positive), angles unwrapped from sample to sample; none when a sample can
// be placed on the surface by neither search, the wire has no edge, or it
// does not close within π/2 in an angular direction (it winds around).
std::optional<double> wire_parameter_area(const geometry::Surface& surface,
                                          const topology::Wire& wire);

// Whether an entry other than k has the same sign as entry k (−0 counts as
// negative, NaN never matches). k outside the list is an internal fault.
bool other_area_has_same_sign(std::span<const double> areas, std::size_t k);

// Face indices in ascending order; the first member is the smallest.
struct FaceGroup {
  std::vector<std::size_t> members;
};

// The groups of a union–find, keyed by root, in the map's (meaningless)
// order; sort_groups_by_first_member then gives the order every caller uses.
std::vector<FaceGroup> groups_from_map(std::unordered_map<std::size_t, FaceGroup>&& groups);

// Stable ascending sort by first member; a group without members is an
// internal fault.
void sort_groups_by_first_member(std::vector<FaceGroup>& groups);

}  // namespace vantorel::kernel::adapter
