#pragma once
// Whether the boundary of one face runs into itself: two pieces of its
// wires that touch or cross away from a shared vertex (looked for in model
// space, then, when that finds nothing, in the surface's parameter plane),
// or two edges between the same two vertices that stay within tolerance of
// each other all along (a sliver). The validity check runs it on every face
// of a closed solid with positive volume.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Appends at most two findings about face `face_index` to `wire_issues`: a
// crossing found in model space alone, or a sliver and then a crossing found
// in the parameter plane (either may be missing). Pieces closer than
// `contact_tolerance` touch; inside `vertex_radius` of a shared vertex they
// may meet freely, and an edge no longer than it collapses to a point. A
// face that cannot be examined (an edge with an open range or non-finite
// samples, a stop inside the geometry) yields nothing more. Matches
// FaceWireCheck.
void check_face_wires(std::uint64_t face_index, const topology::Face& face,
                      double contact_tolerance, double vertex_radius,
                      std::vector<WireIssue>& wire_issues);

struct AxisBox {
  core::Point3 min;
  core::Point3 max;
};

// The pairs (i, j), i < j, of boxes that overlap once each is grown by `pad`
// on its maximum side, found by a sweep along x over the boxes sorted by
// their minimum x (stable, total order). A comparison with NaN rejects.
std::vector<std::pair<std::size_t, std::size_t>> box_overlap_pairs(std::span<const AxisBox> boxes,
                                                                    double pad);

// A piece of an edge's image in the parameter plane, with the model-space
// samples at its ends.
struct UvSegment {
  core::Point2 a, b;
  core::Point3 a_point, b_point;
  std::size_t wire = 0;
  std::size_t edge = 0;
  std::size_t sample = 0;  // index of the first end among the edge's samples
};

// Boxes of the segments, (u, v) as (x, y) and z = 0.
std::vector<AxisBox> uv_segment_boxes(std::span<const UvSegment> segments);

struct UvCrossing {
  bool crosses = false;
  double t = 0.0;  // along a0–a1
};

// A proper crossing of a0–a1 and b0–b1, more than 1e-9 of each length away
// from every end; touching, overlapping along a line or meeting at ends is
// none.
UvCrossing uv_segments_cross(const core::Point2& a0, const core::Point2& a1, const core::Point2& b0,
                             const core::Point2& b1);

}  // namespace vantorel::kernel::adapter
