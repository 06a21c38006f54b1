#include "core/drawing/projection/occlusion.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/hash_mix.hpp"
#include "base/saturating_cast.hpp"
#include "base/total_order.hpp"
#include "core/drawing/projection/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::core::drawing::projection {

namespace {

// min/max in which a NaN operand loses to the other one.
double min_ignoring_nan(double a, double b) {
  if (a != a) return b;
  if (b != b) return a;
  return b < a ? b : a;
}
double max_ignoring_nan(double a, double b) {
  if (a != a) return b;
  if (b != b) return a;
  return b > a ? b : a;
}

bool in_closed_box(const Point2& min, const Point2& max, double u, double v) {
  return !(min.x > u || u > max.x || min.y > v || v > max.y);
}

bool finite_point(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The lowest depth the hidden test can find on the triangle at a point its
// weights accept: each weight is at least −kWeightSlack and they sum to 1,
// so the interpolated depth lies at most 2·kWeightSlack·(max − min) below
// the nearest corner; the margin covers the rounding of the weights and
// their products by orders of magnitude. −∞ where a depth is not finite.
double nearest_depth(const OccluderTriangle& t) {
  const double lo = std::min({t.depth_a, t.depth_b, t.depth_c});
  const double hi = std::max({t.depth_a, t.depth_b, t.depth_c});
  if (!std::isfinite(lo) || !std::isfinite(hi)) return -kInf;
  const double reach = std::max({std::abs(t.depth_a), std::abs(t.depth_b), std::abs(t.depth_c)});
  const double nearest = lo - 2.0 * kWeightSlack * (hi - lo) - kNearestDepthMargin * reach;
  return std::isfinite(nearest) ? nearest : -kInf;
}

// The cell of the coordinate w on an axis of n cells from lo, clamped to
// 0 … n−1: never decreasing in w, so a point inside two boxes has its cell
// inside the cell ranges of both.
std::size_t cell_index(double w, double lo, double cell, std::size_t n) {
  const double k = std::floor((w - lo) / cell);
  if (!(k > 0.0)) return 0;
  if (k >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<std::size_t>(k);
}

// Calls visit(p, min, max) with every probe p of the edge and the view box
// of the probes from the last box's end to it, every kAskedSegmentsPerBox
// segments and at its last probe; false as soon as a probe is off the
// finite numbers.
template <typename Visit>
bool visit_asked_boxes(const ProbedEdge& e, const Vector3& x, const Vector3& y, const Visit& visit) {
  const auto view = [&](const Point3& p) { return Point2{dot(p.to_vec(), x), dot(p.to_vec(), y)}; };
  const std::vector<Point3>& probes = e.probe_points();
  Point2 lo{kInf, kInf}, hi{-kInf, -kInf};
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const Point2 q = view(probes[i]);
    if (!finite_point(q)) return false;
    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    if (i % kAskedSegmentsPerBox != 0 && i + 1 != probes.size()) continue;
    visit(probes[i], lo, hi);
    lo = hi = q;  // the next box starts at this probe
  }
  return true;
}

// How many boxes visit_asked_boxes gives an edge of n probes: one at every
// kAskedSegmentsPerBox-th probe from the first, and one at the last where
// that is not among them.
std::size_t asked_box_count(std::size_t n) {
  if (n == 0) return 0;
  return (n - 1) / kAskedSegmentsPerBox + 1 + ((n - 1) % kAskedSegmentsPerBox != 0 ? 1 : 0);
}

// The cell of w on a grid of step q (q > 0), or w's bits where q is not.
std::uint64_t quantum_of(double w, double q) {
  if (q > 0.0) return static_cast<std::uint64_t>(base::saturating_cast<std::int64_t>(std::floor(w / q)));
  std::uint64_t bits = 0;
  std::memcpy(&bits, &w, sizeof bits);
  return bits;
}

// A hash of a run of boxes, the same for runs whose corners lie in the
// same cells of step q.
std::uint64_t boxes_hash(std::span<const AskedCells::Box> boxes, double q) {
  std::uint64_t h = base::splitmix64_finaliser(boxes.size());
  for (const AskedCells::Box& box : boxes)
    for (const double w : {box.min.x, box.min.y, box.max.x, box.max.y})
      h = base::splitmix64_finaliser(h ^ quantum_of(w, q)) + base::kGoldenRatio64;
  return h;
}

bool within(const Point2& a, const Point2& b, double q) { return std::abs(a.x - b.x) <= q && std::abs(a.y - b.y) <= q; }

// Joins into the boxes of an earlier edge those of each edge whose boxes
// lie, corner for corner, within q of its (first_box[k] … first_box[k + 1]
// are edge k's), and leaves them out. Edges are hashed on cells far coarser
// than q, so that two within q of one another mostly share a hash. Holes
// lined up along the line of sight lay their edges on one another (to
// rounding), and each ring's
// boxes then stood once for every hole of the row in the cells they meet:
// a triangle beside them looked at them all, the row longer as the grid
// grew. A box only answers whether the hidden test may be asked within a
// triangle's box, so the box that holds both (at most q larger) answers
// for the two. An edge is compared with the first edge of its hash only:
// one whose match goes unseen keeps its boxes, which is merely slower.
constexpr double kJoinedHashCells = 1024.0;

void join_repeated_edges(std::vector<AskedCells::Box>& boxes, const std::vector<std::size_t>& first_box,
                         double q) {
  const std::size_t edges = first_box.size() - 1;
  const auto count = [&](std::size_t k) { return first_box[k + 1] - first_box[k]; };
  const auto of_edge = [&](std::size_t k) { return std::span(boxes).subspan(first_box[k], count(k)); };
  const std::vector<std::uint64_t> hashes =
      kernel::parallel_map(edges, [&](std::size_t k) { return boxes_hash(of_edge(k), q * kJoinedHashCells); });
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> earlier(edges, kNone);
  {
    std::unordered_map<std::uint64_t, std::size_t> first_with;
    first_with.reserve(edges);
    for (std::size_t k = 0; k < edges; ++k) {
      if (count(k) == 0) continue;
      const auto [at, added] = first_with.emplace(hashes[k], k);
      if (!added) earlier[k] = at->second;
    }
  }
  const std::vector<char> repeated = kernel::parallel_map(edges, [&](std::size_t k) -> char {
    const std::size_t e = earlier[k];
    if (e == kNone || count(e) != count(k)) return 0;
    const auto mine = of_edge(k), theirs = of_edge(e);
    for (std::size_t i = 0; i < mine.size(); ++i)
      if (!within(mine[i].min, theirs[i].min, q) || !within(mine[i].max, theirs[i].max, q)) return 0;
    return 1;
  });
  std::vector<std::size_t> kept_first(edges + 1, 0);
  for (std::size_t k = 0; k < edges; ++k) kept_first[k + 1] = kept_first[k] + (repeated[k] ? 0 : count(k));
  if (kept_first.back() == boxes.size()) return;
  for (std::size_t k = 0; k < edges; ++k) {
    if (!repeated[k]) continue;
    const auto mine = of_edge(k), theirs = of_edge(earlier[k]);
    for (std::size_t i = 0; i < mine.size(); ++i) {
      theirs[i].min = {std::min(theirs[i].min.x, mine[i].min.x), std::min(theirs[i].min.y, mine[i].min.y)};
      theirs[i].max = {std::max(theirs[i].max.x, mine[i].max.x), std::max(theirs[i].max.y, mine[i].max.y)};
    }
  }
  std::vector<AskedCells::Box> kept(kept_first.back());
  kernel::parallel_for_index(edges, [&](std::size_t k) {
    if (!repeated[k])
      std::copy_n(boxes.begin() + static_cast<std::ptrdiff_t>(first_box[k]), count(k),
                  kept.begin() + static_cast<std::ptrdiff_t>(kept_first[k]));
  });
  boxes = std::move(kept);
}

}  // namespace

ViewBox occluder_box(Point2 a, Point2 b, Point2 c) {
  return {{min_ignoring_nan(min_ignoring_nan(a.x, b.x), c.x), min_ignoring_nan(min_ignoring_nan(a.y, b.y), c.y)},
          {max_ignoring_nan(max_ignoring_nan(a.x, b.x), c.x), max_ignoring_nan(max_ignoring_nan(a.y, b.y), c.y)}};
}

OccluderTriangle make_occluder(Point2 a, Point2 b, Point2 c, double depth_a, double depth_b,
                               double depth_c) {
  const double bu = b.x - a.x, bv = b.y - a.y;
  const double cu = c.x - a.x, cv = c.y - a.y;
  const double det = bu * cv - bv * cu;
  OccluderTriangle t;
  t.wb_u = cv / det;
  t.wb_v = -cu / det;
  t.wc_u = -bv / det;
  t.wc_v = bu / det;
  t.a = a;
  const ViewBox box = occluder_box(a, b, c);
  t.min = box.min;
  t.max = box.max;
  t.depth_a = depth_a;
  t.depth_b = depth_b;
  t.depth_c = depth_c;
  return t;
}

namespace {

// The nodes of the subtree over `count` triangles: a leaf up to 4, else a
// node over halves of count / 2 and the rest (as build_nodes splits).
std::size_t occluder_bvh_nodes(std::size_t count) {
  if (count <= 4) return 1;
  const std::size_t mid = count / 2;
  return 1 + occluder_bvh_nodes(mid) + occluder_bvh_nodes(count - mid);
}

// The subtree over `items`, which stand at positions start … of the
// hierarchy's order, written at nodes[index] on (in depth-first order, its
// node first: the left subtree follows it, then the right one); the number
// of the first node past it. triangle(item) is the triangle an item stands
// for. Items are triangles' numbers, or the triangles themselves where the
// build may move them into the order it makes: a node's triangles then lie
// side by side, for the build that scans them at every level and for the
// walk, where reaching each one through the order missed the cache at
// nearly every read once a view held hundreds of thousands. The halves of a
// large subtree are built on the pool, each into its own nodes (their
// numbers follow from the counts alone), so the hierarchy is the one a
// build in order makes.
// The extent of a run of triangles' box centres, which chooses the axis a
// node splits along. Joined in order, the runs give the bits of one walk:
// each minimum (maximum) keeps the earlier of equal values and passes over
// what is not a number, and none starts as one.
struct CentreBounds {
  Point2 min{kInf, kInf}, max{-kInf, -kInf};

  void add(const OccluderTriangle& t) {
    const double cx = (t.min.x + t.max.x) / 2.0, cy = (t.min.y + t.max.y) / 2.0;
    min = {min_ignoring_nan(min.x, cx), min_ignoring_nan(min.y, cy)};
    max = {max_ignoring_nan(max.x, cx), max_ignoring_nan(max.y, cy)};
  }
  void join(const CentreBounds& r) {
    min = {min_ignoring_nan(min.x, r.min.x), min_ignoring_nan(min.y, r.min.y)};
    max = {max_ignoring_nan(max.x, r.max.x), max_ignoring_nan(max.y, r.max.y)};
  }
};

// A node's box and the nearest depth below it: of a leaf's triangles, or
// of an inner node's two children. Those are the least and greatest of the
// same numbers as over all the node's triangles, so a node is bounded from
// its children once they are built: each triangle's box and nearest depth
// are read once, at its leaf. Read at every level above it, they took a
// fifth of the build (a view of hundreds of thousands of occluders has
// some seventeen levels).
struct NodeBounds {
  Point2 min{kInf, kInf}, max{-kInf, -kInf};
  double nearest = kInf;

  void add(const OccluderTriangle& t) {
    nearest = std::min(nearest, nearest_depth(t));
    min = {min_ignoring_nan(min.x, t.min.x), min_ignoring_nan(min.y, t.min.y)};
    max = {max_ignoring_nan(max.x, t.max.x), max_ignoring_nan(max.y, t.max.y)};
  }
  void join(const OccluderBvhNode& n) {
    nearest = std::min(nearest, n.nearest);
    min = {min_ignoring_nan(min.x, n.min.x), min_ignoring_nan(min.y, n.min.y)};
    max = {max_ignoring_nan(max.x, n.max.x), max_ignoring_nan(max.y, n.max.y)};
  }
};

// Moves the `mid` items of the smallest keys (by totalOrder) before the
// others, on the pool, as nth_element does on one thread (the items on
// either side in another order). Of the items whose key is the mid-th
// smallest, the first ones in the list go before. Each item that stands on
// the wrong side is swapped with the one of the same rank on the other:
// the items move in place, and a list of hundreds of thousands of
// occluders no longer waits on one thread at the top of the hierarchy.
// Besides the items it holds a key, and then a 32-bit position, for each.
template <class Item, class Key>
void split_at_on_pool(std::span<Item> items, std::size_t mid, const Key& key) {
  const std::size_t count = items.size();
  const std::size_t runs = (count + kOccluderSplitPerRun - 1) / kOccluderSplitPerRun;
  const auto run_range = [&](std::size_t r) {
    return std::pair{r * kOccluderSplitPerRun, std::min(count, (r + 1) * kOccluderSplitPerRun)};
  };
  double pivot = 0.0;
  {
    std::vector<double, UnwrittenAllocator<double>> keys(count);
    kernel::parallel_for_index(runs, [&](std::size_t r) {
      const auto [begin, end] = run_range(r);
      for (std::size_t i = begin; i < end; ++i) keys[i] = key(items[i]);
    });
    std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(mid), keys.end(),
                     [](double x, double y) { return base::total_order_less(x, y); });
    pivot = keys[mid];
  }
  struct Tally {
    std::size_t less = 0, equal = 0;
  };
  const std::vector<Tally> tallies = kernel::parallel_map(runs, [&](std::size_t r) {
    Tally t;
    const auto [begin, end] = run_range(r);
    for (std::size_t i = begin; i < end; ++i) {
      const double k = key(items[i]);
      if (base::total_order_less(k, pivot)) ++t.less;
      else if (!base::total_order_less(pivot, k)) ++t.equal;
    }
    return t;
  });
  std::size_t less = 0;
  for (const Tally& t : tallies) less += t.less;
  // The equal keys that go before, and how many equal keys the runs
  // before each one hold.
  const std::size_t equal_before = mid - less;
  std::vector<std::size_t> equal_seen(runs + 1, 0);
  for (std::size_t r = 0; r < runs; ++r) equal_seen[r + 1] = equal_seen[r] + tallies[r].equal;
  // Calls act(i, before) for each item of run r, before: whether it goes
  // before the split.
  const auto each_side = [&](std::size_t r, const auto& act) {
    std::size_t seen = equal_seen[r];
    const auto [begin, end] = run_range(r);
    for (std::size_t i = begin; i < end; ++i) {
      const double k = key(items[i]);
      bool before = base::total_order_less(k, pivot);
      if (!before && !base::total_order_less(pivot, k)) before = seen++ < equal_before;
      act(i, before);
    }
  };
  // The misplaced items of each run: after the split in the part before
  // it, or before it in the part after.
  const std::vector<std::size_t> misplaced = kernel::parallel_map(runs, [&](std::size_t r) {
    std::size_t n = 0;
    each_side(r, [&](std::size_t i, bool before) { n += (i < mid) != before ? 1 : 0; });
    return n;
  });
  std::vector<std::size_t> first(runs + 1, 0);
  for (std::size_t r = 0; r < runs; ++r) first[r + 1] = first[r] + misplaced[r];
  std::vector<std::uint32_t, UnwrittenAllocator<std::uint32_t>> at(first.back());
  kernel::parallel_for_index(runs, [&](std::size_t r) {
    std::size_t next = first[r];
    each_side(r, [&](std::size_t i, bool before) {
      if ((i < mid) != before) at[next++] = static_cast<std::uint32_t>(i);
    });
  });
  // `at` lists the misplaced items in list order: those in the part before
  // the split first, then as many in the part after it (the split leaves
  // mid items before it); the k-th of the one swaps with the k-th of the
  // other.
  const std::size_t pairs = at.size() / 2;
  kernel::parallel_for_index((pairs + kOccluderSplitPerRun - 1) / kOccluderSplitPerRun, [&](std::size_t r) {
    const std::size_t end = std::min(pairs, (r + 1) * kOccluderSplitPerRun);
    for (std::size_t k = r * kOccluderSplitPerRun; k < end; ++k) std::swap(items[at[k]], items[at[pairs + k]]);
  });
}

template <class Item, class Triangle, class Nodes>
std::size_t build_nodes(std::span<Item> items, std::size_t start, Nodes& nodes,
                        std::size_t index, const Triangle& triangle) {
  const std::size_t count = items.size();
  if (count <= 4) {
    NodeBounds bounds;
    for (const Item& item : items) bounds.add(triangle(item));
    base::checked_at(nodes, index) = {bounds.min, bounds.max, start, count, 0, 0, bounds.nearest};
    return index + 1;
  }
  const bool on_pool =
      count >= kOccluderSplitOnPoolFrom && count <= std::numeric_limits<std::uint32_t>::max();
  CentreBounds centres;
  if (on_pool) {
    const std::size_t runs = (count + kOccluderSplitPerRun - 1) / kOccluderSplitPerRun;
    for (const CentreBounds& r : kernel::parallel_map(runs, [&](std::size_t r) {
           CentreBounds b;
           const std::size_t end = std::min(count, (r + 1) * kOccluderSplitPerRun);
           for (std::size_t i = r * kOccluderSplitPerRun; i < end; ++i) b.add(triangle(items[i]));
           return b;
         }))
      centres.join(r);
  } else {
    for (const Item& item : items) centres.add(triangle(item));
  }

  // An extent that is not a number fails the comparison and selects v.
  const bool along_u = (centres.max.x - centres.min.x) >= (centres.max.y - centres.min.y);
  const auto key = [&](const Item& item) {
    const OccluderTriangle& t = triangle(item);
    return along_u ? t.min.x + t.max.x : t.min.y + t.max.y;
  };
  const std::size_t mid = count / 2;
  if (on_pool) {
    split_at_on_pool(items, mid, key);
  } else {
    std::nth_element(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(mid), items.end(),
                     [&](const Item& x, const Item& y) { return base::total_order_less(key(x), key(y)); });
  }
  const std::size_t left = index + 1;
  std::size_t right = 0, past = 0;
  if (count >= kOccluderBvhForkFrom) {
    right = left + occluder_bvh_nodes(mid);
    past = right + occluder_bvh_nodes(count - mid);
    kernel::fork_join([&] { build_nodes(items.first(mid), start, nodes, left, triangle); },
                      [&] { build_nodes(items.subspan(mid), start + mid, nodes, right, triangle); });
  } else {
    right = build_nodes(items.first(mid), start, nodes, left, triangle);
    past = build_nodes(items.subspan(mid), start + mid, nodes, right, triangle);
  }
  NodeBounds bounds;
  bounds.join(nodes[left]);
  bounds.join(nodes[right]);
  base::checked_at(nodes, index) = {bounds.min, bounds.max, start, 0, left, right, bounds.nearest};
  return past;
}

}  // namespace

OccluderBvh make_occluder_bvh(OccluderList triangles) {
  OccluderBvh bvh;
  bvh.triangles = std::move(triangles);
  const std::size_t n = bvh.triangles.size();
  // Written on the pool, in runs (the list is left unwritten by resize).
  bvh.order.resize(n);
  kernel::parallel_for_index((n + kOccluderOrderPerRun - 1) / kOccluderOrderPerRun, [&](std::size_t r) {
    const std::size_t end = std::min(n, (r + 1) * kOccluderOrderPerRun);
    for (std::size_t i = r * kOccluderOrderPerRun; i < end; ++i) bvh.order[i] = i;
  });
  if (n >= 1) {
    // Sized once, as the triangles are, and each node written once by the
    // build. The triangles are moved into the order the build makes, which
    // is then the order of their positions.
    bvh.nodes.resize(occluder_bvh_nodes(n));
    build_nodes(std::span(bvh.triangles), 0, bvh.nodes, 0,
                [](const OccluderTriangle& t) -> const OccluderTriangle& { return t; });
  }
  return bvh;
}

AskedCells asked_cells(std::span<const ProbedEdge> edges, const Vector3& x_axis, const Vector3& y_axis) {
  AskedCells out;
  // Each edge's boxes are found on the pool and written where the boxes of
  // the edges before it end, so the list is the one a walk in edge order
  // makes: on one thread a view of hundreds of holes took longer here than
  // in choosing its occluders on all of them.
  std::vector<std::size_t> first_box(edges.size() + 1, 0);
  for (std::size_t k = 0; k < edges.size(); ++k)
    first_box[k + 1] = first_box[k] + asked_box_count(edges[k].probe_points().size());
  struct Visited {
    double magnitude = 0.0;
    bool finite = true;
  };
  std::vector<Visited> visited;
  if (first_box.back() < std::numeric_limits<std::uint32_t>::max()) {
    out.boxes.resize(first_box.back());
    visited = kernel::parallel_map(edges.size(), [&](std::size_t k) {
      Visited v;
      std::size_t at = first_box[k];
      v.finite = visit_asked_boxes(edges[k], x_axis, y_axis, [&](const Point3& p, Point2 lo, Point2 hi) {
        v.magnitude = std::max(v.magnitude, std::abs(p.x) + std::abs(p.y) + std::abs(p.z));
        base::checked_at(out.boxes, at++) = {lo, hi};
      });
      return v;
    });
  }
  double magnitude = 0.0;
  bool finite = true;
  for (const Visited& v : visited) {
    magnitude = std::max(magnitude, v.magnitude);
    finite = finite && v.finite;
  }
  if (!finite || !std::isfinite(magnitude) || first_box.back() >= std::numeric_limits<std::uint32_t>::max()) {
    out.everywhere = true;
    out.boxes.clear();
    return out;
  }
  if (out.boxes.empty()) return out;  // no probes: nothing is asked
  const double margin = magnitude * kAskedMarginPerMagnitude;
  join_repeated_edges(out.boxes, first_box, margin);
  // The boxes are grown, and the cells sized, counted and listed, on the
  // pool in runs of boxes; the extent joined in run order (a minimum that
  // keeps the earlier of equal values gives the bits of one walk).
  const std::size_t box_count = out.boxes.size();
  const std::size_t box_runs = (box_count + kAskedBoxesPerRun - 1) / kAskedBoxesPerRun;
  const auto box_range = [&](std::size_t r) {
    return std::pair{r * kAskedBoxesPerRun, std::min(box_count, (r + 1) * kAskedBoxesPerRun)};
  };
  struct Extent {
    Point2 min{kInf, kInf}, max{-kInf, -kInf};
  };
  const std::vector<Extent> extents = kernel::parallel_map(box_runs, [&](std::size_t r) {
    Extent e;
    const auto [begin, end] = box_range(r);
    for (std::size_t k = begin; k < end; ++k) {
      AskedCells::Box& box = out.boxes[k];
      box.min = {box.min.x - margin, box.min.y - margin};
      box.max = {box.max.x + margin, box.max.y + margin};
      e.min = {std::min(e.min.x, box.min.x), std::min(e.min.y, box.min.y)};
      e.max = {std::max(e.max.x, box.max.x), std::max(e.max.y, box.max.y)};
    }
    return e;
  });
  for (const Extent& e : extents) {
    out.min = {std::min(out.min.x, e.min.x), std::min(out.min.y, e.min.y)};
    out.max = {std::max(out.max.x, e.max.x), std::max(out.max.y, e.max.y)};
  }
  // Square cells, about kAskedCellsPerBox of them a box over the boxes'
  // extent, so that a cell lists few boxes however many the view asks
  // about: a grid of holes seen side-on lays its rings on one another, and
  // on a grid of fixed cells a triangle beside them looked at every ring of
  // the row behind it. Coarser where the boxes would be listed in too many
  // cells.
  const double extent_u = out.max.x - out.min.x, extent_v = out.max.y - out.min.y;
  const double boxes = static_cast<double>(out.boxes.size());
  out.cell = std::max(std::sqrt(extent_u * extent_v / (kAskedCellsPerBox * boxes)),
                      std::max(extent_u, extent_v) / kAskedCellsPerSide);
  if (!(out.cell > 0.0) || !std::isfinite(out.cell)) out.cell = 1.0;
  const auto cells_along = [&](double extent) {
    return static_cast<std::size_t>(std::clamp(std::floor(extent / out.cell) + 1.0, 1.0, kAskedCellsPerSide));
  };
  struct Span {
    std::size_t i0, i1, j0, j1;
  };
  const auto span_of = [&](const AskedCells::Box& box) {
    return Span{cell_index(box.min.x, out.min.x, out.cell, out.nu), cell_index(box.max.x, out.min.x, out.cell, out.nu),
                cell_index(box.min.y, out.min.y, out.cell, out.nv), cell_index(box.max.y, out.min.y, out.cell, out.nv)};
  };
  const double room =
      std::min(kAskedListedPerBox * boxes, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
  for (;;) {
    out.nu = cells_along(extent_u);
    out.nv = cells_along(extent_v);
    // Whole numbers far below 2^53: the sum is exact in any order.
    double listed = 0.0;
    for (const double part : kernel::parallel_map(box_runs, [&](std::size_t r) {
           double sum = 0.0;
           const auto [begin, end] = box_range(r);
           for (std::size_t k = begin; k < end; ++k) {
             const Span s = span_of(out.boxes[k]);
             sum += static_cast<double>(s.i1 - s.i0 + 1) * static_cast<double>(s.j1 - s.j0 + 1);
           }
           return sum;
         }))
      listed += part;
    if (listed <= room || (out.nu == 1 && out.nv == 1)) break;
    out.cell *= 2.0;
  }

  // Each box's cells: counted, then listed in box order. The grid's rows
  // are dealt to bands, each band taking the boxes that reach it in box
  // order, so every cell's list is the one a walk in box order makes.
  const std::size_t bands = std::min(out.nu, kAskedCellBands);
  const auto band_of = [&](std::size_t i) { return i * bands / out.nu; };
  std::vector<std::vector<std::uint32_t>> reaching(bands);
  {
    // Each run's boxes for each band, joined in run order.
    std::vector<std::vector<std::vector<std::uint32_t>>> found =
        kernel::parallel_map(box_runs, [&](std::size_t r) {
          std::vector<std::vector<std::uint32_t>> own(bands);
          const auto [begin, end] = box_range(r);
          for (std::size_t k = begin; k < end; ++k) {
            const Span s = span_of(out.boxes[k]);
            for (std::size_t b = band_of(s.i0); b <= band_of(s.i1); ++b) own[b].push_back(static_cast<std::uint32_t>(k));
          }
          return own;
        });
    kernel::parallel_for_index(bands, [&](std::size_t b) {
      std::size_t n = 0;
      for (const auto& own : found) n += own[b].size();
      reaching[b].reserve(n);
      for (const auto& own : found) reaching[b].insert(reaching[b].end(), own[b].begin(), own[b].end());
    });
  }
  // The rows of band b: from the first row whose band is b.
  std::vector<std::size_t> band_row(bands + 1, out.nu);
  for (std::size_t i = out.nu; i-- > 0;) band_row[band_of(i)] = i;
  const auto each_cell_in_band = [&](std::size_t b, const AskedCells::Box& box, const auto& act) {
    const Span s = span_of(box);
    const std::size_t i0 = std::max(s.i0, band_row[b]), i1 = std::min(s.i1, band_row[b + 1] - 1);
    for (std::size_t i = i0; i <= i1; ++i)
      for (std::size_t j = s.j0; j <= s.j1; ++j) act(i * out.nv + j);
  };
  out.first.assign(out.nu * out.nv + 1, 0);
  kernel::parallel_for_index(bands, [&](std::size_t b) {
    for (const std::uint32_t k : reaching[b])
      each_cell_in_band(b, out.boxes[k], [&](std::size_t c) { ++out.first[c + 1]; });
  });
  for (std::size_t c = 0; c < out.nu * out.nv; ++c) out.first[c + 1] += out.first[c];
  out.listed.resize(out.first.back());
  std::vector<std::uint32_t> next(out.first.begin(), out.first.end() - 1);
  kernel::parallel_for_index(bands, [&](std::size_t b) {
    for (const std::uint32_t k : reaching[b])
      each_cell_in_band(b, out.boxes[k], [&](std::size_t c) { out.listed[next[c]++] = k; });
  });
  return out;
}

bool AskedCells::may_ask_within(const Point2& box_min, const Point2& box_max) const {
  if (everywhere || !finite_point(box_min) || !finite_point(box_max)) return true;
  if (boxes.empty()) return false;
  if (box_max.x < min.x || box_min.x > max.x || box_max.y < min.y || box_min.y > max.y) return false;
  const std::size_t i0 = cell_index(box_min.x, min.x, cell, nu), i1 = cell_index(box_max.x, min.x, cell, nu);
  const std::size_t j0 = cell_index(box_min.y, min.y, cell, nv), j1 = cell_index(box_max.y, min.y, cell, nv);
  if ((i1 - i0 + 1) * (j1 - j0 + 1) > kAskedCellsLooked) return true;
  for (std::size_t i = i0; i <= i1; ++i) {
    for (std::size_t j = j0; j <= j1; ++j) {
      const std::size_t c = i * nv + j;
      for (std::uint32_t k = first[c]; k < first[c + 1]; ++k) {
        const Box& b = boxes[listed[k]];
        if (!(b.max.x < box_min.x || b.min.x > box_max.x || b.max.y < box_min.y || b.min.y > box_max.y))
          return true;
      }
    }
  }
  return false;
}

bool inside_loops(const std::vector<ViewLoop>& loops, double u, double v) {
  bool inside = false;
  for (const ViewLoop& loop : loops) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point2& pi = loop[i];
      const Point2& pj = loop[(i + 1) % n];
      if ((pi.y > v) != (pj.y > v)) {
        const double x = pi.x + (pj.x - pi.x) * (v - pi.y) / (pj.y - pi.y);
        if (x > u) inside = !inside;
      }
    }
  }
  return inside;
}

bool OcclusionTest::is_hidden(double u, double v, double depth) const {
  if (bvh != nullptr && !bvh->nodes.empty()) {
    const auto hides = [&](const OccluderTriangle& t) {
      if (!in_closed_box(t.min, t.max, u, v)) return false;
      const double du = u - t.a.x, dv = v - t.a.y;
      const double wb = t.wb_u * du + t.wb_v * dv;
      const double wc = t.wc_u * du + t.wc_v * dv;
      const double wa = 1.0 - wb - wc;
      if (wa < -kWeightSlack || wb < -kWeightSlack || wc < -kWeightSlack) return false;
      return depth - std::max(tol, t.facet_slack) > wa * t.depth_a + wb * t.depth_b + wc * t.depth_c;
    };
    // The triangle that hid the last point this thread asked about (none
    // after a point nothing hid), asked first: along a hidden run of an
    // edge the next probe mostly lies behind the same one. Any triangle that
    // hides the point answers, and the walk finds every one.
    thread_local const OccluderBvh* hinted = nullptr;
    thread_local std::size_t hint = 0;
    if (hinted == bvh && hint < bvh->triangles.size() && hides(bvh->triangles[hint])) return true;
    // Reused by every call on this thread, so the walk does not allocate.
    thread_local std::vector<std::size_t> stack;
    stack.clear();
    stack.push_back(0);
    // A triangle hides the point only where its depth lies more than
    // max(tol, facet slack) ≥ tol in front of it (rounding keeps that order).
    const double reach = depth - tol;
    while (!stack.empty()) {
      const OccluderBvhNode& node = base::checked_at(bvh->nodes, stack.back());
      stack.pop_back();
      if (!in_closed_box(node.min, node.max, u, v) || reach <= node.nearest) continue;
      if (node.count == 0) {
        // The nearer half is walked first (popped first): any triangle that
        // hides the point answers, and the nearer ones hide the most.
        if (bvh->nodes[node.left].nearest < bvh->nodes[node.right].nearest) {
          stack.push_back(node.right);
          stack.push_back(node.left);
        } else {
          stack.push_back(node.left);
          stack.push_back(node.right);
        }
        continue;
      }
      for (std::size_t k = node.start; k < node.start + node.count; ++k) {
        const std::size_t index = base::checked_at(bvh->order, k);
        if (hides(base::checked_at(bvh->triangles, index))) {
          hinted = bvh;
          hint = index;
          stack.clear();
          return true;
        }
      }
    }
    hinted = nullptr;
  }
  if (section != nullptr && section_depth.has_value() && depth > *section_depth + tol) {
    return inside_loops(*section, u, v);
  }
  return false;
}

std::weak_ordering edge_piece_order(const EdgePiece& a, const EdgePiece& b,
                                    std::span<const ProbedEdge> edges) {
  if (a.visible != b.visible) return a.visible ? std::weak_ordering::less : std::weak_ordering::greater;
  const ProbedEdge& ea = base::checked_at(edges, a.edge);
  const ProbedEdge& eb = base::checked_at(edges, b.edge);
  const EdgeClass ca = ea.piece_class(a.visible), cb = eb.piece_class(b.visible);
  if (ca != cb) {
    return static_cast<int>(ca) < static_cast<int>(cb) ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  return base::total_order_compare(ea.mean_depth, eb.mean_depth);
}

}  // namespace vantorel::core::drawing::projection
