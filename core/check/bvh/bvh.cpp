#include "core/check/bvh/bvh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/total_order.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::Point3;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Ranges of this many triangles or fewer become leaves.
constexpr std::uint32_t kLeafTriangles = 4;

BvhBox empty_box() { return {{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}}; }

// Grows the box by a point; fmin and fmax keep the number when the other
// operand is NaN.
void include(BvhBox& box, const Point3& p) {
  for (std::size_t i = 0; i < 3; ++i) {
    box.min[i] = std::fmin(box.min[i], p[i]);
    box.max[i] = std::fmax(box.max[i], p[i]);
  }
}

void include(BvhBox& box, const BvhBox& other) {
  for (std::size_t i = 0; i < 3; ++i) {
    box.min[i] = std::fmin(box.min[i], other.min[i]);
    box.max[i] = std::fmax(box.max[i], other.max[i]);
  }
}

BvhBox triangle_box(const Triangle& t) {
  BvhBox box{t[0], t[0]};
  include(box, t[1]);
  include(box, t[2]);
  return box;
}

Point3 centroid(const Triangle& t) {
  return {((t[0].x + t[1].x) + t[2].x) / 3, ((t[0].y + t[1].y) + t[2].y) / 3, ((t[0].z + t[1].z) + t[2].z) / 3};
}

}  // namespace

Bvh::Bvh(std::vector<Triangle> triangles) : triangles_(std::move(triangles)) {
  const auto n = static_cast<std::uint32_t>(triangles_.size());
  std::vector<BvhBox> boxes;
  std::vector<Point3> centroids;
  boxes.reserve(n);
  centroids.reserve(n);
  for (const Triangle& t : triangles_) {
    boxes.push_back(triangle_box(t));
    centroids.push_back(centroid(t));
  }
  nodes_.reserve(n / 2 + 1);
  indices_.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) indices_[i] = i;
  if (n == 0) return;
  nodes_.push_back(BvhNode{});
  build_node(0, 0, n, boxes, centroids);
}

void Bvh::build_node(std::size_t node, std::uint32_t start, std::uint32_t count, const std::vector<BvhBox>& boxes,
                     const std::vector<Point3>& centroids) {
  BvhBox bounds = empty_box();
  BvhBox centre_bounds = empty_box();
  for (std::uint32_t k = start; k < start + count; ++k) {
    include(bounds, boxes[indices_[k]]);
    include(centre_bounds, centroids[indices_[k]]);
  }
  nodes_[node].bounds = bounds;

  const double extent[] = {centre_bounds.max.x - centre_bounds.min.x, centre_bounds.max.y - centre_bounds.min.y,
                           centre_bounds.max.z - centre_bounds.min.z};
  std::size_t axis = base::total_order_less(extent[1], extent[0]) ? 0 : 1;
  if (!base::total_order_less(extent[2], extent[axis])) axis = 2;
  // A NaN extent compares false and still splits.
  if (count <= kLeafTriangles || extent[axis] <= 0.0) {
    nodes_[node].first = start;
    nodes_[node].count = count;
    return;
  }

  const std::uint32_t mid = count / 2;
  auto* begin = indices_.data() + start;
  std::nth_element(begin, begin + mid, begin + count, [&](std::uint32_t a, std::uint32_t b) {
    const double ka = centroids[a][axis], kb = centroids[b][axis];
    if (base::total_order_less(ka, kb)) return true;
    if (base::total_order_less(kb, ka)) return false;
    return a < b;
  });
  const auto left = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back(BvhNode{});
  nodes_.push_back(BvhNode{});
  nodes_[node].first = left;
  nodes_[node].count = 0;
  build_node(left, start, mid, boxes, centroids);
  build_node(left + 1, start + mid, count - mid, boxes, centroids);
}

}  // namespace vantorel::core::check
