/*
 * Builds a binary tree of boxes over a fixed triangle list and answers ray and distance queries by
 * walking it. The constructor computes a box and a centroid per triangle, and build_node then
 * splits an index array at the median until the ranges are small, leaving the triangles themselves
 * in place. Each walk keeps its own stack, starting at node 0, drops nodes whose box cannot matter
 * and tests the triangles in the leaves that remain. The queries change no member of the tree.
 */
#include "core/check/bvh/bvh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/total_order.hpp"
#include "core/check/bvh/point_triangle.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::Point3;
using kernel::core::Vector3;
using kernel::core::cross;
using kernel::core::dot;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Ranges of this many triangles or fewer become leaves.
constexpr std::uint32_t kLeafTriangles = 4;

// Inverted on purpose: the first point included replaces both ends. Including 3 gives min(inf, 3)
// = 3 and max(-inf, 3) = 3.
Aabb empty_box() { return {{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}}; }

// Grows the box by a point; fmin and fmax keep the number when the other
// operand is NaN.
void include(Aabb& box, const Point3& p) {
  for (std::size_t i = 0; i < 3; ++i) {
    box.min[i] = std::fmin(box.min[i], p[i]);
    box.max[i] = std::fmax(box.max[i], p[i]);
  }
}

void include(Aabb& box, const Aabb& other) {
  for (std::size_t i = 0; i < 3; ++i) {
    box.min[i] = std::fmin(box.min[i], other.min[i]);
    box.max[i] = std::fmax(box.max[i], other.max[i]);
  }
}

// A NaN coordinate in the first corner gives way as soon as another corner has a number on that
// axis.
Aabb triangle_box(const Triangle& t) {
  Aabb box{t[0], t[0]};
  include(box, t[1]);
  include(box, t[2]);
  return box;
}

// Used only to choose the split axis and to order triangles along it. Regrouping the sums can
// change the last bits and with them the tree.
Point3 centroid(const Triangle& t) {
  return {((t[0].x + t[1].x) + t[2].x) / 3, ((t[0].y + t[1].y) + t[2].y) / 3, ((t[0].z + t[1].z) + t[2].z) / 3};
}

// Squared distance from p to the box, 0 inside.
double box_distance2(const Aabb& box, const Point3& p) {
  double sum = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    // At most one of the two differences is positive. For the range [0, 1] and p = 3 they are -3
    // and 2, so the axis adds 4. A NaN coordinate of p adds 0, so it never prunes a node.
    const double d = std::fmax(std::fmax(box.min[i] - p[i], 0.0), p[i] - box.max[i]);
    sum += d * d;
  }
  return sum;
}

// Slab tolerance: a relative one on the exit parameter and a small absolute
// one, so boxes met exactly at an edge or of zero thickness count as hit.
constexpr double kSlabRelative = 1.000000000001;
// At an exit parameter of 0 the relative part adds nothing, and this is the only slack left.
constexpr double kSlabAbsolute = 1e-12;
// Determinant floor of the triangle test, relative to the squared edge lengths.
constexpr double kParallelRelative = 1e-14;
// Barycentric slack, so a ray through a shared edge meets both triangles.
constexpr double kBaryLow = -1e-9;
// Because of this slack, a ray through a shared edge can give two hits at nearly the same t.
constexpr double kBaryHigh = 1.000000001;

}  // namespace

bool Aabb::ray_hit(const Point3& o, const Vector3& inv, double t_max) const {
  // Each slab's interval; a 0 × ∞ product (the origin on a slab plane of a
  // parallel ray) is NaN, and such a slab restricts nothing.
  const auto misses = [](double t_in, double t_out) { return t_in > t_out * kSlabRelative + kSlabAbsolute; };
  double t_in = 0.0;
  double t_out = t_max;
  for (std::size_t i = 0; i < 3; ++i) {
    const double t1 = (min[i] - o[i]) * inv[i];
    const double t2 = (max[i] - o[i]) * inv[i];
    // With zero direction the other cases settle themselves: an origin strictly between the planes
    // gives (-inf, +inf), which restricts nothing, and one outside gives two equal infinities,
    // which end in a miss.
    if (std::isnan(t1) || std::isnan(t2)) continue;
    const double near = t1 < t2 ? t1 : t2;
    const double far = t1 < t2 ? t2 : t1;
    if (near > t_in) t_in = near;
    if (far < t_out) t_out = far;
    if (misses(t_in, t_out)) return false;
  }
  return true;
}

std::optional<double> ray_triangle_hit(const Point3& o, const Vector3& d, const Triangle& tri) {
  const Vector3 e1 = tri[1] - tri[0];
  const Vector3 e2 = tri[2] - tri[0];
  const Vector3 p = cross(d, e2);
  const double det = dot(e1, p);
  // Two legs of 10 give a floor of 100 * 1e-14 = 1e-12. The comparison includes equality so that a
  // triangle shrunk to a point, where both sides are 0, is rejected before the divisions.
  if (std::fmax(dot(e1, e1), dot(e2, e2)) * kParallelRelative >= std::abs(det)) return std::nullopt;
  const Vector3 s = o - tri[0];
  const double u = dot(s, p) / det;
  // Written as a negation so that a NaN u is rejected too. Dividing by the signed determinant lets
  // triangles be hit from either side.
  if (!(u >= kBaryLow && u <= kBaryHigh)) return std::nullopt;
  const Vector3 q = cross(s, e1);
  const double w = dot(d, q) / det;
  if (w < kBaryLow || u + w > kBaryHigh) return std::nullopt;
  // May be negative for a crossing behind the origin; the callers filter by t.
  return dot(e2, q) / det;
}

// The boxes and centroids are indexed by triangle number and live only during the build. Only
// indices_ is reordered, which keeps the triangle numbers in the results equal to the caller's.
// Counts are 32 bits wide, so the list must fit that range.
Bvh::Bvh(std::vector<Triangle> triangles) : triangles_(std::move(triangles)) {
  const auto n = static_cast<std::uint32_t>(triangles_.size());
  std::vector<Aabb> boxes;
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
  // An empty list leaves nodes_ empty, which each walk checks before it reads node 0.
  if (n == 0) return;
  nodes_.push_back(BvhNode{});
  build_node(0, 0, n, boxes, centroids);
}

// Fills a node that already exists from the range of indices_ given by start and count. The node
// is passed by number because adding children may move the node array and leave a reference
// dangling.
void Bvh::build_node(std::size_t node, std::uint32_t start, std::uint32_t count, const std::vector<Aabb>& boxes,
                     const std::vector<Point3>& centroids) {
  Aabb bounds = empty_box();
  Aabb centre_bounds = empty_box();
  for (std::uint32_t k = start; k < start + count; ++k) {
    include(bounds, boxes[indices_[k]]);
    include(centre_bounds, centroids[indices_[k]]);
  }
  nodes_[node].bounds = bounds;

  const double extent[] = {centre_bounds.max.x - centre_bounds.min.x, centre_bounds.max.y - centre_bounds.min.y,
                           centre_bounds.max.z - centre_bounds.min.z};
  // Picks the widest spread of centroids, with ties going to the later axis: extents (2, 2, 1)
  // choose y and (2, 2, 2) choose z.
  std::size_t axis = base::total_order_less(extent[1], extent[0]) ? 0 : 1;
  if (!base::total_order_less(extent[2], extent[axis])) axis = 2;
  // A NaN extent compares false and still splits.
  if (count <= kLeafTriangles || extent[axis] <= 0.0) {
    // With no spread on the widest axis a split would separate nothing, so ten identical triangles
    // end up in one leaf of ten.
    nodes_[node].first = start;
    nodes_[node].count = count;
    return;
  }

  // Five triangles split into 2 and 3. A range that gets here has at least five, so neither half
  // is empty and the recursion ends.
  const std::uint32_t mid = count / 2;
  auto* begin = indices_.data() + start;
  // Only partitions around the median; the order within each half is left open. Falling back to
  // the triangle number makes all keys distinct, so which triangles go to which half is fixed even
  // when centroids coincide.
  std::nth_element(begin, begin + mid, begin + count, [&](std::uint32_t a, std::uint32_t b) {
    const double ka = centroids[a][axis], kb = centroids[b][axis];
    if (base::total_order_less(ka, kb)) return true;
    if (base::total_order_less(kb, ka)) return false;
    return a < b;
  });
  // Both children are added before either is built. Building the left one first would put its
  // descendants where the right child must be.
  const auto left = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back(BvhNode{});
  nodes_.push_back(BvhNode{});
  nodes_[node].first = left;
  nodes_[node].count = 0;
  build_node(left, start, mid, boxes, centroids);
  build_node(left + 1, start + mid, count - mid, boxes, centroids);
}

}  // namespace vantorel::core::check

namespace vantorel::core::check {
namespace {

Vector3 reciprocal(const Vector3& d) { return {1.0 / d.x, 1.0 / d.y, 1.0 / d.z}; }

}  // namespace

// The parameter counts in lengths of the direction: with direction (0, 0, 2), a triangle 4 units
// ahead is hit at t = 2.
std::optional<RayHit> Bvh::ray_nearest(const Point3& origin, const Vector3& direction, double t_min) const {
  if (nodes_.empty()) return std::nullopt;
  const Vector3 inv = reciprocal(direction);
  std::optional<RayHit> best;
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const BvhNode& node = nodes_.at(stack.back());
    // Read again for each node, so a subtree stacked earlier is tested against the best hit known
    // when its turn comes.
    const double t_max = best ? best->t : kInf;
    if (!node.bounds.ray_hit(origin, inv, t_max)) {
      stack.pop_back();
      continue;
    }
    if (node.count > 0) {
      stack.pop_back();
      for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
        const std::uint32_t tri = indices_.at(k);
        const auto t = ray_triangle_hit(origin, direction, triangles_.at(tri));
        // Both comparisons are strict: a crossing exactly at t_min is skipped, and a later one
        // with equal t does not replace the first. A NaN t fails as well.
        if (t && *t > t_min && *t < (best ? best->t : kInf)) best = RayHit{*t, tri};
      }
      continue;
    }
    // The root's stack {0} becomes {1, 2}, and node 2 is taken next.
    stack.back() = node.first;
    stack.push_back(node.first + 1);
  }
  return best;
}

std::vector<RayHit> Bvh::ray_hits(const Point3& origin, const Vector3& direction) const {
  std::vector<RayHit> hits;
  if (nodes_.empty()) return hits;
  const Vector3 inv = reciprocal(direction);
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const BvhNode& node = nodes_.at(stack.back());
    // Every crossing is wanted, so no hit found so far may shorten the ray.
    if (!node.bounds.ray_hit(origin, inv, kInf)) {
      stack.pop_back();
      continue;
    }
    if (node.count > 0) {
      stack.pop_back();
      for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
        const std::uint32_t tri = indices_.at(k);
        const auto t = ray_triangle_hit(origin, direction, triangles_.at(tri));
        if (t && *t > 0) hits.push_back(RayHit{*t, tri});
      }
      continue;
    }
    stack.back() = node.first;
    stack.push_back(node.first + 1);
  }
  // Sorting with the triangle number as the second key makes the result independent of the order
  // in which leaves were visited.
  std::sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) {
    if (base::total_order_less(a.t, b.t)) return true;
    if (base::total_order_less(b.t, a.t)) return false;
    return a.triangle < b.triangle;
  });
  return hits;
}

std::optional<double> Bvh::two_sided_span(const Point3& p, const Vector3& d) const {
  if (nodes_.empty()) return std::nullopt;
  const auto ahead = ray_nearest(p, d, 0.0);
  if (!ahead) return std::nullopt;
  const auto behind = ray_nearest(p, -d, 0.0);
  if (!behind) return std::nullopt;
  // Both parameters are positive, as the second ray runs along -d. With a unit d, 3 ahead and 7
  // behind give 10; for other lengths the sum is in multiples of d.
  return ahead->t + behind->t;
}

double Bvh::nearest_distance(const Point3& p) const {
  double best = kInf;
  if (nodes_.empty()) return best;
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const std::uint32_t index = stack.back();
    const BvhNode& node = nodes_.at(index);
    // Compares squares, which saves a root per node. Equality prunes too, since a box exactly as
    // far as the best cannot improve it: at best = 2, a box with squared distance 4 is dropped.
    if (box_distance2(node.bounds, p) >= best * best) {
      stack.pop_back();
      continue;
    }
    if (node.count > 0) {
      stack.pop_back();
      for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
        const Triangle& t = triangles_.at(indices_.at(k));
        // A NaN distance leaves the best value as it was.
        best = std::fmin(best, kernel::core::distance(p, point_triangle_query(p, t[0], t[1], t[2])));
      }
      continue;
    }
    stack.back() = node.first;
    stack.push_back(node.first + 1);
  }
  return best;
}

std::vector<NearTriangle> Bvh::triangles_within(const Point3& p, double radius) const {
  std::vector<NearTriangle> found;
  if (nodes_.empty()) return found;
  std::vector<std::uint32_t> stack{0};
  while (!stack.empty()) {
    const BvhNode& node = nodes_.at(stack.back());
    // Strict, unlike the test in nearest_distance: a box at exactly the radius may hold a triangle
    // at that distance, which counts as within.
    if (box_distance2(node.bounds, p) > radius * radius) {
      stack.pop_back();
      continue;
    }
    if (node.count > 0) {
      stack.pop_back();
      for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
        const std::uint32_t tri = indices_.at(k);
        const Triangle& t = triangles_.at(tri);
        const double d = kernel::core::distance(p, point_triangle_query(p, t[0], t[1], t[2]));
        // Decides on the triangle itself, since a box in range can hold triangles that are not. A
        // negative radius passes no triangle, although its square may let boxes through.
        if (d <= radius) found.push_back(NearTriangle{tri, d});
      }
      continue;
    }
    stack.back() = node.first;
    stack.push_back(node.first + 1);
  }
  return found;
}

}  // namespace vantorel::core::check
