// Region building.
//
// Notation: S is the diagonal of the box around all entities; tol =
// max(S, 1)·1e-6 is the point tolerance (zero sizes, an end on a curve, node
// merging; tol² for areas). Open curves (lines, arcs, open splines,
// elliptical arcs, conics) are split where another open curve's end lies on
// them; the pieces become edges between nodes (ends within tol share the
// first node made there). Edge e gives half-edge 2e (start → end) and 2e+1
// (back); the twin of h is h ^ 1. After pruning edges with a free end, the
// half-edges are sorted by angle at their origin and traced, turning to the
// entry just before the twin at each node. Traced cycles are cut where they
// pass a node twice; clockwise loops are the outer boundaries of each group
// of edges, and are kept reversed (so counter-clockwise).
// Before tracing, a node of exactly two edges where the second leaves along
// the first (a fold, the outline running back over itself) refuses the
// sketch.
// After it, entities none of whose edges lies on a kept loop are named as
// inner: they divide an outline or lie over its edge, and no loop uses them.
#include "core/sketch/regions/sketch_regions.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>

#include "base/hash_mix.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "core/sketch/curves/curve_tolerances.hpp"
#include "core/sketch/curves/entity_curves.hpp"
#include "core/sketch/regions/closed_loops.hpp"

namespace vantorel::core::sketch {

namespace {

using base::Err;

Point2 sub(Point2 a, Point2 b) { return {a.x - b.x, a.y - b.y}; }
double norm(Point2 v) { return std::hypot(v.x, v.y); }
double dist(Point2 a, Point2 b) { return norm(sub(a, b)); }

double reduce(double a) {
  double r = std::fmod(a, kFullTurn);
  if (r < 0.0) r += kFullTurn;
  return r;
}

struct OpenCurve {
  Curve2d curve;
  std::size_t entity;  // index into the entity ids
};

struct RegionEdge {
  std::vector<PathSegment> segments;  // only once it survived the pruning
  std::size_t start_node = 0;
  std::size_t end_node = 0;
  Point2 start_probe;
  Point2 end_probe;
};

struct Builder {
  const std::vector<part::SketchEntity>& entities;
  bool exact;
  double tol = 0.0;
  double approx = 0.0;
  double size = 0.0;
  SketchRegions out;
  std::vector<OpenCurve> open;
  std::vector<OpenCurve> pieces;  // edge e is pieces[e]
  std::vector<Point2> nodes;
  std::vector<RegionEdge> edges;
  std::vector<std::size_t> edge_entity;
  std::optional<std::string> crossing;  // the first loop that crosses itself

  std::vector<PathSegment> segs(const Curve2d& c) const {
    return exact ? curve_path_segments(c, approx) : curve_arc_segments(c, approx);
  }

  RegionLoop::Chain chain_of(const CurveLoop& loop) const {
    RegionLoop::Chain chain{loop.front().point_at(0.0), {}};
    for (const Curve2d& c : loop) {
      std::vector<PathSegment> s = segs(c);
      chain.segments.insert(chain.segments.end(), s.begin(), s.end());
    }
    return chain;
  }

  std::optional<std::string> read_entities();
  void split_and_connect();
  std::optional<std::string> fold_back() const;
  void trace();
  void name_inner_entities(const std::vector<bool>& alive, const std::vector<bool>& on_outline);
  std::vector<Point2> chain_polygon(const std::vector<std::size_t>& half_edges) const;
  RegionLoop::Chain half_edge_chain(const std::vector<std::size_t>& half_edges) const;
  std::optional<std::string> self_crossing(const std::vector<std::size_t>& half_edges,
                                           const std::vector<Point2>& polygon) const;
};

template <class T>
bool is_construction(const T& e) {
  return e.construction;
}

std::optional<std::string> Builder::read_entities() {
  for (std::size_t index = 0; index < entities.size(); ++index) {
    const part::SketchEntity& entity = entities[index];
    if (std::visit([](const auto& e) { return is_construction(e); }, entity)) continue;
    if (std::holds_alternative<part::PointEntity>(entity)) continue;
    const std::string& id = part::entity_id(entity);
    const std::string kind(part::entity_type_name(entity));
    if (const auto* l = std::get_if<part::LineEntity>(&entity)) {
      const Point2 a{l->start[0], l->start[1]};
      const Point2 b{l->end[0], l->end[1]};
      if (!(dist(a, b) > tol)) return "line '" + id + "' has zero length";
      open.push_back({Curve2d{Curve2d::Line{a, b}}, index});
      continue;
    }
    if (const auto* a = std::get_if<part::ArcEntity>(&entity)) {
      const Point2 c{a->center[0], a->center[1]};
      const Point2 s{a->start[0], a->start[1]};
      const Point2 e{a->end[0], a->end[1]};
      if (!(dist(s, c) > tol) || !(dist(e, s) > tol)) {
        return "arc '" + id + "' is degenerate (zero radius or start = end)";
      }
      auto curve = sketch_entity_curve(entity);
      if (!curve) return std::move(curve).error();
      if (!curve->has_value()) base::panic("arc");
      open.push_back({std::move(**curve), index});
      continue;
    }
    if (const auto* c = std::get_if<part::CircleEntity>(&entity)) {
      if (!(c->radius > tol)) return "circle '" + id + "' has zero radius";
      out.loops.push_back({RegionLoop::Circle{{c->center[0], c->center[1]}, c->radius}});
      continue;
    }
    auto loops = entity_closed_loops(entity);
    if (!loops) {
      const std::string& m = loops.error();
      if (m.starts_with(kind) || m.find("'" + id + "'") != std::string::npos) return m;
      return kind + " '" + id + "': " + m;
    }
    if (!loops->empty()) {
      for (const CurveLoop& loop : *loops) {
        if (loop.empty()) base::panic("a closed loop has a first curve");
        out.loops.push_back({chain_of(loop)});
      }
      continue;
    }
    const bool single = std::holds_alternative<part::SplineEntity>(entity) ||
                        std::holds_alternative<part::EllipticalArcEntity>(entity) ||
                        std::holds_alternative<part::ConicEntity>(entity);
    if (!single) continue;  // a text without any contour forms no loop
    auto curve = sketch_entity_curve(entity);
    if (!curve) return kind + " '" + id + "': " + curve.error();
    if (!curve->has_value()) base::panic("open curve entity");
    if (!((*curve)->length() > tol)) return kind + " '" + id + "' has zero length";
    open.push_back({std::move(**curve), index});
  }
  return std::nullopt;
}

// Finds the first node, in creation order, within tol of a point: the nodes
// sit in square cells of side tol, so a match lies in the 3 × 3 cells around
// the point. Points too large or not finite for a cell index are kept aside
// and compared with every query, and such a query compares with every node,
// so the answer is the linear scan's. A cell holds its newest node, and each
// node the one filed in its cell before it: a drawing's open curves give
// about two cells for each, and a list for each cell held several times
// what its nodes need.
class NodeGrid {
 public:
  NodeGrid(double tol, std::size_t expected) : tol_(tol), usable_(tol > 0.0 && std::isfinite(tol)) {
    cells_.reserve(expected);
    earlier_.reserve(expected);
  }

  std::optional<std::size_t> find(const std::vector<Point2>& nodes, Point2 p) const {
    std::optional<std::size_t> best;
    auto consider = [&](std::size_t i) {
      if ((!best || i < *best) && dist(nodes[i], p) <= tol_) best = i;
    };
    const std::optional<Cell> cell = cell_of(p);
    if (!cell) {
      for (std::size_t i = 0; i < nodes.size(); ++i) consider(i);
      return best;
    }
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        auto it = cells_.find(Cell{cell->x + dx, cell->y + dy});
        if (it == cells_.end()) continue;
        for (std::size_t i = it->second; i != kNoNode; i = earlier_[i]) consider(i);
      }
    }
    for (std::size_t i : aside_) consider(i);
    return best;
  }

  // Nodes are added in creation order, `index` counting from 0.
  void add(std::size_t index, Point2 p) {
    if (earlier_.size() <= index) earlier_.resize(index + 1, kNoNode);
    if (const std::optional<Cell> cell = cell_of(p)) {
      const auto [it, fresh] = cells_.try_emplace(*cell, index);
      if (!fresh) {
        earlier_[index] = it->second;
        it->second = index;
      }
    } else {
      aside_.push_back(index);
    }
  }

 private:
  struct Cell {
    std::int64_t x;
    std::int64_t y;
    bool operator==(const Cell&) const = default;
  };
  struct CellHash {
    std::size_t operator()(const Cell& c) const {
      return std::hash<std::uint64_t>{}(base::fibonacci_hash(static_cast<std::uint64_t>(c.x)) ^
                                        static_cast<std::uint64_t>(c.y));
    }
  };
  // Cell indices stay well inside the 64-bit range.
  static constexpr double kMaxCell = 4.0e15;

  std::optional<Cell> cell_of(Point2 p) const {
    if (!usable_) return std::nullopt;
    const double cx = std::floor(p.x / tol_);
    const double cy = std::floor(p.y / tol_);
    if (!(std::fabs(cx) < kMaxCell) || !(std::fabs(cy) < kMaxCell)) return std::nullopt;
    return Cell{static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy)};
  }

  static constexpr std::size_t kNoNode = std::numeric_limits<std::size_t>::max();

  double tol_;
  bool usable_;
  std::unordered_map<Cell, std::size_t, CellHash> cells_;  // the newest node filed there
  std::vector<std::size_t> earlier_;                        // per node, the one before it in its cell
  std::vector<std::size_t> aside_;
};

// The parameter at which p lies on c (within tol), if any.
std::optional<double> parameter_on(const Curve2d& c, Point2 p, double tol) {
  if (const auto* l = std::get_if<Curve2d::Line>(&c.kind)) {
    const Point2 d = sub(l->end, l->start);
    const double len2 = d.x * d.x + d.y * d.y;
    if (!(len2 > 0.0)) return std::nullopt;
    const double t = ((p.x - l->start.x) * d.x + (p.y - l->start.y) * d.y) / len2;
    if (!(t >= -kParamSlack && t <= 1.0 + kParamSlack)) return std::nullopt;
    const Point2 foot{l->start.x + t * d.x, l->start.y + t * d.y};
    if (!(dist(foot, p) <= tol)) return std::nullopt;
    return std::clamp(t, 0.0, 1.0);
  }
  if (const auto* a = std::get_if<Curve2d::Arc>(&c.kind)) {
    if (!(std::fabs(dist(p, a->center) - a->radius) <= tol)) return std::nullopt;
    const double phi = std::atan2(p.y - a->center.y, p.x - a->center.x);
    const double u = reduce(a->sweep >= 0.0 ? phi - a->start_angle : a->start_angle - phi);
    const double f = u / std::fabs(a->sweep);
    if (!(f <= 1.0 + kParamSlack)) return std::nullopt;
    return std::min(f, 1.0);
  }
  const ClosestParam cp = c.closest_param(p);
  if (!(cp.distance <= tol)) return std::nullopt;
  return cp.t;
}

void Builder::split_and_connect() {
  std::vector<Point2> ends;
  ends.reserve(open.size() * 2);
  for (const OpenCurve& c : open) {
    ends.push_back(c.curve.point_at(0.0));
    ends.push_back(c.curve.point_at(1.0));
  }
  std::stable_sort(ends.begin(), ends.end(),
                   [](Point2 a, Point2 b) { return base::total_order_less(a.x, b.x); });

  pieces.reserve(open.size());
  for (OpenCurve& oc : open) {
    const Curve2d& c = oc.curve;
    const Box2 b = c.bounding_box();
    const Box2 grown{b.min_x - tol, b.min_y - tol, b.max_x + tol, b.max_y + tol};
    const Point2 c0 = c.point_at(0.0);
    const Point2 c1 = c.point_at(1.0);
    auto first = std::partition_point(ends.begin(), ends.end(), [&](Point2 p) {
      return base::total_order_less(p.x, grown.min_x);
    });
    std::vector<double> ts;
    for (auto it = first; it != ends.end() && !(it->x > grown.max_x); ++it) {
      const Point2 p = *it;
      if (!(p.y >= grown.min_y && p.y <= grown.max_y)) continue;
      if (!(p.x >= grown.min_x)) continue;
      if (dist(p, c0) <= tol || dist(p, c1) <= tol) continue;
      const std::optional<double> t = parameter_on(c, p, tol);
      if (t && *t > kSplitMargin && *t < kSplitUpper) ts.push_back(*t);
    }
    std::sort(ts.begin(), ts.end(), base::total_order_less);
    std::vector<double> kept;
    for (double t : ts) {
      if (kept.empty() || !(t - kept.back() <= kSplitMargin)) kept.push_back(t);
    }
    if (kept.empty()) {
      pieces.push_back(std::move(oc));
      continue;
    }
    double from = 0.0;
    for (double t : kept) {
      pieces.push_back({c.sub_curve(from, t), oc.entity});
      from = t;
    }
    pieces.push_back({c.sub_curve(from, 1.0), oc.entity});
  }
  std::vector<OpenCurve>().swap(open);
  std::vector<Point2>().swap(ends);

  std::vector<double> lengths;
  lengths.reserve(pieces.size());
  double shortest = std::numeric_limits<double>::infinity();
  for (const OpenCurve& p : pieces) {
    lengths.push_back(p.curve.length());
    shortest = std::fmin(shortest, lengths.back());
  }
  const double base_step = kProbeFraction * std::fmin(size, shortest);
  NodeGrid grid(tol, 2 * pieces.size());
  auto node_at = [&](Point2 p) {
    if (const std::optional<std::size_t> found = grid.find(nodes, p)) return *found;
    nodes.push_back(p);
    grid.add(nodes.size() - 1, p);
    return nodes.size() - 1;
  };
  edges.reserve(pieces.size());
  edge_entity.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Curve2d& c = pieces[i].curve;
    RegionEdge edge;
    const Point2 p0 = c.point_at(0.0);
    const Point2 p1 = c.point_at(1.0);
    edge.start_node = node_at(p0);
    edge.end_node = node_at(p1);
    const double eps =
        std::clamp(base_step / std::max(lengths[i], kTinyMagnitude), kMinProbe, kMaxProbe);
    edge.start_probe = c.point_at(eps);
    edge.end_probe = c.point_at(1.0 - eps);
    edges.push_back(std::move(edge));
    edge_entity.push_back(pieces[i].entity);
  }
}

// A chain of curves that turns straight back where two of them meet: the
// second leaves the joint along the first (a cusp), as after a dimension
// drove a line backwards over the arc it is tangent to. Such an outline
// runs over itself without crossing, so it is refused here, naming the
// joint. Only joints of exactly two curves are chains; where more meet,
// curves that leave along each other are drawn on top of one another.
std::optional<std::string> Builder::fold_back() const {
  std::vector<std::size_t> degree(nodes.size(), 0);
  std::vector<std::array<std::size_t, 2>> ends(nodes.size());  // half-edges leaving the node
  for (std::size_t e = 0; e < edges.size(); ++e) {
    for (const std::size_t h : {2 * e, 2 * e + 1}) {
      const std::size_t node = h % 2 == 0 ? edges[e].start_node : edges[e].end_node;
      if (degree[node] < 2) ends[node][degree[node]] = h;
      ++degree[node];
    }
  }
  const auto leaving = [this](std::size_t h) {
    const Curve2d& c = pieces[h / 2].curve;
    if (h % 2 == 0) return c.tangent_at(0.0);
    const Point2 t = c.tangent_at(1.0);
    return Point2{-t.x, -t.y};
  };
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    if (degree[node] != 2 || ends[node][0] / 2 == ends[node][1] / 2) continue;
    const Point2 a = leaving(ends[node][0]);
    const Point2 b = leaving(ends[node][1]);
    const double cross = a.x * b.y - a.y * b.x;
    const double dot = a.x * b.x + a.y * b.y;
    if (!(dot > 0.0) || !(std::fabs(cross) <= kFoldBackSine)) continue;
    const auto rounded = [](double v) {
      return base::plain_number(std::round(v * 100.0) / 100.0 + 0.0);
    };
    const std::string& first = part::entity_id(entities[edge_entity[ends[node][0] / 2]]);
    const std::string& second = part::entity_id(entities[edge_entity[ends[node][1] / 2]]);
    return "the profile folds back on itself at (" + rounded(nodes[node].x) + ", " +
           rounded(nodes[node].y) + "): '" + second + "' runs back along '" + first +
           "'; an outline that folds back on itself is not one region (check the dimensions that "
           "drive it)";
  }
  return std::nullopt;
}

std::vector<PathSegment> reversed_segments(const RegionEdge& e, const std::vector<Point2>& nodes) {
  const std::size_t k = e.segments.size();
  std::vector<PathSegment> out;
  out.reserve(k);
  for (std::size_t j = k; j-- > 0;) {
    const Point2 to = j == 0 ? nodes[e.start_node] : e.segments[j - 1].end();
    const PathSegment& s = e.segments[j];
    if (std::holds_alternative<PathSegment::Line>(s.kind)) {
      out.push_back({PathSegment::Line{to}});
    } else if (const auto* a = std::get_if<PathSegment::Arc>(&s.kind)) {
      out.push_back({PathSegment::Arc{a->through, to}});
    } else {
      const auto& c = std::get<PathSegment::Cubic>(s.kind);
      out.push_back({PathSegment::Cubic{c.c2, c.c1, to}});
    }
  }
  return out;
}

RegionLoop::Chain Builder::half_edge_chain(const std::vector<std::size_t>& hs) const {
  RegionLoop::Chain chain;
  if (hs.empty()) return chain;
  const RegionEdge& first = edges[hs.front() / 2];
  chain.start = nodes[hs.front() % 2 == 0 ? first.start_node : first.end_node];
  for (std::size_t h : hs) {
    const RegionEdge& e = edges[h / 2];
    if (h % 2 == 0) {
      std::vector<PathSegment> s = e.segments;
      if (!s.empty()) {
        const Point2 end = nodes[e.end_node];
        std::visit([&](auto& seg) { seg.to = end; }, s.back().kind);
      }
      chain.segments.insert(chain.segments.end(), s.begin(), s.end());
    } else {
      std::vector<PathSegment> s = reversed_segments(e, nodes);
      chain.segments.insert(chain.segments.end(), s.begin(), s.end());
    }
  }
  return chain;
}

double signed_area(const std::vector<Point2>& poly) {
  double sum = 0.0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point2 a = poly[i];
    const Point2 b = poly[(i + 1) % poly.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return 0.5 * sum;
}

// One straight piece of a loop's polygon, numbered in loop order.
struct LoopPiece {
  Point2 a, b;
  std::size_t entity = 0;
  std::size_t order = 0;
};

struct PieceCrossing {
  Point2 at;
  std::size_t first_entity = 0;
  std::size_t second_entity = 0;
};

// Loops of up to this many pieces are compared pair by pair: sorting them
// for a sweep costs more than it saves (most profiles are a few lines and arcs).
constexpr std::size_t kPairwisePieces = 16;

// Whether two pieces p and q of a polygon meet (within tol), neither parallel.
bool pieces_meet(const LoopPiece& p, const LoopPiece& q, double tol, Point2* at) {
  if (std::max(p.a.y, p.b.y) + tol < std::min(q.a.y, q.b.y) ||
      std::max(q.a.y, q.b.y) + tol < std::min(p.a.y, p.b.y) ||
      std::max(p.a.x, p.b.x) + tol < std::min(q.a.x, q.b.x) ||
      std::max(q.a.x, q.b.x) + tol < std::min(p.a.x, p.b.x)) {
    return false;
  }
  const Point2 dp = sub(p.b, p.a), dq = sub(q.b, q.a), e = sub(q.a, p.a);
  const double den = dp.x * dq.y - dp.y * dq.x;
  if (!(std::fabs(den) > kCrossingDeterminant * norm(dp) * norm(dq))) return false;
  const double s = (e.x * dq.y - e.y * dq.x) / den;
  const double t = (e.x * dp.y - e.y * dp.x) / den;
  const double ls = tol / norm(dp), lt = tol / norm(dq);
  if (!(s >= -ls && s <= 1.0 + ls && t >= -lt && t <= 1.0 + lt)) return false;
  if (at != nullptr) *at = {p.a.x + s * dp.x, p.a.y + s * dp.y};
  return true;
}

// The first crossing of two pieces of one closed polygon, swept by their
// smallest x. Neighbouring pieces share their joint and are not compared;
// any other two that meet, at a vertex too, cross.
std::optional<PieceCrossing> first_piece_crossing(std::vector<LoopPiece> pieces, double tol) {
  const std::size_t count = pieces.size();
  const auto neighbours = [count](const LoopPiece& p, const LoopPiece& q) {
    const std::size_t apart = p.order > q.order ? p.order - q.order : q.order - p.order;
    return apart == 1 || apart + 1 == count;
  };
  if (count <= kPairwisePieces) {
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t j = i + 2; j < count; ++j) {
        Point2 at;
        if (!neighbours(pieces[i], pieces[j]) && pieces_meet(pieces[i], pieces[j], tol, &at))
          return PieceCrossing{at, pieces[i].entity, pieces[j].entity};
      }
    }
    return std::nullopt;
  }
  std::sort(pieces.begin(), pieces.end(), [](const LoopPiece& p, const LoopPiece& q) {
    return base::total_order_less(std::min(p.a.x, p.b.x), std::min(q.a.x, q.b.x));
  });
  for (std::size_t i = 0; i < count; ++i) {
    const LoopPiece& p = pieces[i];
    const double right = std::max(p.a.x, p.b.x);
    for (std::size_t j = i + 1; j < count; ++j) {
      const LoopPiece& q = pieces[j];
      if (std::min(q.a.x, q.b.x) > right + tol) break;
      if (neighbours(p, q)) continue;
      Point2 at;
      if (!pieces_meet(p, q, tol, &at)) continue;
      return PieceCrossing{at, p.entity, q.entity};
    }
  }
  return std::nullopt;
}

// A traced loop whose own edges cross: ends joined into a figure eight, say,
// after the solve ran a line backwards. Its signed area is not the area it
// covers, so it is refused with the crossing named. The loop's polygon (the
// one its area is taken from) is tested first; only a loop that crosses is
// taken apart by edges, to name the entities.
std::optional<std::string> Builder::self_crossing(const std::vector<std::size_t>& hs,
                                                  const std::vector<Point2>& polygon) const {
  std::vector<LoopPiece> pieces_of_loop;
  const auto add = [&](Point2 a, Point2 b, std::size_t entity) {
    if (dist(a, b) > tol) pieces_of_loop.push_back({a, b, entity, pieces_of_loop.size()});
  };
  for (std::size_t i = 0; i < polygon.size(); ++i)
    add(polygon[i], polygon[(i + 1) % polygon.size()], 0);
  if (!first_piece_crossing(std::move(pieces_of_loop), tol)) return std::nullopt;
  pieces_of_loop.clear();
  for (const std::size_t h : hs) {
    const std::vector<Point2> poly = RegionLoop{half_edge_chain({h})}.polygon();
    for (std::size_t i = 0; i + 1 < poly.size(); ++i) add(poly[i], poly[i + 1], edge_entity[h / 2]);
    const Point2 end = nodes[h % 2 == 0 ? edges[h / 2].end_node : edges[h / 2].start_node];
    if (!poly.empty()) add(poly.back(), end, edge_entity[h / 2]);
  }
  const std::optional<PieceCrossing> crossing =
      first_piece_crossing(std::move(pieces_of_loop), tol);
  if (!crossing) return std::nullopt;
  const std::string& first = part::entity_id(entities[crossing->first_entity]);
  const std::string& second = part::entity_id(entities[crossing->second_entity]);
  // The polygon's crossing lies within its chords' sag of the curves' own: named to a tenth.
  const auto rounded = [](double v) {
    return base::plain_number(std::round(v * 10.0) / 10.0 + 0.0);
  };
  const std::string who = first == second ? "'" + first + "' crosses itself"
                                          : "'" + first + "' crosses '" + second + "'";
  return "the profile crosses itself near (" + rounded(crossing->at.x) + ", " +
         rounded(crossing->at.y) + "): " + who +
         "; an outline that crosses itself is not one region (check the dimensions that drive it)";
}

void Builder::trace() {
  const std::size_t n = edges.size();
  std::vector<bool> alive(n, true);
  for (;;) {
    std::vector<std::size_t> degree(nodes.size(), 0);
    for (std::size_t e = 0; e < n; ++e) {
      if (!alive[e]) continue;
      ++degree[edges[e].start_node];
      ++degree[edges[e].end_node];
    }
    bool marked = false;
    for (std::size_t e = 0; e < n; ++e) {
      if (alive[e] && (degree[edges[e].start_node] < 2 || degree[edges[e].end_node] < 2)) {
        alive[e] = false;
        marked = true;
      }
    }
    if (!marked) break;
  }
  // Only edges that can close a loop are cut into segments: the curves of
  // a drawing's open lines and splines would otherwise be held as segments
  // several times the size of the drawing's file, for nothing.
  for (std::size_t e = 0; e < n; ++e) {
    if (!alive[e]) continue;
    const Curve2d& c = pieces[e].curve;
    edges[e].segments = segs(c);
    if (!edges[e].segments.empty()) {
      const Point2 p1 = c.point_at(1.0);
      std::visit([&](auto& s) { s.to = p1; }, edges[e].segments.back().kind);
    }
  }
  std::vector<OpenCurve>().swap(pieces);
  for (std::size_t e = 0; e < n; ++e) {
    if (alive[e]) continue;
    const std::string& id = part::entity_id(entities[edge_entity[e]]);
    if (std::find(out.open_entity_ids.begin(), out.open_entity_ids.end(), id) ==
        out.open_entity_ids.end()) {
      out.open_entity_ids.push_back(id);
    }
  }

  auto origin = [this](std::size_t h) {
    return h % 2 == 0 ? edges[h / 2].start_node : edges[h / 2].end_node;
  };
  auto destination = [&](std::size_t h) { return origin(h ^ 1); };
  std::vector<std::vector<std::size_t>> outgoing(nodes.size());
  for (std::size_t e = 0; e < n; ++e) {
    if (!alive[e]) continue;
    outgoing[edges[e].start_node].push_back(2 * e);
    outgoing[edges[e].end_node].push_back(2 * e + 1);
  }
  std::vector<double> angle(2 * n, 0.0);
  for (std::size_t e = 0; e < n; ++e) {
    const Point2 s = nodes[edges[e].start_node];
    const Point2 t = nodes[edges[e].end_node];
    angle[2 * e] = std::atan2(edges[e].start_probe.y - s.y, edges[e].start_probe.x - s.x);
    angle[2 * e + 1] = std::atan2(edges[e].end_probe.y - t.y, edges[e].end_probe.x - t.x);
  }
  std::vector<std::size_t> position(2 * n, 0);
  for (std::vector<std::size_t>& list : outgoing) {
    if (list.size() > 1) {
      std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
        return base::total_order_less(angle[a], angle[b]);
      });
    }
    for (std::size_t i = 0; i < list.size(); ++i) position[list[i]] = i;
  }

  std::vector<bool> visited(2 * n, false);
  std::vector<bool> on_outline(n, false);
  const double area_floor = -tol * tol;
  for (std::size_t start = 0; start < 2 * n; ++start) {
    if (!alive[start / 2] || visited[start]) continue;
    std::vector<std::size_t> cycle;
    for (std::size_t h = start; !visited[h];) {
      visited[h] = true;
      cycle.push_back(h);
      const std::vector<std::size_t>& list = outgoing[destination(h)];
      const std::size_t twin = h ^ 1;
      if (list.empty() || list[position[twin]] != twin) base::panic("twin is outgoing at its node");
      h = list[(position[twin] + list.size() - 1) % list.size()];
    }
    // Cut the cycle where it passes a node a second time.
    std::vector<std::vector<std::size_t>> loops;
    std::vector<std::size_t> path;
    std::unordered_map<std::size_t, std::size_t> at;  // origin node → position in path
    for (std::size_t h : cycle) {
      auto found = at.find(origin(h));
      if (found != at.end()) {
        const std::size_t j = found->second;
        for (std::size_t k = j; k < path.size(); ++k) at.erase(origin(path[k]));
        loops.emplace_back(path.begin() + static_cast<std::ptrdiff_t>(j), path.end());
        path.resize(j);
      }
      at[origin(h)] = path.size();
      path.push_back(h);
    }
    if (!path.empty()) loops.push_back(std::move(path));
    for (std::vector<std::size_t>& loop : loops) {
      const RegionLoop::Chain chain = half_edge_chain(loop);
      const std::vector<Point2> polygon = RegionLoop{chain}.polygon();
      if (!(signed_area(polygon) < area_floor)) continue;
      if (!crossing) crossing = self_crossing(loop, polygon);
      for (const std::size_t h : loop) on_outline[h / 2] = true;
      std::vector<std::size_t> reversed;
      reversed.reserve(loop.size());
      for (auto it = loop.rbegin(); it != loop.rend(); ++it) reversed.push_back(*it ^ 1);
      out.loops.push_back({half_edge_chain(reversed)});
    }
  }
  name_inner_entities(alive, on_outline);
}

// Entities whose every closing edge lies inside a traced outline (a line
// across it, a rectangle drawn on its edge, a side drawn twice): only the
// outlines become loops, so these are named as left out.
void Builder::name_inner_entities(const std::vector<bool>& alive,
                                  const std::vector<bool>& on_outline) {
  std::vector<bool> outlined(entities.size(), false);
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (alive[e] && on_outline[e]) outlined[edge_entity[e]] = true;
  }
  std::vector<bool> named(entities.size(), false);
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const std::size_t entity = edge_entity[e];
    if (!alive[e] || outlined[entity] || named[entity]) continue;
    named[entity] = true;
    out.inner_entity_ids.push_back(part::entity_id(entities[entity]));
  }
}

}  // namespace

std::vector<Point2> RegionLoop::polygon() const {
  std::vector<Point2> pts;
  if (const auto* c = std::get_if<Circle>(&kind)) {
    pts.reserve(kCirclePolygon);
    for (int k = 0; k < kCirclePolygon; ++k) {
      const double theta = kFullTurn * k / kCirclePolygon;
      pts.push_back({c->center.x + c->radius * std::cos(theta),
                     c->center.y + c->radius * std::sin(theta)});
    }
    return pts;
  }
  const Chain& chain = std::get<Chain>(kind);
  pts.push_back(chain.start);
  Point2 cur = chain.start;
  for (const PathSegment& seg : chain.segments) {
    if (const auto* l = std::get_if<PathSegment::Line>(&seg.kind)) {
      pts.push_back(l->to);
    } else if (const auto* a = std::get_if<PathSegment::Arc>(&seg.kind)) {
      const Point2 m = a->through;
      const Point2 e = a->to;
      const double d = 2.0 * (cur.x * (m.y - e.y) + m.x * (e.y - cur.y) + e.x * (cur.y - m.y));
      if (!(std::fabs(d) >= kCollinearArc)) {
        pts.push_back(e);
      } else {
        const double c2 = cur.x * cur.x + cur.y * cur.y;
        const double m2 = m.x * m.x + m.y * m.y;
        const double e2 = e.x * e.x + e.y * e.y;
        const Point2 z{(c2 * (m.y - e.y) + m2 * (e.y - cur.y) + e2 * (cur.y - m.y)) / d,
                       (c2 * (e.x - m.x) + m2 * (cur.x - e.x) + e2 * (m.x - cur.x)) / d};
        const double r = dist(cur, z);
        auto ang = [&z](Point2 p) { return std::atan2(p.y - z.y, p.x - z.x); };
        const double ac = ang(cur);
        const double big = reduce(ang(e) - ac);
        const double sweep = reduce(ang(m) - ac) < big ? big : -reduce(ac - ang(e));
        for (int k = 1; k <= kPiecePolygon; ++k) {
          const double t = ac + k * sweep / kPiecePolygon;
          pts.push_back({z.x + r * std::cos(t), z.y + r * std::sin(t)});
        }
      }
    } else {
      const auto& c = std::get<PathSegment::Cubic>(seg.kind);
      const BezierSegment cubic{{cur.x, cur.y, 1.0}, {c.c1.x, c.c1.y, 1.0}, {c.c2.x, c.c2.y, 1.0},
                                {c.to.x, c.to.y, 1.0}};
      for (int k = 1; k <= kPiecePolygon; ++k) {
        pts.push_back(rational_bezier_point(cubic, static_cast<double>(k) / kPiecePolygon));
      }
    }
    cur = seg.end();
  }
  if (pts.size() > 1 && dist(pts.back(), pts.front()) <= kSamePoint) pts.pop_back();
  return pts;
}

base::Result<SketchRegions, std::string> build_sketch_regions(
    const std::vector<part::SketchEntity>& entities, bool exact) {
  Builder b{entities, exact, 0.0, 0.0, 0.0, {}, {}, {}, {}, {}, {}, {}};
  b.size = curves_bounding_box(entities);
  b.tol = std::fmax(b.size, 1.0) * kPointTolerance;
  b.approx = std::clamp(kApproxRelative * b.size, kApproxMin, kApproxMax);
  if (std::isnan(b.approx)) b.approx = kApproxMin;
  if (auto failure = b.read_entities()) return Err(std::move(*failure));
  b.split_and_connect();
  if (auto folded = b.fold_back()) return Err(std::move(*folded));
  b.trace();
  if (b.crossing) return Err(std::move(*b.crossing));
  return std::move(b.out);
}

}  // namespace vantorel::core::sketch
