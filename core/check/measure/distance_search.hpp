#pragma once
// Minimum distance between two entities approximated by primitives (points,
// segments, triangles), with one bounding-volume hierarchy per side and a
// pruned simultaneous descent of both.
//
// Notation: A and B are the two primitive lists; a node pair (nA, nB) is
// dropped when the gap between their boxes exceeds best + band, where best
// is the smallest distance found so far and band = 2 × tolerance. Besides
// the minimum, the search keeps per pair of group numbers (gA, gB) the
// closest primitive pair found within the band, for refinement against the
// exact shapes the groups name.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::core::check {

using kernel::core::Point3;

struct DistancePrimitive {
  enum class Kind : std::uint8_t { kPoint, kSegment, kTriangle };
  Kind kind = Kind::kPoint;
  std::array<Point3, 3> points{};  // the first one, two or three are used
  std::uint32_t group = 0;

  static DistancePrimitive point(Point3 p, std::uint32_t group = 0) { return {Kind::kPoint, {p, p, p}, group}; }
  static DistancePrimitive segment(Point3 a, Point3 b, std::uint32_t group = 0) {
    return {Kind::kSegment, {a, b, b}, group};
  }
  static DistancePrimitive triangle(Point3 a, Point3 b, Point3 c, std::uint32_t group = 0) {
    return {Kind::kTriangle, {a, b, c}, group};
  }
};

struct PrimitiveBox {
  Point3 min, max;
};

struct PrimitiveBvhNode {
  bool leaf = true;
  std::uint32_t first_child = 0;   // inner nodes
  std::uint32_t second_child = 0;  // inner nodes
  PrimitiveBox box;
  std::uint32_t start = 0;  // range in `order`
  std::uint32_t count = 0;
};

struct PrimitiveBvh {
  std::vector<PrimitiveBvhNode> nodes;  // root first, parents before children
  std::vector<std::uint32_t> order;     // primitive indices; each node covers a range
  std::vector<PrimitiveBox> boxes;      // by primitive index
  std::span<const DistancePrimitive> primitives;  // borrowed
};

struct DistanceCandidate {
  double distance = 0.0;
  Point3 point_a;
  Point3 point_b;
  std::uint32_t group_a = 0;
  std::uint32_t group_b = 0;
};

// Leaves hold at most four primitives. The list must outlive the hierarchy.
PrimitiveBvh build_primitive_bvh(std::span<const DistancePrimitive> primitives);

// The closest pair per group pair within 2 × tolerance of the minimum,
// ascending by distance (equal distances by group pair); the first is the
// minimum. Empty when either side is.
std::vector<DistanceCandidate> nearest_primitive_pairs(const PrimitiveBvh& a, const PrimitiveBvh& b, double tolerance);

// The closest points of two primitives, the first's point first.
std::pair<Point3, Point3> closest_points(const DistancePrimitive& first, const DistancePrimitive& second);

// The closest points of segments p1–q1 and p2–q2, and of segment p0–p1 and
// triangle a b c (the segment's point first).
std::pair<Point3, Point3> segment_segment_points(const Point3& p1, const Point3& q1, const Point3& p2,
                                                 const Point3& q2);
std::pair<Point3, Point3> segment_triangle_points(const Point3& p0, const Point3& p1, const Point3& a,
                                                  const Point3& b, const Point3& c);

}  // namespace vantorel::core::check
