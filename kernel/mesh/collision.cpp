// Polyline collision of two face meshes.
//
// Notation. Side 0 is the first mesh, side 1 the second; a triangle is named
// by its side and its index in that mesh's triangle walk. a is the sweep
// axis (hash_direction of the first mesh's first position); a triangle's
// extent is [lowest, highest] projection of its corners on a. Events are
// (value, side, triangle, kind) with kind 0 = start, 1 = end, sorted by
// value (IEEE total order), then kind, then side, then triangle, so extents
// that only touch still overlap. The active list of a side holds the
// triangles whose extent the sweep is inside.
//
// Narrow phase for a pair (i of side 0, j of side 1): the three edges of i
// against triangle j, then the three edges of j against triangle i; the
// points found are folded into one segment (P, Q). A pair whose segment is
// no longer than the pair's box tolerance only touches and gives nothing.
//
// Scale. For a triangle with edges e1 = p1 − p0, e2 = p2 − p0, the cross
// product N = e1 × e2 has |N| = |e1| |e2| sin θ. The triangle is degenerate
// when every |N_c| ≤ 1e-6 · |e1| · |e2|, i.e. when its corner angle at p0 is
// within about 1e-6 rad of 0 or π; at the unit scale this is the usual fixed
// bound of 1e-6, and it does not throw away every triangle of a small part.
// The edge bias of the inside test likewise scales with |n|², the size of
// the edge values it is added to.
#include "kernel/mesh/collision.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "kernel/mesh/hash_direction.hpp"
#include "kernel/mesh/tolerances.hpp"
#include "kernel/mesh/triangle_walk.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Point3;
using core::Vector3;

constexpr double kEdgeBiasRatio = 1e-12;
constexpr double kPlaneSideRatio = 1e-12;
constexpr double kBoxGapRatio = 1e-12;
// Meshes whose pair count reaches this find candidates through grids; below
// it the whole active list is cheaper than building them.
constexpr std::size_t kGridPairs = 4096;
// Triangles taken in runs of this many, in walk order, for the block boxes.
constexpr std::size_t kBlock = 32;

bool is_degenerate(const Vector3& n, const Vector3& e1, const Vector3& e2) {
  const double limit = kDegenerateRatio * core::magnitude(e1) * core::magnitude(e2);
  return std::abs(n.x) <= limit && std::abs(n.y) <= limit && std::abs(n.z) <= limit;
}

// An event packed into two words, so that sorting compares integers only:
// the value's total-order key, then kind (bit 63), side (bit 62) and
// triangle (the low bits), which is the event order above.
struct SweepEvent {
  std::int64_t key;     // total_order_key(value)
  std::uint64_t order;  // kind << 63 | side << 62 | triangle

  std::uint64_t kind() const { return order >> 63; }
  std::uint64_t side() const { return (order >> 62) & 1U; }
  std::uint64_t triangle() const { return order & kTriangleMask; }

  static constexpr std::uint64_t kTriangleMask = (std::uint64_t{1} << 62) - 1;
};

SweepEvent sweep_event(double value, std::uint64_t side, std::uint64_t triangle,
                       std::uint64_t kind) {
  // A mesh with 2^62 triangles cannot be held in memory.
  if (triangle > SweepEvent::kTriangleMask) base::panic("collision sweep: triangle index overflow");
  return {base::total_order_key(value), kind << 63 | side << 62 | triangle};
}

// Event lists are filled in place right after they are sized: an
// allocator that leaves a new element default-initialized (for an event:
// unwritten) spares the zeroing every other vector's resize does.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::allocator_traits<std::allocator<T>>::construct(static_cast<std::allocator<T>&>(*this), p,
                                                        std::forward<Args>(args)...);
  }
};

using EventList = std::vector<SweepEvent, UnfilledAllocator<SweepEvent>>;

bool event_before(const SweepEvent& a, const SweepEvent& b) {
  return a.key < b.key || (a.key == b.key && a.order < b.order);
}

// The value an event key was made from.
double key_value(std::int64_t key) {
  constexpr std::int64_t kLow63 = 0x7fff'ffff'ffff'ffff;
  return std::bit_cast<double>(key < 0 ? key ^ kLow63 : key);
}

// Sorts events given in increasing `order` into the event order: a stable
// radix sort on the key (as unsigned, sign bit flipped) keeps equal keys in
// their `order`, which is the tie-break. Six passes of 11 bits, their counts
// taken in one read; a digit that is the same in every key costs no pass.
void radix_sort_events(EventList& events) {
  constexpr int kBits = 11;
  constexpr int kPasses = 6;
  constexpr std::size_t kRadix = std::size_t{1} << kBits;
  const auto unsigned_key = [](const SweepEvent& e) {
    return static_cast<std::uint64_t>(e.key) ^ (std::uint64_t{1} << 63);
  };
  const auto digit = [](std::uint64_t u, int pass) {
    return static_cast<std::size_t>((u >> (pass * kBits)) & (kRadix - 1));
  };
  std::vector<std::size_t> counts(kPasses * kRadix, 0);
  for (const SweepEvent& e : events) {
    const std::uint64_t u = unsigned_key(e);
    for (int pass = 0; pass < kPasses; ++pass) ++counts[pass * kRadix + digit(u, pass)];
  }
  EventList buffer(events.size());
  for (int pass = 0; pass < kPasses; ++pass) {
    std::size_t* start = counts.data() + pass * kRadix;
    if (start[digit(unsigned_key(events.front()), pass)] == events.size()) continue;
    std::size_t sum = 0;
    for (std::size_t k = 0; k < kRadix; ++k) {
      const std::size_t n = start[k];
      start[k] = sum;
      sum += n;
    }
    for (const SweepEvent& e : events) buffer[start[digit(unsigned_key(e), pass)]++] = e;
    events.swap(buffer);
  }
}

// Sorts events into the event order. No two events have the same key and
// `order`, so every correct sort gives the same sequence. `lo_key` and
// `hi_key` are the least and the greatest key among them. Finite values
// are dealt into about one bucket per two events by a position between the
// least and the greatest, which never decreases as the value grows (the
// subtraction, scaling and truncation are all monotonic, and −0 and +0
// land together): one counting pass and one stable scatter. What is still
// out of order then lies within one bucket, and an insertion sort over the
// whole list only compares neighbours where the buckets hold one event or
// events already in order (equal values, as the corners triangles share
// give, keep their increasing `order` through the stable scatter). A
// bucket that packs many events (far triangles stretching the span) is
// sorted by comparison first, so no bucket costs the insertion sort more
// than a short run. Few events, or values that are not all finite, take
// plainer sorts.
void sort_events(EventList& events, std::int64_t lo_key, std::int64_t hi_key) {
  const std::size_t count = events.size();
  if (count < 256) {
    std::sort(events.begin(), events.end(), event_before);
    return;
  }
  const double lo = key_value(lo_key), hi = key_value(hi_key);
  // A power of two between count / 2 and count, so the counts stay small
  // beside the events.
  const std::uint32_t buckets =
      static_cast<std::uint32_t>(std::bit_floor(std::min<std::size_t>(count, 1U << 30)));
  const std::uint32_t last_bucket = buckets - 1;
  const double scale = static_cast<double>(buckets) / (hi - lo);
  // The bucket counts are 32-bit.
  if (count > 0xFFFFFFFFu || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo) ||
      !std::isfinite(scale)) {
    radix_sort_events(events);
    return;
  }
  // Each event's bucket is found once and kept for the scatter.
  const std::unique_ptr<std::uint32_t[]> bucket_of(new std::uint32_t[count]);
  std::vector<std::uint32_t> next(buckets, 0);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t b =
        std::min(last_bucket, static_cast<std::uint32_t>((key_value(events[k].key) - lo) * scale));
    bucket_of[k] = b;
    ++next[b];
  }
  constexpr std::uint32_t kShortRun = 16;
  bool long_runs = false;
  std::uint32_t sum = 0;
  for (std::uint32_t b = 0; b < buckets; ++b) {
    const std::uint32_t n = next[b];
    long_runs = long_runs || n > kShortRun;
    next[b] = sum;
    sum += n;
  }
  EventList sorted(count);
  for (std::size_t k = 0; k < count; ++k) sorted[next[bucket_of[k]]++] = events[k];
  // Now next[b] is where bucket b ends.
  if (long_runs) {
    std::uint32_t begin = 0;
    for (std::uint32_t b = 0; b < buckets; ++b) {
      if (next[b] - begin > kShortRun)
        std::sort(sorted.begin() + begin, sorted.begin() + next[b], event_before);
      begin = next[b];
    }
  }
  for (std::size_t k = 1; k < count; ++k) {
    if (!event_before(sorted[k], sorted[k - 1])) continue;
    const SweepEvent e = sorted[k];
    std::size_t m = k;
    for (; m > 0 && event_before(e, sorted[m - 1]); --m) sorted[m] = sorted[m - 1];
    sorted[m] = e;
  }
  events.swap(sorted);
}

struct TriangleBox {
  Point3 min, max;
  double diagonal;
};

using TrianglePoints = std::array<Point3, 3>;

// The corners of every triangle of the walk, copied out of the positions
// once: every later step reads a triangle's points in one place instead of
// through its three position indices. An index beyond the positions stops
// the construction.
class MeshTriangles {
 public:
  explicit MeshTriangles(const PolygonMesh& mesh) : mesh_(&mesh), outline_(std::make_unique<Outline>()) {
    points_.reserve(triangle_count(mesh));
    for_each_triangle(mesh, [&](const TriangleCorners& t) {
      points_.push_back({base::checked_at(mesh.positions, t[0].pos),
                         base::checked_at(mesh.positions, t[1].pos),
                         base::checked_at(mesh.positions, t[2].pos)});
    });
  }
  std::size_t size() const { return points_.size(); }
  const TrianglePoints& points(std::size_t i) const { return points_[i]; }

  // Whether edge k of triangle i (corner k to corner k + 1) is on the
  // mesh's outline: no other triangle of the walk has the same two position
  // indices. Found for the whole mesh on the first question, from any
  // thread; few pairs ever ask, so meshes that are never asked pay nothing.
  bool outline_edge(std::size_t i, int k) const {
    std::call_once(outline_->once, [this] { find_outline(); });
    return (outline_->edges[i] >> k) & 1u;
  }

 private:
  void find_outline() const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> keys;  // (position pair, 3 × triangle + k)
    keys.reserve(3 * points_.size());
    std::uint64_t n = 0;
    for_each_triangle(*mesh_, [&](const TriangleCorners& t) {
      for (int k = 0; k < 3; ++k) {
        const std::uint64_t a = t[k].pos, b = t[(k + 1) % 3].pos;
        keys.emplace_back((std::min(a, b) << 32) | std::max(a, b), 3 * n + k);
      }
      ++n;
    });
    std::sort(keys.begin(), keys.end());
    outline_->edges.assign(points_.size(), 0);
    for (std::size_t r = 0; r < keys.size();) {
      std::size_t e = r + 1;
      while (e < keys.size() && keys[e].first == keys[r].first) ++e;
      if (e == r + 1) outline_->edges[keys[r].second / 3] |= static_cast<std::uint8_t>(1u << (keys[r].second % 3));
      r = e;
    }
  }

  struct Outline {
    std::once_flag once;
    std::vector<std::uint8_t> edges;  // per triangle, bit k for edge k
  };
  const PolygonMesh* mesh_;
  std::vector<TrianglePoints> points_;
  std::unique_ptr<Outline> outline_;
};

double project(const Point3& p, const Vector3& a) { return p.z * a.z + (p.y * a.y + p.x * a.x); }

// The extent of each non-degenerate triangle of one side; infinite for the
// others, which get no events.
struct Extent {
  double lo, hi;
  bool placed;
};

// The extent of a triangle known not to be degenerate.
Extent placed_extent(const TrianglePoints& p, const Vector3& axis) {
  double lo = project(p[0], axis);
  double hi = lo;
  for (int k = 1; k < 3; ++k) {
    const double x = project(p[k], axis);
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  return {lo, hi, true};
}

bool degenerate_triangle(const TrianglePoints& p) {
  const Vector3 e1 = p[1] - p[0];
  const Vector3 e2 = p[2] - p[0];
  return is_degenerate(core::cross(e1, e2), e1, e2);
}

// The least that project gives any point of a box along `a`: its corner
// lowest on every axis's product. Each product and sum rounds monotonically,
// so no point of the box projects below it.
double lowest_projection(const TriangleBox& b, const Vector3& a) {
  return project({a.x >= 0.0 ? b.min.x : b.max.x, a.y >= 0.0 ? b.min.y : b.max.y,
                  a.z >= 0.0 ? b.min.z : b.max.z},
                 a);
}

// The events of one side's non-degenerate triangles, sorted in the event
// order; with `last`, only those before it. Both sides' lists merged by
// (key, order) give the order of sorting them all at once.
// `degenerate(i)` tells whether triangle i is; it is asked only about the
// triangles whose start comes before `last`. With `runs`, the boxes of the
// side's runs of kBlock triangles (walk order), a run whose box projects
// wholly past `last` is passed over without its extents. That needs every
// triangle box finite (finite_box), as a bounded reach tells: then each
// run box holds its triangles' boxes, a triangle's first corner is finite
// (a NaN or infinite coordinate there reaches its box), so its lowest
// projection is not NaN, and each corner that lowest is taken over (a NaN
// projection is passed by std::min) lies inside the box.
template <class Degenerate>
EventList side_events(const MeshTriangles& triangles, Degenerate&& degenerate, const Vector3& axis,
                      std::uint64_t side, const std::optional<SweepEvent>& last,
                      const std::vector<TriangleBox>* runs) {
  const std::size_t n = triangles.size();
  // A mesh with 2^62 triangles cannot be held in memory.
  if (n > SweepEvent::kTriangleMask) base::panic("collision sweep: triangle index overflow");
  // The starts from the front, the ends from the middle; the ends are then
  // moved up behind the starts.
  EventList events(2 * n);
  std::size_t starts = 0, ends = 0;
  std::int64_t lo_key = std::numeric_limits<std::int64_t>::max();
  std::int64_t hi_key = std::numeric_limits<std::int64_t>::min();
  const std::uint64_t side_bits = side << 62;
  const auto take = [&](std::size_t i) __attribute__((always_inline)) {
    const Extent x = placed_extent(triangles.points(i), axis);
    const SweepEvent start{base::total_order_key(x.lo), side_bits | i};
    if (last && !event_before(start, *last)) return;
    if (degenerate(i)) return;
    events[starts++] = start;
    lo_key = std::min(lo_key, start.key);
    hi_key = std::max(hi_key, start.key);
    const SweepEvent end{base::total_order_key(x.hi), std::uint64_t{1} << 63 | side_bits | i};
    if (last && !event_before(end, *last)) return;
    events[n + ends++] = end;
    lo_key = std::min(lo_key, end.key);
    hi_key = std::max(hi_key, end.key);
  };
  if (runs && last) {
    const double last_value = key_value(last->key);
    for (std::size_t k = 0, begin = 0; begin < n; ++k, begin += kBlock) {
      // A run whose every start is past `last` gives nothing. The lowest
      // projection is compared as a value, so a start above it is after
      // `last` in the total order too (no −0 against +0 tie), and a NaN
      // passes nothing over.
      if (lowest_projection((*runs)[k], axis) > last_value) continue;
      const std::size_t end_of_run = std::min(n, begin + kBlock);
      for (std::size_t i = begin; i < end_of_run; ++i) take(i);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) take(i);
  }
  if (starts < n)
    std::copy(events.begin() + static_cast<std::ptrdiff_t>(n),
              events.begin() + static_cast<std::ptrdiff_t>(n + ends),
              events.begin() + static_cast<std::ptrdiff_t>(starts));
  events.resize(starts + ends);
  if (!events.empty()) sort_events(events, lo_key, hi_key);
  return events;
}

// The box code below names the axes one by one: a loop over them through
// operator[] costs a branch at every access wherever it is not unrolled.
// std::min(a, b) and std::max(a, b) keep a where the two do not compare
// (a NaN), as the running bounds below rely on.
[[gnu::always_inline]] inline Point3 lower(const Point3& a, const Point3& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
[[gnu::always_inline]] inline Point3 upper(const Point3& a, const Point3& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
// The coordinates as an array, for the loops that take the axes by index.
[[gnu::always_inline]] inline std::array<double, 3> axes(const Point3& p) {
  return {p.x, p.y, p.z};
}
// Whether some axis has its lower bound above its upper one.
[[gnu::always_inline]] inline bool inverted(const Point3& lo, const Point3& hi) {
  return (lo.x > hi.x) | (lo.y > hi.y) | (lo.z > hi.z);
}

[[gnu::always_inline]] inline TriangleBox triangle_box(const TrianglePoints& p) {
  TriangleBox b{lower(lower(p[0], p[1]), p[2]), upper(upper(p[0], p[1]), p[2]), 0.0};
  b.diagonal = inverted(b.min, b.max) ? -std::numeric_limits<double>::infinity()
                                      : core::distance(b.min, b.max);
  return b;
}

double pair_tolerance(const TriangleBox& bi, const TriangleBox& bj) {
  return kBoxGapRatio * std::max(bi.diagonal, bj.diagonal);
}

bool boxes_apart(const TriangleBox& bi, const TriangleBox& bj, double tol) {
  return bj.min.x > bi.max.x + tol || bi.min.x > bj.max.x + tol || bj.min.y > bi.max.y + tol ||
         bi.min.y > bj.max.y + tol || bj.min.z > bi.max.z + tol || bi.min.z > bj.max.z + tol;
}

// Folds the crossing points of one pair into a segment; at most six points.
class SegmentFold {
 public:
  void add(const Point3& x) {
    ++count_;
    if (count_ == 1) {
      p_ = x;
    } else if (count_ == 2) {
      q_ = x;
    } else if (core::distance2(p_, x) > core::distance2(p_, q_)) {
      q_ = x;
    } else if (core::distance2(q_, x) > core::distance2(p_, q_)) {
      p_ = x;
    }
  }
  std::optional<MeshSegment> segment() const {
    if (count_ < 2) return std::nullopt;
    return MeshSegment{p_, q_};
  }

 private:
  int count_ = 0;
  Point3 p_, q_;
};

// What segment_triangle_intersection finds of a triangle alone, found once
// for every edge that passes through it: the plane, the bias and the
// inward normals of its three sides.
struct TargetTriangle {
  explicit TargetTriangle(const TrianglePoints& p) : p0(p[0]), p1(p[1]), p2(p[2]) {
    const Vector3 e1 = p1 - p0;
    const Vector3 e2 = p0 - p2;
    n = core::cross(e1, e2);
    degenerate = is_degenerate(n, e1, e2);
    if (degenerate) return;
    n_len = core::magnitude(n);
    bias = kEdgeBiasRatio * n_len * n_len;
    side_a = core::cross(p0 - p2, n);
    side_b = core::cross(p1 - p0, n);
    side_c = core::cross(p2 - p1, n);
  }
  Point3 p0, p1, p2;
  Vector3 n;
  double n_len = 0.0;
  double bias = 0.0;
  Vector3 side_a, side_b, side_c;
  bool degenerate;
};

// The point where the edge s0–s1, whose ends lie at heights d0 and d1 on
// the two sides of the plane of `t`, meets it, where that lies inside the
// triangle.
[[gnu::always_inline]] inline std::optional<Point3> edge_crossing(const Point3& s0,
                                                                  const Point3& s1, double d0,
                                                                  double d1,
                                                                  const TargetTriangle& t) {
  const double s = std::clamp(d0 / (d0 - d1), 0.0, 1.0);
  const Point3 x = Point3::from_vec((s1 - s0) * s + s0.to_vec());

  // Inside when no side value is NaN and their signs add up to 2 or more,
  // that is when all three sign bits are clear: a set sign bit (NaN or
  // not) already decides, so each value is found only while the ones
  // before it leave the answer open.
  const double ea = core::dot(x - t.p2, t.side_a) + t.bias;
  if (std::signbit(ea)) return std::nullopt;
  const double eb = core::dot(x - t.p0, t.side_b) + t.bias;
  if (std::signbit(eb)) return std::nullopt;
  const double ec = core::dot(x - t.p1, t.side_c) + t.bias;
  if (std::signbit(ec) || std::isnan(ea) || std::isnan(eb) || std::isnan(ec)) return std::nullopt;
  return x;
}

// The second half of the edge test: the edge s0–s1, whose ends lie at
// heights d0 and d1 over the plane of `t` and at distances r0 and r1 from
// its p0, passes through the triangle where it meets the plane.
std::optional<Point3> edge_point(const Point3& s0, const Point3& s1, double d0, double d1,
                                 double r0, double r1, const TargetTriangle& t) {
  const double reach = std::max({r0, r1, std::numeric_limits<double>::min()});
  const double tol = -kPlaneSideRatio * t.n_len * reach;
  if ((tol <= d0) == (tol <= d1)) return std::nullopt;
  return edge_crossing(s0, s1, d0, d1, t);
}

std::optional<Point3> edge_through(const Point3& s0, const Point3& s1, const TargetTriangle& t) {
  if (t.degenerate) return std::nullopt;
  const double d0 = core::dot(s0 - t.p0, t.n);
  const double d1 = core::dot(s1 - t.p0, t.n);
  // The plane-side bound below is never positive (or NaN, which fails
  // both): two ends at or above zero are on one side whatever it is.
  if (d0 >= 0.0 && d1 >= 0.0) return std::nullopt;
  return edge_point(s0, s1, d0, d1, core::distance(s0, t.p0), core::distance(s1, t.p0), t);
}

// The three edges of `s` in turn (s[k] to s[k + 1]) through `t`, each
// point found added to `fold`: edge_through's test, but with each corner's
// side decided once for both edges it ends. Its height over the plane is
// found once, and a corner near the plane is placed by one plane-side bound
// for the whole triangle, edge_point's bound at the farthest corner's
// distance from p0 rather than at the edge's own.
//
// `span` is at least the sum of the two triangles' box diagonals, which
// bounds every corner's distance from p0 (the boxes are not apart), so that
// bound is never below −`sure`, with a factor two to spare for rounding. A
// corner at or above zero is at or above the bound and one below −`sure` is
// below it: where every corner is one or the other, the side test needs no
// distances. Where `sure` is not a normal number (NaN, infinite, or so
// small that the bound's rounding could pass it), every corner below zero
// takes the bound.
//
// A triangle on the side the plane's normal points to whose edge on its
// mesh's outline lies in the plane (within the bound of edge_point, taken
// on both sides) meets the plane along that edge, just as its mirror image
// below the plane does: the edges from its third corner give the two
// corners in the plane, where they lie in the target. Without this, a face
// whose boundary runs in the other face's plane (a block's face holding a
// ruling where a cylinder's side faces meet) got that crossing only where
// the target's own edges cross the triangle, with holes between. An inner
// edge keeps the one-sided rule: where the mesh goes on below the plane,
// the neighbour there finds the crossing once. No corner is below the
// plane here, so the edges give nothing else.
void edges_through(const TrianglePoints& s, const TargetTriangle& t, double span,
                   SegmentFold& fold, const MeshTriangles& mesh, std::size_t triangle) {
  if (t.degenerate) return;
  const std::array<double, 3> d{core::dot(s[0] - t.p0, t.n), core::dot(s[1] - t.p0, t.n),
                                core::dot(s[2] - t.p0, t.n)};
  const double sure = 2.0 * kPlaneSideRatio * t.n_len * span;
  const bool usable = sure >= kMinSideBound && sure <= std::numeric_limits<double>::max();
  const auto near_plane = [&](int k) { return !usable || std::abs(d[k]) <= sure; };
  if ((near_plane(0) ? 1 : 0) + (near_plane(1) ? 1 : 0) + (near_plane(2) ? 1 : 0) >= 2) {
    std::array<bool, 3> on{}, above{};
    int on_count = 0, above_count = 0;
    for (int k = 0; k < 3; ++k) {
      const double reach = std::max(core::distance(s[k], t.p0), std::numeric_limits<double>::min());
      const double bound = kPlaneSideRatio * t.n_len * reach;
      on[k] = -bound <= d[k] && d[k] <= bound;
      above[k] = d[k] > bound;
      on_count += on[k] ? 1 : 0;
      above_count += above[k] ? 1 : 0;
    }
    const int third = above[0] ? 0 : above[1] ? 1 : 2;
    if (on_count == 2 && above_count == 1 && mesh.outline_edge(triangle, (third + 1) % 3)) {
      for (int k = 0; k < 3; ++k)
        if (on[k])
          if (auto x = edge_crossing(s[third], s[k], d[third], d[k], t)) fold.add(*x);
      return;
    }
  }
  if (d[0] >= 0.0 && d[1] >= 0.0 && d[2] >= 0.0) return;
  // Per corner: whether it is at or above zero (1), below −sure (0), or
  // near enough the plane that the bound itself decides (−1).
  const auto side = [&](int k) { return d[k] >= 0.0 ? 1 : usable && d[k] < -sure ? 0 : -1; };
  std::array<int, 3> sides{side(0), side(1), side(2)};
  // A corner near the plane is an end of two edges, and both must put it on
  // the same side: with each edge's own bound (its farther end's distance
  // from p0) a corner a hair below the plane counted below on its short
  // edge and above on its long one, so neither edge met the plane there and
  // a triangle crossing the plane gave one point and no segment (a crossing
  // polyline then stopped short of the face boundary it runs into). One
  // bound for the whole triangle, its farthest corner's, decides every
  // near corner once; the ends of an edge that are sure keep their side.
  if (sides[0] < 0 || sides[1] < 0 || sides[2] < 0) {
    const double reach = std::max({core::distance(s[0], t.p0), core::distance(s[1], t.p0),
                                   core::distance(s[2], t.p0), std::numeric_limits<double>::min()});
    const double tol = -kPlaneSideRatio * t.n_len * reach;
    for (int k = 0; k < 3; ++k)
      if (sides[k] < 0) sides[k] = tol <= d[k] ? 1 : 0;
  }
  const auto edge = [&](int k, int m) __attribute__((always_inline)) {
    if (sides[k] != sides[m])
      if (auto x = edge_crossing(s[k], s[m], d[k], d[m], t)) fold.add(*x);
  };
  edge(0, 1);
  edge(1, 2);
  edge(2, 0);
}

// The pair's crossing segment; a pair that only touches at one point (every
// point found within `tol` of one another) gives none.
// `span` is the sum of the two boxes' diagonals.
std::optional<MeshSegment> crossing_segment(const MeshTriangles& ma, std::size_t i,
                                            const TargetTriangle& ta, const MeshTriangles& mb,
                                            std::size_t j, const TargetTriangle& tb, double tol,
                                            double span) {
  const TrianglePoints& a = ma.points(i);
  const TrianglePoints& b = mb.points(j);
  SegmentFold fold;
  edges_through(a, tb, span, fold, ma, i);
  edges_through(b, ta, span, fold, mb, j);
  auto segment = fold.segment();
  if (segment && !(core::distance(segment->first, segment->second) > tol)) return std::nullopt;
  return segment;
}

std::optional<MeshSegment> crossing_segment(const MeshTriangles& ma, std::size_t i,
                                            const MeshTriangles& mb, std::size_t j, double tol,
                                            double span) {
  return crossing_segment(ma, i, TargetTriangle(ma.points(i)), mb, j, TargetTriangle(mb.points(j)),
                          tol, span);
}

// The triangles of one side whose extent the sweep is inside, with their
// boxes beside them in the same order, so that the pair loop reads both in
// sequence. Removal moves the last entry into the freed place, which keeps
// the order a plain list with find-and-swap would have.
class ActiveList {
 public:
  explicit ActiveList(std::size_t triangles) : position_(triangles, kAbsent) {}
  void add(std::uint64_t triangle, const TriangleBox& box) {
    base::checked_at(position_, triangle) = ids_.size();
    ids_.push_back(triangle);
    boxes_.push_back(box);
  }
  void remove(std::uint64_t triangle) {
    const std::size_t p = base::checked_at(position_, triangle);
    // Only a broken event order can end a triangle that never started.
    if (p == kAbsent) base::panic("collision sweep: an ended triangle was not active");
    position_[triangle] = kAbsent;
    if (p + 1 != ids_.size()) {
      ids_[p] = ids_.back();
      boxes_[p] = boxes_.back();
      position_[ids_[p]] = p;
    }
    ids_.pop_back();
    boxes_.pop_back();
  }
  std::size_t size() const { return ids_.size(); }
  std::uint64_t id(std::size_t k) const { return ids_[k]; }
  // The triangle's place in the list, or none while it is not active.
  std::optional<std::size_t> place(std::uint64_t triangle) const {
    const std::size_t p = position_[triangle];
    return p == kAbsent ? std::nullopt : std::optional<std::size_t>(p);
  }
  const TriangleBox& box(std::size_t k) const { return boxes_[k]; }

 private:
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
  std::vector<std::uint64_t> ids_;
  std::vector<TriangleBox> boxes_;
  std::vector<std::size_t> position_;  // per triangle: its place in ids_, or kAbsent
};

// Whether all six bounds of a box made by triangle_box are finite and no
// axis is inverted. Its diagonal is finite only then: a bound at infinity
// or NaN makes a difference infinite or NaN, and an inverted box has the
// diagonal −∞. Only a box so large that its diagonal overflows, or one
// that fails, takes the test bound by bound. x − x is +0 for every finite
// x and NaN for an infinite or NaN one, so the sum of the six differences
// is 0 exactly when all six are finite.
[[gnu::always_inline]] inline bool finite_box(const TriangleBox& b) {
  if (std::isfinite(b.diagonal)) return true;
  const double zero = ((b.min.x - b.min.x) + (b.min.y - b.min.y)) +
                      ((b.min.z - b.min.z) + (b.max.x - b.max.x)) +
                      ((b.max.y - b.max.y) + (b.max.z - b.max.z));
  return zero == 0.0 && !inverted(b.min, b.max);
}

// A uniform grid over one side's triangle boxes, each grown by a margin far
// above the pair tolerance and the rounding of the gap test: every
// triangle whose box is not apart from a query box is registered in a cell
// the query box meets (cell indices are monotonic in the coordinates).
// Triangles without a finite box are candidates of every query.
class BoxGrid {
 public:
  static constexpr std::size_t kMaxCellsPerAxis = 64;

  explicit BoxGrid(const std::vector<TriangleBox>& boxes) : triangles_(boxes.size()) {
    double max_diagonal = 0.0, max_abs = 0.0;
    constexpr double inf = std::numeric_limits<double>::infinity();
    Point3 lo(inf, inf, inf), hi(-inf, -inf, -inf);
    std::array<double, 3> extent_sum{0, 0, 0};
    std::size_t placed = 0;
    for (const TriangleBox& b : boxes) {
      if (!finite_box(b)) continue;
      ++placed;
      max_diagonal = std::max(max_diagonal, b.diagonal);
      lo = lower(lo, b.min);
      hi = upper(hi, b.max);
      const std::array<double, 3> b_min = axes(b.min), b_max = axes(b.max);
      for (std::size_t c = 0; c < 3; ++c) {
        max_abs = std::max({max_abs, std::abs(b_min[c]), std::abs(b_max[c])});
        extent_sum[c] += b_max[c] - b_min[c];
      }
    }
    const std::array<double, 3> lo_axes = axes(lo), hi_axes = axes(hi);
    // 1e-9 of the model's size: a thousand times the gap test's own 1e-12
    // and far above its rounding at these coordinates.
    margin_ = kGridMarginShare * (max_diagonal + max_abs);
    const double per_axis = std::cbrt(static_cast<double>(std::max<std::size_t>(placed, 1)));
    for (std::size_t c = 0; c < 3; ++c) {
      origin_[c] = placed ? lo_axes[c] - margin_ : 0.0;
      const double span = placed ? (hi_axes[c] - lo_axes[c]) + 2.0 * margin_ : 0.0;
      const double mean = placed ? extent_sum[c] / static_cast<double>(placed) : 0.0;
      // Cells no smaller than a mean triangle, so one triangle meets few.
      double cells = std::min(per_axis, static_cast<double>(kMaxCellsPerAxis));
      if (mean > 0.0) cells = std::min(cells, span / mean);
      dims_[c] = std::max<std::size_t>(1, static_cast<std::size_t>(cells));
      inverse_cell_[c] = span > 0.0 ? static_cast<double>(dims_[c]) / span : 0.0;
    }
    // Each placed triangle's cell range, found once for both passes.
    struct Range {
      std::uint64_t triangle;
      std::array<std::size_t, 3> a, z;
    };
    std::vector<Range> ranges;
    ranges.reserve(placed);
    for (std::size_t t = 0; t < boxes.size(); ++t) {
      const TriangleBox& b = boxes[t];
      if (!finite_box(b)) {
        unplaced_.push_back(t);
        continue;
      }
      Range r{t, {}, {}};
      const std::array<double, 3> b_min = axes(b.min), b_max = axes(b.max);
      for (std::size_t c = 0; c < 3; ++c) {
        r.a[c] = index(b_min[c] - margin_, c);
        r.z[c] = index(b_max[c] + margin_, c);
      }
      ranges.push_back(r);
    }
    const auto each_cell = [&](const Range& r, auto&& visit) {
      for (std::size_t x = r.a[0]; x <= r.z[0]; ++x)
        for (std::size_t y = r.a[1]; y <= r.z[1]; ++y)
          for (std::size_t w = r.a[2]; w <= r.z[2]; ++w) visit((x * dims_[1] + y) * dims_[2] + w);
    };
    cell_start_.assign(dims_[0] * dims_[1] * dims_[2] + 1, 0);
    for (const Range& r : ranges) each_cell(r, [&](std::size_t cell) { ++cell_start_[cell + 1]; });
    for (std::size_t k = 1; k < cell_start_.size(); ++k) cell_start_[k] += cell_start_[k - 1];
    entries_.resize(cell_start_.back());
    // Filled through a running copy of the starts, in triangle order as before.
    std::vector<std::uint32_t> next(cell_start_.begin(), cell_start_.end() - 1);
    for (const Range& r : ranges)
      each_cell(r, [&](std::size_t cell) { entries_[next[cell]++] = r.triangle; });
  }

  // Per query, which triangles the query has listed; one per user of a
  // shared grid, so the grid itself stays unchanged.
  struct Marks {
    std::vector<std::uint32_t> stamp;
    std::uint32_t current = 0;
  };
  Marks marks() const { return Marks{std::vector<std::uint32_t>(triangles_, 0), 0}; }

  // The triangles registered where a finite box lies, each once, and the
  // unplaced ones.
  void candidates(const TriangleBox& b, Marks& marks, std::vector<std::uint64_t>& out) const {
    const std::uint32_t current = ++marks.current;
    std::vector<std::uint32_t>& stamp = marks.stamp;
    out = unplaced_;
    std::array<std::size_t, 3> a{}, z{};
    const std::array<double, 3> b_min = axes(b.min), b_max = axes(b.max);
    for (std::size_t c = 0; c < 3; ++c) {
      a[c] = index(b_min[c], c);
      z[c] = index(b_max[c], c);
    }
    for (std::size_t x = a[0]; x <= z[0]; ++x)
      for (std::size_t y = a[1]; y <= z[1]; ++y)
        for (std::size_t w = a[2]; w <= z[2]; ++w) {
          const std::size_t cell = (x * dims_[1] + y) * dims_[2] + w;
          for (std::uint32_t k = cell_start_[cell]; k < cell_start_[cell + 1]; ++k) {
            const std::uint64_t t = entries_[k];
            if (stamp[t] == current) continue;
            stamp[t] = current;
            out.push_back(t);
          }
        }
  }

 private:
  // The cell of coordinate x on axis c: the floor of its scaled offset,
  // clamped to the grid. Above zero, the conversion's truncation is that
  // floor (a call of its own where no rounding instruction is assumed).
  std::size_t index(double x, std::size_t c) const {
    const double r = (x - origin_[c]) * inverse_cell_[c];
    if (!(r > 0.0)) return 0;
    return std::min(dims_[c] - 1, static_cast<std::size_t>(std::min(r, 1e18)));
  }

  std::array<double, 3> origin_{};
  std::array<double, 3> inverse_cell_{};
  std::array<std::size_t, 3> dims_{1, 1, 1};
  double margin_ = 0.0;
  std::vector<std::uint32_t> cell_start_;
  std::vector<std::uint64_t> entries_;
  std::vector<std::uint64_t> unplaced_;
  std::size_t triangles_ = 0;
};

}  // namespace

std::optional<Point3> segment_triangle_intersection(const Point3& s0, const Point3& s1,
                                                    const Point3& p0, const Point3& p1,
                                                    const Point3& p2) {
  return edge_through(s0, s1, TargetTriangle({p0, p1, p2}));
}

namespace {

// The box around every triangle box of one side and their largest
// diagonal. A triangle of the other side apart from it by more than the
// largest pair tolerance it could have is apart from each of them: the
// sweep still lists it, but it looks for no partner.
struct Reach {
  // The reach of no triangle yet.
  Reach() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    whole = {Point3(inf, inf, inf), Point3(-inf, -inf, -inf), 0.0};
  }
  // Takes in the side's next triangle box. Once one is not finite the side
  // is unbounded, and the rest is not read.
  [[gnu::always_inline]] void add(const TriangleBox& b) {
    if (!bounded) return;
    if (!finite_box(b)) {
      bounded = false;
      return;
    }
    whole.min = lower(whole.min, b.min);
    whole.max = upper(whole.max, b.max);
    max_diagonal = std::max(max_diagonal, b.diagonal);
  }
  // Whether every pair of `mine` with a triangle of this side is apart, as
  // boxes_apart with pair_tolerance decides it: the tolerance used here is
  // at least each pair's, and every partner lies inside `whole`.
  bool out_of_reach(const TriangleBox& mine) const {
    return bounded && finite_box(mine) && out_of_reach_finite(mine);
  }
  // The same for a finite `mine` while this side is bounded.
  bool out_of_reach_finite(const TriangleBox& mine) const {
    const double tol = kBoxGapRatio * std::max(mine.diagonal, max_diagonal);
    return whole.min.x > mine.max.x + tol || mine.min.x > whole.max.x + tol ||
           whole.min.y > mine.max.y + tol || mine.min.y > whole.max.y + tol ||
           whole.min.z > mine.max.z + tol || mine.min.z > whole.max.z + tol;
  }

  TriangleBox whole;
  double max_diagonal = 0.0;
  bool bounded = true;  // no triangle without a finite box
};

}  // namespace

namespace {

// What one side's triangle boxes give: the boxes, the side's reach, and
// the box around each run of kBlock consecutive triangle boxes with the
// largest diagonal among them. A mesh's walk keeps neighbours together, so
// a run's box stays small. Where a run's box is out of another side's
// reach, so is every box in it: its tolerance is at least each one's, and
// rounding keeps the order of the sums compared.
struct SideBoxes {
  explicit SideBoxes(const MeshTriangles& triangles) {
    const std::size_t n = triangles.size();
    boxes.reserve(n);
    for (std::size_t t = 0; t < n; ++t) boxes.push_back(triangle_box(triangles.points(t)));
    for (const TriangleBox& b : boxes) reach.add(b);
    blocks.reserve((n + kBlock - 1) / kBlock);
    for (std::size_t start = 0; start < n; start += kBlock) {
      TriangleBox block = boxes[start];
      for (std::size_t t = start + 1; t < std::min(n, start + kBlock); ++t) {
        block.min = lower(block.min, boxes[t].min);
        block.max = upper(block.max, boxes[t].max);
        block.diagonal = std::max(block.diagonal, boxes[t].diagonal);
      }
      blocks.push_back(block);
    }
  }
  std::vector<TriangleBox> boxes;
  Reach reach;
  std::vector<TriangleBox> blocks;
};

}  // namespace

struct CollisionMesh::Parts {
  explicit Parts(const PolygonMesh& m) : Parts(m, MeshTriangles(m)) {}
  // The boxes are found from `t` before it is moved in.
  Parts(const PolygonMesh& m, MeshTriangles&& t) : Parts(m, std::move(t), SideBoxes(t)) {}
  Parts(const PolygonMesh& m, MeshTriangles&& t, SideBoxes&& b)
      : mesh(m),
        triangles(std::move(t)),
        boxes(std::move(b.boxes)),
        reach(b.reach),
        blocks(std::move(b.blocks)) {}
  const PolygonMesh& mesh;
  MeshTriangles triangles;
  std::vector<TriangleBox> boxes;
  Reach reach;
  std::vector<TriangleBox> blocks;  // the runs' boxes, as SideBoxes finds them

  // Whether triangle i is degenerate. That does not depend on the axis: it
  // is found on the first question from any pair and kept for the others (a
  // face's wall is the second side of several pairs, each on its own axis),
  // while triangles no pair asks about never pay for it. Two threads asking
  // at once find the same answer, so either store is right.
  bool degenerate(std::size_t i) const {
    std::atomic<std::uint8_t>& known = degenerate_[i];
    std::uint8_t v = known.load(std::memory_order_relaxed);
    if (v == kUnknown) {
      v = degenerate_triangle(triangles.points(i)) ? kDegenerate : kPlaced;
      known.store(v, std::memory_order_relaxed);
    }
    return v == kDegenerate;
  }

  // Triangle i's extent along `a`; a degenerate one is not placed.
  Extent extent(std::size_t i, const Vector3& a) const {
    if (degenerate(i)) return {0.0, 0.0, false};
    return placed_extent(triangles.points(i), a);
  }

  // This mesh's events as side `side` along `a`, sorted; with `last`, only
  // those before it.
  EventList events(const Vector3& a, std::uint64_t side,
                   const std::optional<SweepEvent>& last = std::nullopt) const {
    return side_events(triangles, [this](std::size_t i) { return degenerate(i); }, a, side, last,
                       reach.bounded ? &blocks : nullptr);
  }

  // Built on the first pair large enough to need it: a face whose every
  // pair is small (a hole's wall against a plate's two-triangle top) never
  // pays for one.
  const BoxGrid& grid() const {
    std::call_once(grid_once_, [this] { grid_.emplace(boxes); });
    return *grid_;
  }

  // The sweep axis of every pair this mesh is the first of (it depends on
  // the first mesh alone); the mesh is not empty.
  Vector3 axis() const { return hash_direction(mesh.positions.front()); }
  // This mesh's events as the first side along that axis, sorted once for
  // all those pairs (a plate's face is the first of every hole's pair).
  const EventList& first_side_events() const {
    std::call_once(first_events_once_, [this] { first_events_ = events(axis(), 0); });
    return first_events_;
  }

 private:
  static constexpr std::uint8_t kUnknown = 0, kPlaced = 1, kDegenerate = 2;
  // Per triangle: kUnknown until asked, then whether it is degenerate.
  std::unique_ptr<std::atomic<std::uint8_t>[]> degenerate_{new std::atomic<std::uint8_t>[triangles.size()]()};
  mutable std::once_flag first_events_once_;
  mutable EventList first_events_;
  mutable std::once_flag grid_once_;
  mutable std::optional<BoxGrid> grid_;
};

CollisionMesh::CollisionMesh(const PolygonMesh& mesh) : parts_(std::make_unique<const Parts>(mesh)) {}
CollisionMesh::~CollisionMesh() = default;

std::vector<MeshSegment> mesh_collision_segments(const PolygonMesh& first,
                                                 const PolygonMesh& second) {
  if (first.positions.empty()) return {};
  return mesh_collision_segments(CollisionMesh(first), CollisionMesh(second));
}

namespace {

// A crossing found pair by pair, with the sweep event that meets it: the
// later of the two starts. `place` is the partner's place in its side's
// active list at that event, which orders crossings met by one event.
struct Crossing {
  SweepEvent query;
  std::uint64_t partner;
  std::size_t place;
  MeshSegment segment;
};

bool query_before(const Crossing& a, const Crossing& b) {
  return event_before(a.query, b.query) || (!event_before(b.query, a.query) && a.place < b.place);
}

// The extents of one side along the sweep axis, each found when a pair
// first needs it.
class LazyExtents {
 public:
  LazyExtents(const CollisionMesh::Parts& parts, const Vector3& axis)
      : parts_(parts),
        axis_(axis),
        extents_(new Extent[parts.triangles.size()]),
        known_(parts.triangles.size(), 0) {}
  const Extent& at(std::size_t i) {
    if (!known_[i]) {
      extents_[i] = parts_.extent(i, axis_);
      known_[i] = 1;
    }
    return extents_[i];
  }

 private:
  const CollisionMesh::Parts& parts_;
  Vector3 axis_;
  std::unique_ptr<Extent[]> extents_;  // read only where `known_` is set
  std::vector<std::uint8_t> known_;
};

// Sets the place of every crossing whose query event also meets another
// crossing, as the sweep's active list of the partners' side has it then.
// `events` are that side's (`side`) events in the event order; only those
// before the last such query are read. `crossings` is in query order.
// The replay keeps positions and ids as Index, the narrowest type that
// holds every triangle index and the absent mark.
template <class Index>
void place_partners_as(std::vector<Crossing>& crossings, const EventList& events,
                       std::uint64_t side, std::size_t triangles) {
  const std::size_t end = crossings.size();
  constexpr Index kAbsent = static_cast<Index>(-1);
  std::vector<Index> position(triangles, kAbsent);
  // The active list: ids[0, size). Never longer than the triangles.
  const std::unique_ptr<Index[]> ids(new Index[triangles]);
  std::size_t size = 0;
  std::size_t next = 0;
  for (std::size_t g = 0; g < end;) {
    std::size_t h = g + 1;
    while (h < end && !event_before(crossings[g].query, crossings[h].query)) ++h;
    if (crossings[g].query.side() == side || h - g < 2) {
      g = h;
      continue;
    }
    for (; next < events.size() && event_before(events[next], crossings[g].query); ++next) {
      const std::uint64_t t = events[next].triangle();
      if (events[next].kind() == 0) {
        if (position[t] != kAbsent) base::panic("collision sweep: a triangle started twice");
        position[t] = static_cast<Index>(size);
        ids[size++] = static_cast<Index>(t);
        continue;
      }
      const Index p = position[t];
      if (p == kAbsent) base::panic("collision sweep: an ended triangle was not active");
      position[t] = kAbsent;
      --size;
      if (p != size) {
        ids[p] = ids[size];
        position[ids[p]] = p;
      }
    }
    for (std::size_t k = g; k < h; ++k) {
      const Index p = base::checked_at(position, crossings[k].partner);
      // The pair test found the partner active at the query.
      if (p == kAbsent) base::panic("collision sweep: a crossing's partner was not active");
      crossings[k].place = p;
    }
    g = h;
  }
}

void place_partners(std::vector<Crossing>& crossings, const EventList& events, std::uint64_t side,
                    std::size_t triangles) {
  if (triangles < 0xFFFFFFFFu)
    place_partners_as<std::uint32_t>(crossings, events, side, triangles);
  else
    place_partners_as<std::size_t>(crossings, events, side, triangles);
}

// The narrow phase's view of one side's triangles, each found when a pair
// first needs it: a triangle is tested against several of the other side's.
class LazyTargets {
 public:
  explicit LazyTargets(const MeshTriangles& triangles) : triangles_(triangles), slot_(triangles.size(), kNone) {}
  const TargetTriangle& at(std::size_t i) {
    std::uint32_t& slot = slot_[i];
    if (slot == kNone) {
      slot = static_cast<std::uint32_t>(targets_.size());
      targets_.emplace_back(triangles_.points(i));
    }
    return targets_[slot];
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  const MeshTriangles& triangles_;
  std::vector<std::uint32_t> slot_;
  std::vector<TargetTriangle> targets_;
};

// The triangles of one side that some triangle of the other may not be
// apart from: those within the other side's reach. Once more than `most`
// are found the list stops there, one past it. Runs of triangles whose
// block box is out of reach are passed over whole. Both sides are bounded.
std::vector<std::uint64_t> within_reach(const CollisionMesh::Parts& side, const Reach& other,
                                        std::size_t most = static_cast<std::size_t>(-1)) {
  std::vector<std::uint64_t> near;
  near.reserve(std::min(side.triangles.size(), most == static_cast<std::size_t>(-1) ? most : most + 1));
  for (std::size_t k = 0; k < side.blocks.size(); ++k) {
    if (other.out_of_reach_finite(side.blocks[k])) continue;
    const std::size_t end = std::min(side.triangles.size(), (k + 1) * kBlock);
    for (std::size_t t = k * kBlock; t < end; ++t) {
      if (other.out_of_reach_finite(side.boxes[t])) continue;
      near.push_back(t);
      if (near.size() > most) return near;
    }
  }
  return near;
}

// The sweep's segments found pair by pair: every pair of triangles whose
// boxes may touch is tested when the sweep would test it (each is active at
// the later one's start) and as it would (box gap, then narrow phase), and
// the crossings are put in the sweep's order afterwards. Which pairs are
// tried, and in what order, changes nothing: every pair the sweep would
// test is tried once, and the order of the crossings is fixed by their
// events alone. Only an event that meets two crossings or more needs the
// active list of its partners' side, so the second side's events are sorted
// only when such an event is a first-side start, and then only up to the
// last of them; a pair with no crossing sorts nothing. Needs both sides'
// boxes finite, so that the reach and the grid list every near pair.
std::vector<MeshSegment> pairwise_segments(const CollisionMesh::Parts& first,
                                           const CollisionMesh::Parts& second) {
  const Vector3 axis = first.axis();
  LazyExtents first_extents(first, axis), second_extents(second, axis);
  LazyTargets first_targets(first.triangles), second_targets(second.triangles);
  // The side with more triangles asks about the other, whose grid costs
  // less to build; only its triangles near the other side ask at all.
  const bool ask_first = first.triangles.size() > second.triangles.size();
  const CollisionMesh::Parts& asking = ask_first ? first : second;
  const CollisionMesh::Parts& asked = ask_first ? second : first;
  const std::vector<std::uint64_t> asking_near = within_reach(asking, asked.reach);
  std::vector<Crossing> crossings;
  // One pair of triangles whose extents and boxes may meet.
  const auto try_pair = [&](std::uint64_t i, std::uint64_t j) {
    const TriangleBox& b0 = first.boxes[i];
    const TriangleBox& b1 = second.boxes[j];
    const double tol = pair_tolerance(b0, b1);
    if (boxes_apart(b0, b1, tol)) return;
    const Extent& e0 = first_extents.at(i);
    const Extent& e1 = second_extents.at(j);
    if (!e0.placed || !e1.placed) return;
    const SweepEvent start0 = sweep_event(e0.lo, 0, i, 0);
    const SweepEvent start1 = sweep_event(e1.lo, 1, j, 0);
    // The later start meets the pair while the other is active.
    const bool second_later = event_before(start0, start1);
    const SweepEvent query = second_later ? start1 : start0;
    const SweepEvent partner_end = second_later ? sweep_event(e0.hi, 0, i, 1) : sweep_event(e1.hi, 1, j, 1);
    if (!event_before(query, partner_end)) return;
    if (auto seg = crossing_segment(first.triangles, i, first_targets.at(i),
                                    second.triangles, j, second_targets.at(j), tol,
                                    b0.diagonal + b1.diagonal))
      crossings.push_back({query, second_later ? i : j, 0, *seg});
  };
  // Few near triangles on both sides (a hole's wall against a plate's face,
  // whose long triangles would fill many cells): every near pair is tried,
  // which costs less than the asked side's grid and its queries. The asked
  // side's near list is only read up to the most that allows.
  const std::size_t most_pairs = 32 * (asking_near.size() + asked.triangles.size());
  const std::vector<std::uint64_t> asked_near =
      asking_near.empty() ? std::vector<std::uint64_t>{}
                          : within_reach(asked, asking.reach, most_pairs / asking_near.size());
  if (asking_near.size() * asked_near.size() <= most_pairs) {
    for (const std::uint64_t a : asking_near) {
      if (!(ask_first ? first_extents.at(a) : second_extents.at(a)).placed) continue;
      for (const std::uint64_t b : asked_near) try_pair(ask_first ? a : b, ask_first ? b : a);
    }
  } else {
    const BoxGrid& grid = asked.grid();
    BoxGrid::Marks marks = grid.marks();
    std::vector<std::uint64_t> near;
    for (const std::uint64_t a : asking_near) {
      if (!(ask_first ? first_extents.at(a) : second_extents.at(a)).placed) continue;
      grid.candidates(asking.boxes[a], marks, near);
      for (const std::uint64_t b : near) try_pair(ask_first ? a : b, ask_first ? b : a);
    }
  }
  std::sort(crossings.begin(), crossings.end(), query_before);
  // Where a start meets several crossings, the active list of the other
  // side orders them. The first side's events are sorted once per mesh;
  // the second side's only up to the last first-side start that needs them.
  bool first_places = false;
  std::optional<SweepEvent> last_first_query;
  for (std::size_t g = 0; g < crossings.size();) {
    std::size_t h = g + 1;
    while (h < crossings.size() && !event_before(crossings[g].query, crossings[h].query)) ++h;
    if (h - g > 1) {
      if (crossings[g].query.side() == 0)
        last_first_query = crossings[g].query;
      else
        first_places = true;
    }
    g = h;
  }
  if (first_places) place_partners(crossings, first.first_side_events(), 0, first.triangles.size());
  if (last_first_query) {
    const EventList events = second.events(axis, 1, last_first_query);
    place_partners(crossings, events, 1, second.triangles.size());
  }
  std::sort(crossings.begin(), crossings.end(), query_before);
  std::vector<MeshSegment> segments;
  segments.reserve(crossings.size());
  for (const Crossing& c : crossings) segments.push_back(c.segment);
  return segments;
}

// The sweep itself: both sides' events merged, and each start tested
// against the other side's active list in its order. With `gridded`, grids
// pick the few active triangles near a finite-boxed start.
std::vector<MeshSegment> sweep_segments(const CollisionMesh::Parts& first,
                                        const CollisionMesh::Parts& second, bool gridded) {
  const std::array<const MeshTriangles*, 2> sides{&first.triangles, &second.triangles};
  const auto& triangles = [&](std::size_t side) -> const MeshTriangles& { return *sides[side]; };
  const EventList& first_events = first.first_side_events();
  const EventList second_events = second.events(first.axis(), 1);

  const std::array<const std::vector<TriangleBox>*, 2> box_lists{&first.boxes, &second.boxes};
  std::array<ActiveList, 2> active{ActiveList(first.triangles.size()),
                                   ActiveList(second.triangles.size())};
  // Grids find the few active triangles near a new one. The pairs are
  // still taken in the order of the other side's active list, so the
  // segments come out exactly as a walk over the whole list gives them.
  const std::array<const BoxGrid*, 2> grids{gridded ? &first.grid() : nullptr, gridded ? &second.grid() : nullptr};
  const std::array<const Reach*, 2> reaches{&first.reach, &second.reach};
  std::array<std::optional<BoxGrid::Marks>, 2> marks;
  if (gridded) {
    marks[0].emplace(grids[0]->marks());
    marks[1].emplace(grids[1]->marks());
  }
  std::vector<std::uint64_t> near;
  std::vector<std::pair<std::size_t, std::uint64_t>> ordered;  // (place, triangle)
  std::vector<MeshSegment> segments;
  // The two sorted lists in their merged order. Once either side has ended
  // its last triangle, nothing is left to test: every later start meets an
  // empty list on that side.
  std::size_t next0 = 0, next1 = 0;
  while (next0 < first_events.size() && next1 < second_events.size()) {
    const SweepEvent& event = event_before(second_events[next1], first_events[next0])
                                  ? second_events[next1++]
                                  : first_events[next0++];
    const std::uint64_t side = event.side();
    const std::uint64_t triangle = event.triangle();
    if (event.kind() == 1) {
      active[side].remove(triangle);
      continue;
    }
    const TriangleBox& mine = (*box_lists[side])[triangle];
    active[side].add(triangle, mine);
    // A large face crossed by a small one (a plate's top by a hole's wall)
    // sweeps mostly triangles far from every partner.
    if (reaches[1 - side]->out_of_reach(mine)) continue;
    const ActiveList& others = active[1 - side];
    const auto test = [&](std::uint64_t other, const TriangleBox& theirs) {
      // The first mesh's box first: a NaN diagonal makes the larger of the
      // two depend on the order. The gap test itself is symmetric.
      const double tol = side == 0 ? pair_tolerance(mine, theirs) : pair_tolerance(theirs, mine);
      if (boxes_apart(mine, theirs, tol)) return;
      const std::uint64_t i = side == 0 ? triangle : other;
      const std::uint64_t j = side == 0 ? other : triangle;
      if (auto seg = crossing_segment(triangles(0), i, triangles(1), j, tol,
                                      mine.diagonal + theirs.diagonal))
        segments.push_back(*seg);
    };
    if (!gridded || !finite_box(mine)) {
      for (std::size_t k = 0; k < others.size(); ++k) test(others.id(k), others.box(k));
      continue;
    }
    grids[1 - side]->candidates(mine, *marks[1 - side], near);
    ordered.clear();
    for (const std::uint64_t t : near)
      if (const std::optional<std::size_t> place = others.place(t)) ordered.emplace_back(*place, t);
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [place, t] : ordered) test(t, others.box(place));
  }
  return segments;
}

}  // namespace

std::vector<MeshSegment> mesh_collision_segments(const CollisionMesh& first_mesh,
                                                 const CollisionMesh& second_mesh) {
  const CollisionMesh::Parts& first = first_mesh.parts();
  const CollisionMesh::Parts& second = second_mesh.parts();
  if (first.mesh.positions.empty()) return {};
  // A triangle without a finite box can meet any other, which the
  // pair-by-pair search cannot list: such meshes are swept.
  if (first.reach.bounded && second.reach.bounded) return pairwise_segments(first, second);
  return sweep_segments(first, second, first.triangles.size() * second.triangles.size() >= kGridPairs);
}

std::vector<MeshSegment> mesh_collision_segments_by_sweep(const PolygonMesh& first,
                                                          const PolygonMesh& second) {
  if (first.positions.empty()) return {};
  const CollisionMesh a(first), b(second);
  return sweep_segments(a.parts(), b.parts(), false);
}

}  // namespace vantorel::kernel::mesh
