#include "kernel/adapter/bodies/touching_wires.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "base/numerics.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/modeling/curve_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using topology::Edge;
using topology::EdgeId;
using topology::Vertex;

constexpr std::size_t kSegments = 16;
constexpr std::size_t kSearchTrials = 100;
// The gap between two touching curves is sampled at this many steps along
// one of them; a least sample farther off than kTouchSampleReach of one
// step's chord (two touching curves part by much less over one step) is no
// touch.
constexpr std::size_t kTouchSamples = 32;
constexpr double kTouchSampleReach = 0.5;
// Golden sections narrow the least sample's two steps by 0.618 each; 80
// take them below the rounding of any parameter.
constexpr int kGoldenSteps = 80;

BoundingBox grown(BoundingBox box, double pad) {
  box.min = Point3(box.min.x - pad, box.min.y - pad, box.min.z - pad);
  box.max = Point3(box.max.x + pad, box.max.y + pad, box.max.z + pad);
  return box;
}

template <class Points, class Project>
std::optional<BoundingBox> points_box(const Points& points, Project project) {
  std::optional<BoundingBox> box;
  for (const auto& q : points) {
    const std::optional<Point3> p = project(q);
    if (!p) return std::nullopt;
    box = merged(box, BoundingBox{*p, *p});
  }
  return box;
}

// A box that holds the edge, widened by tol: a line's ends, a spline's
// control points (a rational one's with positive weights), else the
// samples widened by the longest step between them (a curve bulges past
// its chords by less).
BoundingBox edge_reach(const Edge& edge, double tol) {
  // Points are read under their own locks, never inside the curve's.
  const Point3 a = edge.front().point(), b = edge.back().point();
  const std::optional<BoundingBox> held =
      edge.curve_handle().read([&](const geometry::Curve& c) -> std::optional<BoundingBox> {
        if (std::holds_alternative<geometry::Line<Point3>>(c.kind))
          return merged(BoundingBox{a, a}, BoundingBox{b, b});
        if (const auto* spline = std::get_if<geometry::BsplineCurve<Point3>>(&c.kind))
          return points_box(spline->control_points(),
                            [](const Point3& p) { return std::optional(p); });
        if (const auto* nurbs = std::get_if<geometry::NurbsCurve<core::Vector4>>(&c.kind))
          return points_box(nurbs->control_points(),
                            [](const core::Vector4& v) -> std::optional<Point3> {
                              if (!(v.w > 0.0)) return std::nullopt;
                              return Point3(v.x / v.w, v.y / v.w, v.z / v.w);
                            });
        return std::nullopt;
      });
  if (held) return grown(*held, tol);
  const std::vector<Point3> points = sample_edge_points(edge, kSegments);
  BoundingBox box{points.front(), points.front()};
  double longest = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    box = merged(box, BoundingBox{points[i], points[i]});
    longest = std::max(longest, core::distance(points[i], points[i - 1]));
  }
  return grown(box, longest + tol);
}

bool inside(const BoundingBox& b, const Point3& p) {
  return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z &&
         p.z <= b.max.z;
}

bool meet(const BoundingBox& a, const BoundingBox& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

geometry::Curve curve_copy(const Edge& edge) {
  return edge.curve_handle().read([](const geometry::Curve& c) { return geometry::clone(c); });
}

// The parameter of p on the curve when p lies on it within tol and strictly
// inside its range, farther than tol from its ends.
std::optional<double> inner_parameter(const geometry::Curve& curve, const Point3& p, double tol) {
  const auto [t0, t1] = curve.parameter_range();
  if (core::distance(curve.evaluate(t0), p) <= tol || core::distance(curve.evaluate(t1), p) <= tol)
    return std::nullopt;
  const std::optional<double> t =
      modeling::nearest_parameter(curve, p, std::nullopt, kSearchTrials);
  if (!t || !(*t > t0 && *t < t1) || !(core::distance(curve.evaluate(*t), p) <= tol))
    return std::nullopt;
  return t;
}

// The cuts found for one edge: the edge as first met and the vertices.
struct EdgeCuts {
  Edge edge;
  std::vector<Vertex> vertices;
};

// The pieces of `edge` along its curve (from the curve's start), cut at the
// vertices; none when some cut cannot be placed.
std::optional<std::vector<Edge>> forward_pieces(const EdgeCuts& cuts, double tol) {
  geometry::Curve rest = curve_copy(cuts.edge);
  std::vector<std::pair<double, Vertex>> at;
  for (const Vertex& v : cuts.vertices) {
    const std::optional<double> t = inner_parameter(rest, v.point(), tol);
    if (!t) return std::nullopt;
    at.emplace_back(*t, v);
  }
  std::sort(at.begin(), at.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  const auto& [first, last] = cuts.edge.vertices();
  std::vector<Edge> pieces;
  Vertex from = first;
  for (const auto& [t_original, v] : at) {
    (void)t_original;
    // The rest's own parameter: a part of some curve kinds starts afresh.
    const std::optional<double> t = inner_parameter(rest, v.point(), tol);
    if (!t) return std::nullopt;
    geometry::Curve after = topology::split_off(rest, *t);
    pieces.emplace_back(from, v, topology::Shared<geometry::Curve>(std::move(rest)));
    rest = std::move(after);
    from = v;
  }
  pieces.emplace_back(from, last, topology::Shared<geometry::Curve>(std::move(rest)));
  return pieces;
}

// One wire's corners (the front vertex of each edge), the box of their
// points, and its edges' reaches with the box of them all.
struct WireReach {
  std::vector<Vertex> corners;
  BoundingBox corner_box;
  std::vector<BoundingBox> edges;
  BoundingBox box;
};

WireReach wire_reach(const topology::Wire& wire, double tol) {
  WireReach r;
  for (const Edge& e : wire) {
    const Point3 p = e.front().point();
    r.corner_box = r.corners.empty() ? BoundingBox{p, p} : merged(r.corner_box, BoundingBox{p, p});
    r.corners.push_back(e.front());
    r.edges.push_back(edge_reach(e, tol));
    r.box = r.edges.size() == 1 ? r.edges.back() : merged(r.box, r.edges.back());
  }
  return r;
}

void add_cut(std::map<EdgeId, EdgeCuts>& cuts, const Edge& e, const Vertex& v) {
  EdgeCuts& c = cuts.try_emplace(e.id(), EdgeCuts{e, {}}).first->second;
  if (std::none_of(c.vertices.begin(), c.vertices.end(),
                   [&](const Vertex& u) { return u.id() == v.id(); }))
    c.vertices.push_back(v);
}

// The distance from a's point at t to b, and b's nearest parameter.
std::optional<std::pair<double, double>> gap_at(const geometry::Curve& a, double t,
                                                const geometry::Curve& b,
                                                std::optional<double> hint) {
  const Point3 p = a.evaluate(t);
  const std::optional<double> s = modeling::nearest_parameter(b, p, hint, kSearchTrials);
  if (!s) return std::nullopt;
  return std::pair(core::distance(p, b.evaluate(*s)), *s);
}

// Where two curves of different wires come within tol of each other
// inside both (a round loop touching another from inside, neither with a
// vertex there): a's parameter and b's. The gap is sampled along a, and its
// least sample narrowed by golden sections between its neighbours.
std::optional<std::pair<double, double>> touching_point(const geometry::Curve& a,
                                                        const geometry::Curve& b, double tol) {
  const auto [t0, t1] = a.parameter_range();
  if (!std::isfinite(t0) || !std::isfinite(t1) || !(t1 > t0)) return std::nullopt;
  const double step = (t1 - t0) / static_cast<double>(kTouchSamples);
  std::optional<std::size_t> best;
  double least = std::numeric_limits<double>::infinity();
  std::optional<double> hint, nearest;
  for (std::size_t i = 0; i <= kTouchSamples; ++i) {
    const std::optional<std::pair<double, double>> g =
        gap_at(a, t0 + step * static_cast<double>(i), b, hint);
    if (!g) continue;
    hint = g->second;
    if (g->first < least) {
      least = g->first;
      best = i;
      nearest = g->second;
    }
  }
  if (!best) return std::nullopt;
  // A touch between samples leaves a gap of at most the curves' bulge.
  const double t_best = t0 + step * static_cast<double>(*best);
  const double chord =
      core::distance(a.evaluate(t_best), a.evaluate(*best > 0 ? t_best - step : t_best + step));
  if (!(least <= kTouchSampleReach * chord)) return std::nullopt;
  // The sections start from b's point nearest the least sample.
  hint = nearest;
  const double lo = t0 + step * static_cast<double>(*best > 0 ? *best - 1 : 0);
  const double hi = t0 + step * static_cast<double>(std::min(*best + 1, kTouchSamples));
  // A gap that cannot be measured anywhere in the sections is no touch.
  bool unmeasured = false;
  const auto gap = [&](double t) {
    const std::optional<std::pair<double, double>> g = gap_at(a, t, b, hint);
    if (!g) unmeasured = true;
    return g ? g->first : std::numeric_limits<double>::infinity();
  };
  const base::GoldenSearch search{.extreme = base::Extreme::kMinimum,
                                  .tie = base::GoldenTie::kLowerPoint,
                                  .points = base::GoldenPoints::kRecomputed,
                                  .steps = kGoldenSteps};
  const base::GoldenBracket sections = base::golden_section(gap, lo, hi, search);
  if (unmeasured) return std::nullopt;
  const double t = 0.5 * (sections.lo + sections.hi);
  const std::optional<std::pair<double, double>> g = gap_at(a, t, b, hint);
  if (!g || !(g->first <= tol)) return std::nullopt;
  return std::pair(t, g->second);
}

// The distance from p to the segment ab.
double segment_distance(const Point3& p, const Point3& a, const Point3& b) {
  const core::Vector3 d = b - a;
  const double dd = core::dot(d, d);
  const double s = dd > 0.0 ? std::clamp(core::dot(p - a, d) / dd, 0.0, 1.0) : 0.0;
  return core::distance(p, a + d * s);
}

double longest_step(const std::vector<Point3>& points) {
  double longest = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i)
    longest = std::max(longest, core::distance(points[i], points[i - 1]));
  return longest;
}

// Whether two edges may touch: curves that meet at a point have samples
// within a step of each other's chains there; the ones farther apart
// everywhere are passed over before any nearest-point search.
bool samples_meet(const std::vector<Point3>& a, const std::vector<Point3>& b) {
  const double reach = longest_step(a) + longest_step(b);
  for (const Point3& p : a)
    for (std::size_t j = 1; j < b.size(); ++j)
      if (segment_distance(p, b[j - 1], b[j]) <= reach) return true;
  return false;
}

// Edges of two wires touching inside both get one new vertex between them.
void find_touching_edges(const std::vector<topology::Wire>& wires,
                         const std::vector<WireReach>& reach, double tol,
                         std::map<EdgeId, EdgeCuts>& cuts) {
  for (std::size_t w = 0; w < wires.size(); ++w)
    for (std::size_t o = w + 1; o < wires.size(); ++o) {
      if (!meet(reach[o].box, reach[w].box)) continue;
      std::size_t i = 0;
      for (const Edge& e : wires[w]) {
        const BoundingBox& box = reach[w].edges[i++];
        if (!meet(box, reach[o].box)) continue;
        std::optional<geometry::Curve> ce;
        std::optional<std::vector<Point3>> se;
        std::size_t j = 0;
        for (const Edge& f : wires[o]) {
          if (!meet(box, reach[o].edges[j++])) continue;
          if (!se) se = sample_edge_points(e, kSegments);
          if (!samples_meet(*se, sample_edge_points(f, kSegments))) continue;
          if (!ce) ce = curve_copy(e);
          const geometry::Curve cf = curve_copy(f);
          const std::optional<std::pair<double, double>> at = touching_point(*ce, cf, tol);
          if (!at) continue;
          const Point3 p = ce->evaluate(at->first), q = cf.evaluate(at->second);
          const Vertex v(Point3(0.5 * (p.x + q.x), 0.5 * (p.y + q.y), 0.5 * (p.z + q.z)));
          // At an end of either the vertex-inside-an-edge search has it.
          if (!inner_parameter(*ce, v.point(), tol) || !inner_parameter(cf, v.point(), tol))
            continue;
          add_cut(cuts, e, v);
          add_cut(cuts, f, v);
        }
      }
    }
}

// Every vertex of the face's other wires lying inside an edge of a wire.
void find_cuts(const topology::Face& face, double tol, std::map<EdgeId, EdgeCuts>& cuts) {
  const std::vector<topology::Wire>& wires = face.boundaries();
  if (wires.size() < 2) return;
  std::vector<WireReach> reach;
  reach.reserve(wires.size());
  for (const topology::Wire& wire : wires) {
    if (wire.empty()) return;
    reach.push_back(wire_reach(wire, tol));
  }
  for (std::size_t w = 0; w < wires.size(); ++w)
    for (std::size_t o = 0; o < wires.size(); ++o) {
      if (o == w || !meet(reach[o].corner_box, reach[w].box)) continue;
      std::size_t k = 0;
      for (const Edge& e : wires[w]) {
        const BoundingBox& box = reach[w].edges[k++];
        std::optional<geometry::Curve> curve;
        for (const Vertex& v : reach[o].corners) {
          if (v.id() == e.front().id() || v.id() == e.back().id()) continue;
          const Point3 p = v.point();
          if (!inside(box, p)) continue;
          if (!curve) curve = curve_copy(e);
          if (!inner_parameter(*curve, p, tol)) continue;
          add_cut(cuts, e, v);
        }
      }
    }
  find_touching_edges(wires, reach, tol, cuts);
}

}  // namespace

topology::Solid touching_wires_shared(const topology::Solid& solid, double tol) {
  std::map<EdgeId, EdgeCuts> cuts;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces) find_cuts(face, tol, cuts);
  if (cuts.empty()) return solid;
  std::map<EdgeId, std::vector<Edge>> pieces;
  for (const auto& [id, c] : cuts)
    if (std::optional<std::vector<Edge>> p = forward_pieces(c, tol))
      pieces.emplace(id, std::move(*p));
  if (pieces.empty()) return solid;

  std::vector<topology::Shell> shells;
  for (const topology::Shell& shell : solid.boundaries()) {
    topology::Shell out;
    for (const topology::Face& face : shell.faces) {
      bool touched = false;
      std::vector<topology::Wire> wires;
      for (const topology::Wire& wire : face.boundaries()) {
        std::vector<Edge> edges;
        for (const Edge& e : wire) {
          const auto found = pieces.find(e.id());
          if (found == pieces.end()) {
            edges.push_back(e);
            continue;
          }
          touched = true;
          if (e.orientation()) {
            edges.insert(edges.end(), found->second.begin(), found->second.end());
          } else {
            for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
              edges.push_back(it->inverse());
          }
        }
        wires.emplace_back(std::move(edges));
      }
      if (!touched) {
        out.faces.push_back(face);
        continue;
      }
      topology::Face rebuilt =
          topology::Face::new_unchecked(std::move(wires), face.surface_handle());
      if (!face.orientation()) rebuilt.invert();
      rebuilt.set_stable_id(face.stable_id());
      out.faces.push_back(std::move(rebuilt));
    }
    shells.push_back(std::move(out));
  }
  return topology::Solid::new_unchecked(std::move(shells));
}

}  // namespace vantorel::kernel::adapter
