/*
 * Finds the closest pairs of points between two sets of points, segments and triangles. Each set
 * is first put into a tree of bounding boxes; the search then walks both trees together and skips
 * node pairs whose boxes lie farther apart than the best distance so far plus a band. Pairs that
 * survive down to the leaves are measured exactly by a routine chosen by their two kinds. The
 * result holds one candidate per pair of groups, nearest first, with the point on the first set
 * always first.
 */
#include "core/check/measure/distance_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/total_order.hpp"
#include "core/check/bvh/point_triangle.hpp"
#include "core/check/measure/limits.hpp"

namespace vantorel::core::check {
namespace {

using kernel::core::cross;
using kernel::core::dot;
using kernel::core::magnitude;
using kernel::core::Vector3;
using Kind = DistancePrimitive::Kind;

constexpr double kInf = std::numeric_limits<double>::infinity();

int point_count(Kind k) { return k == Kind::kPoint ? 1 : k == Kind::kSegment ? 2 : 3; }

// Inverted bounds, so the first finite coordinate grown into the box replaces both ends.
PrimitiveBox empty_box() { return {{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}}; }

// Union that ignores NaN coordinates (fmin/fmax keep the other operand).
void grow(PrimitiveBox& box, const PrimitiveBox& other) {
  for (std::size_t i = 0; i < 3; ++i) {
    box.min[i] = std::fmin(box.min[i], other.min[i]);
    box.max[i] = std::fmax(box.max[i], other.max[i]);
  }
}

// A coordinate that is NaN in all points leaves its axis inverted, at +infinity and -infinity.
PrimitiveBox box_of(const DistancePrimitive& p) {
  PrimitiveBox box = empty_box();
  for (int i = 0; i < point_count(p.kind); ++i) grow(box, {p.points[static_cast<std::size_t>(i)], p.points[static_cast<std::size_t>(i)]});
  return box;
}

class Builder {
 public:
  explicit Builder(PrimitiveBvh& bvh) : bvh_(bvh) {}

  // Adds the node for order[start, start + n) and then, above the leaf size, its two halves.
  // Parents come before their children, which puts the root at index 0, where the search starts.
  // Each call reorders its own range alone, so the ranges of finished nodes stay valid.
  void build(std::uint32_t start, std::uint32_t n) {
    const auto index = static_cast<std::uint32_t>(bvh_.nodes.size());
    PrimitiveBvhNode node;
    node.box = empty_box();
    for (std::uint32_t k = start; k < start + n; ++k) grow(node.box, bvh_.boxes[bvh_.order[k]]);
    node.start = start;
    node.count = n;
    bvh_.nodes.push_back(node);
    if (n <= kLeafPrimitives) return;

    const PrimitiveBox& box = bvh_.nodes[index].box;
    // The extents are copied out before the recursion, because the box reference points into the
    // node vector and a push_back there may move it.
    const double extent[] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    std::size_t axis = base::total_order_less(extent[1], extent[0]) ? 0 : 1;
    // Splits along the longest axis, with ties going to the later one: equal extents in x, y and z
    // choose z.
    if (!base::total_order_less(extent[2], extent[axis])) axis = 2;
    sort_range(start, n, axis);

    // Halves by count, not by position, so the depth stays logarithmic even when many primitives
    // share a centre: 9 become 4 and 5.
    const std::uint32_t half = n / 2;
    const auto first = static_cast<std::uint32_t>(bvh_.nodes.size());
    build(start, half);
    const auto second = static_cast<std::uint32_t>(bvh_.nodes.size());
    build(start + half, n - half);
    // Looked up again by index, since building the children may have reallocated the nodes.
    PrimitiveBvhNode& done = bvh_.nodes[index];
    done.leaf = false;
    done.first_child = first;
    done.second_child = second;
  }

 private:
  double key(std::uint32_t primitive, std::size_t axis) const {
    const PrimitiveBox& b = bvh_.boxes[primitive];
    // Twice the box centre, which sorts the same as the centre. An axis left inverted gives
    // infinity minus infinity, which is NaN; the total order can still place it, while a plain <
    // would break the ordering std::sort requires.
    return b.min[axis] + b.max[axis];
  }

  void sort_range(std::uint32_t start, std::uint32_t n, std::size_t axis) {
    auto* begin = bvh_.order.data() + start;
    auto* end = begin + n;
    auto less = [&](std::uint32_t x, std::uint32_t y) { return base::total_order_less(key(x, axis), key(y, axis)); };
    if (n <= kInsertionSortLimit) {
      for (auto* i = begin + 1; i < end; ++i) {
        for (auto* j = i; j > begin && less(*j, *(j - 1)); --j) std::swap(*j, *(j - 1));
      }
    } else {
      std::sort(begin, end, less);
    }
  }

  PrimitiveBvh& bvh_;
};

// Length of the gap between two boxes (0 when they overlap); NaN gaps count
// as none.
double box_gap_squared(const PrimitiveBox& a, const PrimitiveBox& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    // At most one difference is positive for boxes that lie apart: [0, 1] and [3, 5] give 2 and
    // -5, so the gap is 2. Overlap makes both zero or negative, and the outer fmax turns that into
    // 0.
    const double gap = std::fmax(std::fmax(b.min[i] - a.max[i], a.min[i] - b.max[i]), 0.0);
    sum += gap * gap;
  }
  // Left squared to save a root; the search squares its reach before comparing.
  return sum;
}

Point3 project_on_segment(const Point3& p, const Point3& a, const Point3& b) {
  const Vector3 u = b - a;
  const double uu = dot(u, u);
  // A segment of zero length has no direction to project on, and dividing by uu would give NaN.
  if (uu <= 0) return a;
  // The clamp keeps the foot on the segment. For a segment from 0 to 4 on x and a point at x = 6,
  // the parameter is 24 / 16 = 1.5, cut to 1, which is the end b.
  return a + u * std::clamp(dot(p - a, u) / uu, 0.0, 1.0);
}

double distance(const std::pair<Point3, Point3>& pq) { return magnitude(pq.second - pq.first); }

// Tests the three edges of each triangle against the other triangle. That is enough: triangles
// that cross have an edge of one passing through the other, and for separate ones a closest pair
// lies on an edge of at least one.
std::pair<Point3, Point3> triangle_triangle_points(const std::array<Point3, 3>& t, const std::array<Point3, 3>& u) {
  std::pair<Point3, Point3> best;
  double best_d = kInf;
  bool have = false;
  auto offer = [&](std::pair<Point3, Point3> pq) {
    const double d = distance(pq);
    // The first offer is taken whatever its distance, and later ones must be strictly nearer, so a
    // tie keeps the earlier pair.
    if (!have || d < best_d) {
      best = pq;
      best_d = d;
      have = true;
    }
  };
  for (std::size_t i = 0; i < 3; ++i) offer(segment_triangle_points(t[i], t[(i + 1) % 3], u[0], u[1], u[2]));
  for (std::size_t i = 0; i < 3; ++i) {
    const auto pq = segment_triangle_points(u[i], u[(i + 1) % 3], t[0], t[1], t[2]);
    // The query ran with the roles exchanged, so its points are swapped back to keep the point on
    // t first.
    offer({pq.second, pq.first});
  }
  return best;
}

}  // namespace

std::pair<Point3, Point3> segment_segment_points(const Point3& p1, const Point3& q1, const Point3& p2,
                                                 const Point3& q2) {
  const Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
  double s = 0.0, t = 0.0;
  // Both segments are shorter than can be divided by, so each is treated as its start point.
  if (a <= kDegenerateSquared && e <= kDegenerateSquared) return {p1, p2};
  if (a <= kDegenerateSquared) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = dot(d1, r);
    if (e <= kDegenerateSquared) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = dot(d1, d2);
      const double denom = a * e - b * b;
      // denom is a * e times the squared sine of the angle between the segments, so the parallel
      // test is relative and does not depend on their lengths. For near-parallel segments s starts
      // at 0, and the steps below find the matching t.
      s = denom > kParallelFraction * a * e ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      // When t leaves [0, 1] it is fixed at that end and s is solved again for it. From
      // (0,0,0)-(2,0,0) to (1,1,0)-(1,3,0), s is 0.5 and t is -0.5; t becomes 0 and s is 2 / 4 =
      // 0.5, giving (1,0,0) and (1,1,0).
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  return {p1 + d1 * s, p2 + d2 * t};
}

std::pair<Point3, Point3> segment_triangle_points(const Point3& p0, const Point3& p1, const Point3& a,
                                                  const Point3& b, const Point3& c) {
  const Vector3 n = cross(b - a, c - a);
  const double nn = dot(n, n);
  // A triangle without area has no plane to cross, so it goes straight to the edge and end-point
  // queries.
  if (nn > 0) {
    const double d0 = dot(n, p0 - a), d1 = dot(n, p1 - a);
    // Needs the ends on opposite sides of the plane or touching it. Equal values mean the segment
    // is parallel to the plane, and would divide by zero below; 3 and -1 put the crossing at 3 / 4
    // of the way.
    if (d0 != d1 && !(d0 * d1 > 0)) {
      const Point3 x = p0 + (p1 - p0) * (d0 / (d0 - d1));
      const Point3* corners[] = {&a, &b, &c};
      bool inside = true;
      for (std::size_t i = 0; i < 3 && inside; ++i) {
        const Point3& s = *corners[i];
        const Point3& e = *corners[(i + 1) % 3];
        // Divided by nn this product is a barycentric coordinate, so the slack is relative to the
        // triangle's size and lets crossings on an edge count as inside.
        inside = dot(n, cross(e - s, x - s)) >= -kInsideTriangleSlack * nn;
      }
      if (inside) return {x, x};
    }
  }
  // Without a crossing, the nearest pair lies either on a triangle edge or at an end of the
  // segment, and these five queries cover both.
  std::pair<Point3, Point3> best = segment_segment_points(p0, p1, a, b);
  double best_d = distance(best);
  // An unusable first distance becomes infinity so that a finite offer can still replace it; a NaN
  // offer fails the comparison and is ignored.
  if (!std::isfinite(best_d)) best_d = kInf;
  auto offer = [&](std::pair<Point3, Point3> pq) {
    const double d = distance(pq);
    if (d < best_d) {
      best = pq;
      best_d = d;
    }
  };
  offer(segment_segment_points(p0, p1, b, c));
  offer(segment_segment_points(p0, p1, c, a));
  offer({p0, point_triangle_query(p0, a, b, c)});
  offer({p1, point_triangle_query(p1, a, b, c)});
  return best;
}

// The pair comes back as (point on first, point on second) for each combination. Routines that
// exist in one argument order are called with the arguments exchanged and their result turned
// round.
std::pair<Point3, Point3> closest_points(const DistancePrimitive& first, const DistancePrimitive& second) {
  const auto& f = first.points;
  const auto& s = second.points;
  switch (first.kind) {
    case Kind::kPoint:
      switch (second.kind) {
        case Kind::kPoint: return {f[0], s[0]};
        case Kind::kSegment: return {f[0], project_on_segment(f[0], s[0], s[1])};
        case Kind::kTriangle: return {f[0], point_triangle_query(f[0], s[0], s[1], s[2])};
      }
      break;
    case Kind::kSegment:
      switch (second.kind) {
        case Kind::kPoint: return {project_on_segment(s[0], f[0], f[1]), s[0]};
        case Kind::kSegment: return segment_segment_points(f[0], f[1], s[0], s[1]);
        case Kind::kTriangle: return segment_triangle_points(f[0], f[1], s[0], s[1], s[2]);
      }
      break;
    case Kind::kTriangle:
      switch (second.kind) {
        case Kind::kPoint: return {point_triangle_query(s[0], f[0], f[1], f[2]), s[0]};
        case Kind::kSegment: {
          const auto pq = segment_triangle_points(s[0], s[1], f[0], f[1], f[2]);
          return {pq.second, pq.first};
        }
        case Kind::kTriangle: return triangle_triangle_points(f, s);
      }
      break;
  }
  return {f[0], s[0]};
}

PrimitiveBvh build_primitive_bvh(std::span<const DistancePrimitive> primitives) {
  PrimitiveBvh bvh;
  bvh.primitives = primitives;
  // An empty set yields a tree without nodes, which the pair search answers with an empty list.
  if (primitives.empty()) return bvh;
  bvh.boxes.reserve(primitives.size());
  for (const DistancePrimitive& p : primitives) bvh.boxes.push_back(box_of(p));
  bvh.order.resize(primitives.size());
  // The tree sorts these indices and leaves the primitives where they are, so a leaf reaches its
  // primitives through order.
  for (std::uint32_t i = 0; i < bvh.order.size(); ++i) bvh.order[i] = i;
  bvh.nodes.reserve(2 * primitives.size() / kLeafPrimitives + 1);
  Builder(bvh).build(0, static_cast<std::uint32_t>(primitives.size()));
  return bvh;
}

std::vector<DistanceCandidate> nearest_primitive_pairs(const PrimitiveBvh& a, const PrimitiveBvh& b, double tolerance) {
  if (a.nodes.empty() || b.nodes.empty()) return {};
  // Candidates up to twice the tolerance behind the best are kept. With a tolerance of 0.05 and a
  // best distance of 2, pairs up to 2.1 are returned.
  const double band = 2.0 * tolerance;
  double best = kInf;
  std::map<std::pair<std::uint32_t, std::uint32_t>, DistanceCandidate> candidates;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{0, 0}};

  while (!stack.empty()) {
    const auto [ia, ib] = stack.back();
    stack.pop_back();
    const PrimitiveBvhNode& na = a.nodes[ia];
    const PrimitiveBvhNode& nb = b.nodes[ib];
    // Computed at each visit because best may have shrunk since the pair was pushed. While best is
    // infinite nothing is skipped.
    const double reach = best + band;
    if (box_gap_squared(na.box, nb.box) > reach * reach) continue;

    if (na.leaf && nb.leaf) {
      for (std::uint32_t i = na.start; i < na.start + na.count; ++i) {
        const DistancePrimitive& pa = a.primitives[a.order[i]];
        const double threshold = best + band;
        for (std::uint32_t j = nb.start; j < nb.start + nb.count; ++j) {
          const DistancePrimitive& pb = b.primitives[b.order[j]];
          const auto pq = closest_points(pa, pb);
          const double d = distance(pq);
          // Written as a negation so that a NaN distance is dropped too. The threshold is fixed
          // for the whole inner loop, so it may admit pairs that a newer best rules out; the final
          // filter removes them.
          if (!(d <= threshold)) continue;
          if (d < best) best = d;
          const auto key = std::pair(pa.group, pb.group);
          const auto it = candidates.find(key);
          if (it == candidates.end()) {
            candidates.emplace(key, DistanceCandidate{d, pq.first, pq.second, pa.group, pb.group});
          } else if (d < it->second.distance) {
            it->second = DistanceCandidate{d, pq.first, pq.second, pa.group, pb.group};
          }
        }
      }
      continue;
    }

    // Descends into the node with more primitives, or into the one that is not a leaf, so the pair
    // shrinks at each step. Equal counts split a.
    const bool split_a = !na.leaf && (nb.leaf || na.count >= nb.count);
    std::pair<std::uint32_t, std::uint32_t> first, second;
    if (split_a) {
      first = {na.first_child, ib};
      second = {na.second_child, ib};
    } else {
      first = {ia, nb.first_child};
      second = {ia, nb.second_child};
    }
    const double gap_first = box_gap_squared(a.nodes[first.first].box, b.nodes[first.second].box);
    const double gap_second = box_gap_squared(a.nodes[second.first].box, b.nodes[second.second].box);
    // The nearer pair goes on last, so it is examined first; on a tie the
    // first child's pair is.
    if (gap_second < gap_first) {
      stack.push_back(first);
      stack.push_back(second);
    } else {
      stack.push_back(second);
      stack.push_back(first);
    }
  }

  std::vector<DistanceCandidate> out;
  for (const auto& [key, c] : candidates) {
    // Entries stored while best was still larger may now lie outside the band, so each is tested
    // against the final value.
    if (c.distance <= best + band) out.push_back(c);
  }
  // The map hands candidates over in ascending group order, and the stable sort keeps that order
  // among equal distances, so ties do not depend on the walk.
  std::stable_sort(out.begin(), out.end(), [](const DistanceCandidate& x, const DistanceCandidate& y) {
    return base::total_order_less(x.distance, y.distance);
  });
  return out;
}

}  // namespace vantorel::core::check
