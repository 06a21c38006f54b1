#pragma once
// A bounding-volume hierarchy over one body's triangles, built once and
// then read without locks by any number of threads.
//
// Traversals are depth-first from the root; at an inner node the left child
// takes the node's place on the stack and the right child is pushed on top,
// so the right subtree is examined first.
//
// Every inner node has two adjacent children: the left one at `first`, the
// right one at `first` + 1; `count` is 0 for inner nodes. A leaf covers
// `count` entries of `indices` from `first`. Leaves hold at most four
// triangles unless their centroids coincide on the split axis.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::core::check {

using Triangle = std::array<kernel::core::Point3, 3>;

struct Aabb {
  kernel::core::Point3 min;
  kernel::core::Point3 max;

  // The slab test of a ray from `origin` with per-axis reciprocal
  // directions `inv` against this box, for parameters in [0, t_max]. A
  // NaN slab bound (origin in a box plane along a zero direction) is
  // ignored; the tolerance lets grazing and zero-thickness boxes count.
  bool ray_hit(const kernel::core::Point3& origin, const kernel::core::Vector3& inv, double t_max) const;

  bool operator==(const Aabb&) const = default;
};

// One crossing of a ray with a triangle: the ray parameter and the triangle.
struct RayHit {
  double t = 0.0;
  std::uint32_t triangle = 0;
  bool operator==(const RayHit&) const = default;
};

// A triangle near a point and its distance from it.
struct NearTriangle {
  std::uint32_t triangle = 0;
  double distance = 0.0;
  bool operator==(const NearTriangle&) const = default;
};

// Möller–Trumbore: the ray parameter where the ray crosses the triangle, or
// none for a miss, a parallel ray or a degenerate triangle.
std::optional<double> ray_triangle_hit(const kernel::core::Point3& origin, const kernel::core::Vector3& direction,
                                       const Triangle& triangle);

struct BvhNode {
  Aabb bounds;
  std::uint32_t first = 0;
  std::uint32_t count = 0;

  bool operator==(const BvhNode&) const = default;
};

class Bvh {
 public:
  // Takes the triangles over; triangle i of the tree is triangle i given.
  explicit Bvh(std::vector<Triangle> triangles);

  const std::vector<Triangle>& triangles() const { return triangles_; }
  const std::vector<BvhNode>& nodes() const { return nodes_; }
  const std::vector<std::uint32_t>& indices() const { return indices_; }

  // The nearest crossing with t > t_min; the first found wins an exact tie.
  std::optional<RayHit> ray_nearest(const kernel::core::Point3& origin, const kernel::core::Vector3& direction,
                                    double t_min) const;
  // Every crossing with t > 0, ascending by t in total order, then index.
  std::vector<RayHit> ray_hits(const kernel::core::Point3& origin, const kernel::core::Vector3& direction) const;
  // Distance to the nearest triangle; +inf for an empty tree.
  double nearest_distance(const kernel::core::Point3& p) const;
  // The chord through p along d: the nearest crossing ahead plus the
  // nearest behind (t > 0 on both sides); none when either side has none.
  std::optional<double> two_sided_span(const kernel::core::Point3& p, const kernel::core::Vector3& d) const;
  // Every triangle within `radius` of p (inclusive), in traversal order.
  std::vector<NearTriangle> triangles_within(const kernel::core::Point3& p, double radius) const;

 private:
  void build_node(std::size_t node, std::uint32_t start, std::uint32_t count, const std::vector<Aabb>& boxes,
                  const std::vector<kernel::core::Point3>& centroids);

  std::vector<Triangle> triangles_;
  std::vector<BvhNode> nodes_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace vantorel::core::check
