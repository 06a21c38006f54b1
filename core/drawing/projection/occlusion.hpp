#pragma once
// Which points of a view the model hides, and which of several coincident
// projected lines is drawn.
//
// An occluder is one projected triangle A, B, C of the model with
// det = (B−A).u·(C−A).v − (B−A).v·(C−A).u ≠ 0 (twice its signed area). For a
// view point P with d = P − A, the weights are wb = wb_u·d.u + wb_v·d.v,
// wc = wc_u·d.u + wc_v·d.v and wa = 1 − wb − wc, computed in that order; the
// coefficients are precomputed so that the test never divides. The
// hierarchy is a binary tree of boxes over a permutation `order` of the
// triangles: node 0 is the root, children have larger indices than their
// parent, a leaf (count ≥ 1) covers 1…4 consecutive positions of `order`, an
// inner node has count 0. Boxes are closed, and a coordinate that is not a
// number never excludes a point, never extends a box.
#include <compare>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/drawing/projection/records.hpp"

namespace vantorel::core::drawing::projection {

struct OccluderTriangle {
  double wb_u = 0.0, wb_v = 0.0;
  double wc_u = 0.0, wc_v = 0.0;
  // Only A is kept of the corners: the weights need no other, and a view
  // may hold hundreds of thousands of occluders.
  Point2 a;
  Point2 min, max;
  double depth_a = 0.0, depth_b = 0.0, depth_c = 0.0;
  // The depth behind the triangle within which a point still lies on the
  // face it stands for; the test's own tolerance where that is larger.
  double facet_slack = 0.0;
};

// The box of the view triangle (a, b, c), as its occluder holds it.
struct ViewBox {
  Point2 min, max;
};
ViewBox occluder_box(Point2 a, Point2 b, Point2 c);

// The occluder of the view triangle (a, b, c) with those depths; callers
// never pass one whose det is 0.
OccluderTriangle make_occluder(Point2 a, Point2 b, Point2 c, double depth_a, double depth_b,
                               double depth_c);

// An allocator whose value-less construction leaves the item unwritten:
// a list sized by resize is then filled on the pool, each item written
// once by the job that makes it, where sizing a list of hundreds of
// thousands of occluders wrote every one of them on one thread first. For
// items that any bit pattern may stand in for until they are written.
template <class T>
struct UnwrittenAllocator {
  using value_type = T;
  UnwrittenAllocator() = default;
  template <class U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  friend bool operator==(const UnwrittenAllocator&, const UnwrittenAllocator<U>&) noexcept {
    return true;
  }
};

using OccluderList = std::vector<OccluderTriangle, UnwrittenAllocator<OccluderTriangle>>;

struct OccluderBvhNode {
  Point2 min, max;
  std::size_t start = 0;
  std::size_t count = 0;  // 0: inner node
  std::size_t left = 0;
  std::size_t right = 0;
  // No triangle below hides a point whose depth less the test's tolerance
  // is at most this (−∞ where a depth is not finite): the walk leaves the
  // node out, since the triangles there lie behind the point.
  double nearest = -kInf;
};

struct OccluderBvh {
  OccluderList triangles;
  std::vector<std::size_t, UnwrittenAllocator<std::size_t>> order;
  std::vector<OccluderBvhNode, UnwrittenAllocator<OccluderBvhNode>> nodes;
};

// The hierarchy over all the triangles (no nodes when there are none),
// which it holds in the order of its leaves (its `order` then counts up).
OccluderBvh make_occluder_bvh(OccluderList triangles);

// Where a view's hidden test will be asked. Every asked point is an edge's
// probe or lies between two consecutive probes (where its visibility
// changes), so it falls in the view box of that pair's segment, grown by a
// margin for rounding; `boxes` holds those boxes, a few consecutive segments
// of one edge to a box (an edge lying within that margin of an earlier one
// adds none: the earlier one's boxes grow to hold it). They are listed by
// the cells of a grid over their extent (at most kAskedCellsPerSide cells a side): cell (i, j) at
// i·nv + j lists the boxes that meet it in `listed`, from first[cell] to
// first[cell + 1]. An occluder whose box meets none of the boxes holds no
// asked point: the hidden test skips every triangle whose box does not hold
// the point, so leaving such occluders out changes no answer, and a view
// keeps only the triangles near its edges.
struct AskedCells {
  struct Box {
    Point2 min, max;
  };
  bool everywhere = false;  // a probe off the finite numbers: keep every occluder
  Point2 min{kInf, kInf};
  Point2 max{-kInf, -kInf};
  double cell = 1.0;
  std::size_t nu = 0, nv = 0;
  std::vector<Box> boxes;
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> listed;

  // Whether a box may hold an asked point: it meets one of the boxes, spans
  // too many cells to look (kAskedCellsLooked), or is not finite (such a
  // box excludes no point).
  bool may_ask_within(const Point2& box_min, const Point2& box_max) const;
};

// The asked boxes of the probes of `edges` seen with the view axes x, y.
AskedCells asked_cells(std::span<const ProbedEdge> edges, const Vector3& x_axis, const Vector3& y_axis);

// A short-lived view of the inputs of the occlusion test. `section` holds
// closed loops of view points (the last point connects to the first).
struct OcclusionTest {
  const OccluderBvh* bvh = nullptr;
  double tol = 0.0;
  const std::vector<ViewLoop>* section = nullptr;
  std::optional<double> section_depth;

  // Hidden when some triangle lies more than tol (or its facet slack, where
  // larger) in front of the point, or when the point is more than tol behind
  // the cut and inside the loops.
  bool is_hidden(double u, double v, double depth) const;
};

// Whether (u, v) lies inside the loops by the even-odd rule (all loops
// together, so a nested loop cuts a hole).
bool inside_loops(const std::vector<ViewLoop>& loops, double u, double v);

// The order in which pieces claim their place: visible first, then sharp,
// silhouette (with the seen pieces of a bore's end ring), tangent, then nearer
// edges (mean depth by totalOrder).
std::weak_ordering edge_piece_order(const EdgePiece& a, const EdgePiece& b,
                                    std::span<const ProbedEdge> edges);

}  // namespace vantorel::core::drawing::projection
