#include "core/drawing/projection/summaries.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/checked.hpp"
#include "base/total_order.hpp"
#include "core/drawing/projection/grids.hpp"
#include "core/drawing/projection/tolerances.hpp"

namespace vantorel::core::drawing::projection {

namespace {

Point2 view_point(const Point3& p, const ViewFrame& f) {
  return {dot(p.to_vec(), f.x_axis), dot(p.to_vec(), f.y_axis)};
}

double distance(const Point2& a, const Point2& b) {
  const double du = a.x - b.x, dv = a.y - b.y;
  return std::sqrt(du * du + dv * dv);
}

bool finite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Numbered view points by the cells (of 2j) they lie in: a point within j
// of another lies in one of the 3 × 3 cells around the other's, so a view
// of many holes pairs its rings with their axes without looking at every
// axis for every ring. With a finite j, points off the finite numbers lie
// within j of none and are left out; a j that is not a positive finite
// number offers every point to every query.
class NearPoints {
 public:
  explicit NearPoints(double j) : everywhere_(!(j > 0.0 && std::isfinite(j))), cell_(2.0 * j) {}
  void add(const Point2& p, std::size_t index) {
    if (everywhere_) all_.push_back(index);
    else if (finite(p)) cells_[cell_of(p)].push_back(index);
  }
  // The numbers of the points that may lie within j of p, ascending.
  std::vector<std::size_t> near(const Point2& p) const {
    if (everywhere_) return all_;
    std::vector<std::size_t> found;
    if (!finite(p)) return found;
    const GridCell c = cell_of(p);
    for (std::int64_t du = -1; du <= 1; ++du) {
      // Cells beyond the saturated extremes do not exist.
      if ((du < 0 && c.first == INT64_MIN) || (du > 0 && c.first == INT64_MAX)) continue;
      for (std::int64_t dv = -1; dv <= 1; ++dv) {
        if ((dv < 0 && c.second == INT64_MIN) || (dv > 0 && c.second == INT64_MAX)) continue;
        const auto listed = cells_.find({c.first + du, c.second + dv});
        if (listed != cells_.end()) found.insert(found.end(), listed->second.begin(), listed->second.end());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  GridCell cell_of(const Point2& p) const { return {grid_cell_of(p.x, cell_), grid_cell_of(p.y, cell_)}; }
  bool everywhere_;
  double cell_;
  std::vector<std::size_t> all_;
  std::unordered_map<GridCell, std::vector<std::size_t>, GridCellHash> cells_;
};

std::optional<HoleInfo> rim_hole(const ProbedEdge& e, std::span<const CylinderGroup> axes, double j,
                                 const ViewFrame& frame, const NearPoints& seen_axes) {
  for (const std::size_t k : seen_axes.near(e.center)) {
    const CylinderGroup& g = axes[k];
    // A concave wall that does not close round its axis is a groove or a
    // round, no hole: grooves across a ball were listed as blind holes.
    if (!g.hole || !g.full) continue;
    if (!(std::abs(g.radius - e.radius) <= j)) continue;
    if (!(std::abs(dot(g.axis, frame.direction)) > kAlongSight)) continue;
    if (!(distance(view_point(g.center, frame), e.center) <= j)) continue;
    return HoleInfo{2.0 * g.radius, g.t_max - g.t_min, g.thru};
  }
  return std::nullopt;
}

}  // namespace

double seen_length(std::span<const Point3> points, const ViewFrame& frame) {
  double length = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i)
    length += distance(view_point(points[i - 1], frame), view_point(points[i], frame));
  return length;
}

std::array<Point2, 2> seen_box(std::span<const Point3> points, const ViewFrame& frame) {
  std::array<Point2, 2> box{Point2{kInf, kInf}, Point2{-kInf, -kInf}};
  for (const Point3& q : points) {
    const Point2 v = view_point(q, frame);
    box = {Point2{std::min(box[0].x, v.x), std::min(box[0].y, v.y)},
           Point2{std::max(box[1].x, v.x), std::max(box[1].y, v.y)}};
  }
  return box;
}

std::vector<ProjectedEdge> edge_summaries(std::span<const ProbedEdge> edges,
                                          std::span<const char> drawn, std::span<const char> visible,
                                          std::span<const CylinderGroup> axes, double size,
                                          const ViewFrame& frame) {
  const double j = std::max(size, 1.0) * kCoincidencePerSize;
  std::vector<ProjectedEdge> out;
  // A cut edge comes back in several runs under one id: each id's summary is
  // found by its id, not by a walk over every summary made so far.
  std::unordered_map<std::string_view, std::size_t> by_id;
  by_id.reserve(edges.size());
  NearPoints seen_axes(j);
  for (std::size_t k = 0; k < axes.size(); ++k) seen_axes.add(view_point(axes[k].center, frame), k);
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const ProbedEdge& e = edges[k];
    ProjectedEdge s;
    s.id = e.id;
    s.a = view_point(base::checked_at(e.points, 0), frame);
    s.b = view_point(base::checked_at(e.points, e.points.size() - 1), frame);
    const double length = e.seen_length ? *e.seen_length : seen_length(e.points.items(), frame);
    if (length <= size * kPointLengthPerSize) {
      s.shape = SummaryShape::Point;
    } else if (e.shape == EdgeShape::Line) {
      s.shape = SummaryShape::Line;
    } else if (e.shape == EdgeShape::Curve) {
      s.shape = SummaryShape::Curve;
      // Its two ends tell nothing of where a closed one lies.
      s.box = e.seen_box ? *e.seen_box : seen_box(e.points.items(), frame);
    } else {
      s.shape = distance(s.a, s.b) <= size * kClosedPerSize ? SummaryShape::Circle : SummaryShape::Arc;
    }
    const bool round = s.shape == SummaryShape::Circle || s.shape == SummaryShape::Arc;
    if (round) {
      s.center = e.center;
      s.radius = e.radius;
    }
    s.drawn = base::checked_at(drawn, k) != 0;
    s.visible = base::checked_at(visible, k) != 0;
    s.tangent = e.piece_class(s.visible) == EdgeClass::Tangent;
    s.depth = e.mean_depth;
    if (round && (e.edge_class == EdgeClass::Sharp || e.rim) && e.shape == EdgeShape::Circle)
      s.hole = rim_hole(e, axes, j, frame, seen_axes);

    const auto [found, fresh] = by_id.try_emplace(e.id, out.size());
    if (fresh) {
      out.push_back(std::move(s));
      continue;
    }
    ProjectedEdge* const same = &out[found->second];
    const bool any_visible = same->visible || s.visible;
    const bool any_drawn = same->drawn || s.drawn;
    std::optional<std::array<Point2, 2>> box = same->box;
    if (box && s.box)
      box = {Point2{std::min((*box)[0].x, (*s.box)[0].x), std::min((*box)[0].y, (*s.box)[0].y)},
             Point2{std::max((*box)[1].x, (*s.box)[1].x), std::max((*box)[1].y, (*s.box)[1].y)}};
    if (distance(s.a, s.b) > distance(same->a, same->b)) *same = std::move(s);
    same->visible = any_visible;
    same->drawn = any_drawn;
    if (box) same->box = box;
  }
  return out;
}

std::vector<ProjectedCircle> axis_marks(std::span<const CylinderGroup> axes,
                                        std::span<const ProjectedEdge> summaries, double size,
                                        const ViewFrame& frame, std::optional<double> section_depth) {
  const double j = std::max(size, 1.0) * kCoincidencePerSize;
  const Vector3& d = frame.direction;
  std::vector<ProjectedCircle> out;
  NearPoints round_centres(j);
  for (std::size_t k = 0; k < summaries.size(); ++k) {
    const ProjectedEdge& s = summaries[k];
    if ((s.shape == SummaryShape::Circle || s.shape == SummaryShape::Arc) && s.center && s.radius)
      round_centres.add(*s.center, k);
  }
  for (const CylinderGroup& x : axes) {
    double lo = x.t_min, hi = x.t_max;
    if (section_depth) {
      const double c = dot(x.axis, d);
      if (std::abs(c) < kParallelToPlane) {
        if (!(dot(x.center.to_vec(), d) >= *section_depth)) continue;
      } else {
        const double t_star = (*section_depth - dot(x.center.to_vec(), d)) / c;
        if (t_star == t_star) {
          if (c > 0.0) lo = std::max(x.t_min, t_star);
          else hi = std::min(x.t_max, t_star);
        }
        if (!(lo < hi)) continue;
      }
    }
    const double c = std::abs(dot(x.axis, d));
    ProjectedCircle m;
    if (c > kAlongSight) {
      m.center = m.a = m.b = view_point(x.center + x.axis * lo, frame);
      m.axis_along_view = true;
      m.full = x.full && !section_depth;
      const ProjectedEdge* best = nullptr;
      for (const std::size_t k : round_centres.near(m.center)) {
        const ProjectedEdge& s = summaries[k];
        if (s.shape != SummaryShape::Circle && s.shape != SummaryShape::Arc) continue;
        if (!s.center || !s.radius) continue;
        if (!(std::abs(*s.radius - x.radius) <= j)) continue;
        if (!(distance(*s.center, m.center) <= j)) continue;
        if (best == nullptr || (s.visible && !best->visible) ||
            (s.visible == best->visible && base::total_order_less(s.depth, best->depth)))
          best = &s;
      }
      if (best != nullptr) m.edge = best->id;
    } else if (c < kAcrossSight) {
      m.a = view_point(x.center + x.axis * lo, frame);
      m.b = view_point(x.center + x.axis * hi, frame);
      m.center = {(m.a.x + m.b.x) / 2.0, (m.a.y + m.b.y) / 2.0};
      m.axis_along_view = false;
      m.full = x.full;
    } else {
      continue;
    }
    m.radius = x.radius;
    m.depth = hi - lo;
    m.hole = x.hole && x.full;
    m.thru = x.thru;
    m.mouth_rounds = x.mouth_rounds;
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace vantorel::core::drawing::projection
