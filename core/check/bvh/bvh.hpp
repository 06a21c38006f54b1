#pragma once
// A bounding-volume hierarchy over one body's triangles, built once and
// then read without locks by any number of threads.
//
// Every inner node has two adjacent children: the left one at `first`, the
// right one at `first` + 1; `count` is 0 for inner nodes. A leaf covers
// `count` entries of `indices` from `first`. Leaves hold at most four
// triangles unless their centroids coincide on the split axis.
#include <array>
#include <cstdint>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::core::check {

using Triangle = std::array<kernel::core::Point3, 3>;

struct BvhBox {
  kernel::core::Point3 min;
  kernel::core::Point3 max;

  bool operator==(const BvhBox&) const = default;
};

struct BvhNode {
  BvhBox bounds;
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

 private:
  void build_node(std::size_t node, std::uint32_t start, std::uint32_t count, const std::vector<BvhBox>& boxes,
                  const std::vector<kernel::core::Point3>& centroids);

  std::vector<Triangle> triangles_;
  std::vector<BvhNode> nodes_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace vantorel::core::check
