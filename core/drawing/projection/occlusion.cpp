#include "core/drawing/projection/occlusion.hpp"

#include <algorithm>

#include "base/checked.hpp"
#include "base/total_order.hpp"
#include "core/drawing/projection/tolerances.hpp"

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

}  // namespace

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
  t.b = b;
  t.c = c;
  t.min = {min_ignoring_nan(min_ignoring_nan(a.x, b.x), c.x),
           min_ignoring_nan(min_ignoring_nan(a.y, b.y), c.y)};
  t.max = {max_ignoring_nan(max_ignoring_nan(a.x, b.x), c.x),
           max_ignoring_nan(max_ignoring_nan(a.y, b.y), c.y)};
  t.depth_a = depth_a;
  t.depth_b = depth_b;
  t.depth_c = depth_c;
  return t;
}

std::size_t build_occluder_bvh(std::span<const OccluderTriangle> triangles,
                               std::vector<std::size_t>& order, std::size_t start,
                               std::size_t count, std::vector<OccluderBvhNode>& nodes) {
  Point2 box_min{kInf, kInf}, box_max{-kInf, -kInf};
  Point2 cen_min{kInf, kInf}, cen_max{-kInf, -kInf};
  for (std::size_t k = start; k < start + count; ++k) {
    const OccluderTriangle& t = base::checked_at(triangles, base::checked_at(order, k));
    box_min = {min_ignoring_nan(box_min.x, t.min.x), min_ignoring_nan(box_min.y, t.min.y)};
    box_max = {max_ignoring_nan(box_max.x, t.max.x), max_ignoring_nan(box_max.y, t.max.y)};
    const double cx = (t.min.x + t.max.x) / 2.0, cy = (t.min.y + t.max.y) / 2.0;
    cen_min = {min_ignoring_nan(cen_min.x, cx), min_ignoring_nan(cen_min.y, cy)};
    cen_max = {max_ignoring_nan(cen_max.x, cx), max_ignoring_nan(cen_max.y, cy)};
  }
  const std::size_t index = nodes.size();
  nodes.push_back({box_min, box_max, start, count, 0, 0});
  if (count <= 4) return index;

  // An extent that is not a number fails the comparison and selects v.
  const bool along_u = (cen_max.x - cen_min.x) >= (cen_max.y - cen_min.y);
  const auto key = [&](std::size_t i) {
    const OccluderTriangle& t = triangles[i];
    return along_u ? t.min.x + t.max.x : t.min.y + t.max.y;
  };
  const std::size_t mid = count / 2;
  const auto first = order.begin() + static_cast<std::ptrdiff_t>(start);
  std::nth_element(first, first + static_cast<std::ptrdiff_t>(mid),
                   first + static_cast<std::ptrdiff_t>(count),
                   [&](std::size_t x, std::size_t y) { return base::total_order_less(key(x), key(y)); });
  const std::size_t left = build_occluder_bvh(triangles, order, start, mid, nodes);
  const std::size_t right = build_occluder_bvh(triangles, order, start + mid, count - mid, nodes);
  nodes[index].count = 0;
  nodes[index].left = left;
  nodes[index].right = right;
  return index;
}

OccluderBvh make_occluder_bvh(std::vector<OccluderTriangle> triangles) {
  OccluderBvh bvh;
  bvh.triangles = std::move(triangles);
  const std::size_t n = bvh.triangles.size();
  bvh.order.resize(n);
  for (std::size_t i = 0; i < n; ++i) bvh.order[i] = i;
  if (n >= 1) build_occluder_bvh(bvh.triangles, bvh.order, 0, n, bvh.nodes);
  return bvh;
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
    // Reused by every call on this thread, so the walk does not allocate.
    thread_local std::vector<std::size_t> stack;
    stack.clear();
    stack.push_back(0);
    while (!stack.empty()) {
      const OccluderBvhNode& node = base::checked_at(bvh->nodes, stack.back());
      stack.pop_back();
      if (!in_closed_box(node.min, node.max, u, v)) continue;
      if (node.count == 0) {
        stack.push_back(node.left);
        stack.push_back(node.right);
        continue;
      }
      for (std::size_t k = node.start; k < node.start + node.count; ++k) {
        const OccluderTriangle& t = base::checked_at(bvh->triangles, base::checked_at(bvh->order, k));
        if (!in_closed_box(t.min, t.max, u, v)) continue;
        const double du = u - t.a.x, dv = v - t.a.y;
        const double wb = t.wb_u * du + t.wb_v * dv;
        const double wc = t.wc_u * du + t.wc_v * dv;
        const double wa = 1.0 - wb - wc;
        if (wa < -kWeightSlack || wb < -kWeightSlack || wc < -kWeightSlack) continue;
        if (depth - std::max(tol, t.facet_slack) > wa * t.depth_a + wb * t.depth_b + wc * t.depth_c) {
          stack.clear();
          return true;
        }
      }
    }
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
