// Notation. The face's wires are taken as walked (a reversed face walks each
// wire backwards, every edge inverted); wire w, edge e are positions in that
// walk. Each edge is sampled at n + 1 evenly spaced parameters of its curve
// turned the way the edge runs (n = 1 for lines, 16 for spline and
// parameter curves, 24 for intersection curves); a segment is the chord
// between samples m and m + 1 of one edge, numbered wires, edges, samples.
// Vertices are numbered by first appearance and compared by identity; in
// model space a vertex stands for its root after every edge no longer than
// the vertex radius r has merged its two ends (union by the smaller number).
//
// Model space: candidate pairs of segments come from a sweep over their
// boxes grown by the contact tolerance c. A pair is excused when it is the
// same or neighbouring pieces of one edge, or when the two segments each
// pass within r of one vertex root. Otherwise their closest points decide:
// nearer than c is a contact. A contact of two edges joining the same two
// roots whose curves stay within 10·c of each other both ways is a sliver
// (remembered, the walk goes on); any other contact is a crossing and ends
// the check. Parameter plane: every sample is placed on the surface (each
// search starting where the previous sample was, wrapping parameters turned
// by whole turns towards it), every wire must close there, and segments
// that cross properly, away from a shared vertex and from sliver edges, are
// a crossing in UV.
#include "kernel/adapter/bodies/face_wire_check.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <variant>

#include "base/disjoint_sets.hpp"
#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/modeling/curve_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using topology::Edge;
using topology::Face;
using topology::Wire;

constexpr std::size_t kSurfaceSearchTrials = 30;
constexpr std::size_t kGridSteps = 24;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct SampledEdge {
  std::vector<Point3> samples;
  std::size_t front = 0;  // vertex numbers
  std::size_t back = 0;
  Point3 front_point;
  Point3 back_point;
};

struct SampledWire {
  std::vector<SampledEdge> edges;
  std::vector<Edge> stored;  // the walked edges, for their curves
};

struct Segment {
  Point3 a, b;
  std::size_t wire = 0;
  std::size_t edge = 0;
  std::size_t sample = 0;
};

struct SliverPair {
  std::size_t wire_a, edge_a, wire_b, edge_b;
  double width;
  Point3 point;
};

struct EdgeKey {
  std::size_t wire, edge;
  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};

bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::size_t pieces_for(const geometry::Curve& curve) {
  if (std::holds_alternative<geometry::Line<Point3>>(curve.kind)) return 1;
  if (std::holds_alternative<geometry::IntersectionCurve>(curve.kind)) return 24;
  return 16;
}

class VertexTable {
 public:
  std::size_t number_of(const topology::Vertex& v) {
    const auto [it, fresh] = numbers_.try_emplace(v.id().value(), numbers_.size());
    return it->second;
  }
  std::size_t size() const { return numbers_.size(); }

 private:
  std::unordered_map<std::uintptr_t, std::size_t> numbers_;
};

// Steps 1–2: the walked wires sampled; none when an edge cannot be.
std::optional<std::vector<SampledWire>> sample_wires(const Face& face, VertexTable& vertices) {
  std::vector<SampledWire> wires;
  for (const Wire& stored : face.boundaries()) {
    const Wire walked = face.orientation() ? stored : stored.inverse();
    SampledWire wire;
    for (const Edge& edge : walked) {
      const geometry::Curve curve =
          edge.orientation() ? edge.curve() : topology::inverted(edge.curve());
      const auto [start, end] = curve.parameter_bounds();
      if (!start.is_bounded() || !end.is_bounded()) return std::nullopt;
      const double t0 = start.value, t1 = end.value;
      const std::size_t n = pieces_for(curve);
      SampledEdge sampled;
      for (std::size_t l = 0; l <= n; ++l) {
        const Point3 p = curve.evaluate(t0 + static_cast<double>(l) * (t1 - t0) / static_cast<double>(n));
        if (!finite(p)) return std::nullopt;
        sampled.samples.push_back(p);
      }
      sampled.front_point = edge.front().point();
      sampled.back_point = edge.back().point();
      sampled.front = vertices.number_of(edge.front());
      sampled.back = vertices.number_of(edge.back());
      wire.edges.push_back(std::move(sampled));
      wire.stored.push_back(edge);
    }
    wires.push_back(std::move(wire));
  }
  return wires;
}

AxisBox box_of(const Point3& a, const Point3& b) {
  return {{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
          {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}};
}

// Step 4: every vertex's root once the short edges have collapsed.
std::vector<std::size_t> vertex_roots(const std::vector<SampledWire>& wires, std::size_t count,
                                      double vertex_radius) {
  base::DisjointSets<> collapsed(count);
  for (const SampledWire& wire : wires)
    for (const SampledEdge& e : wire.edges) {
      double length = 0.0;
      for (std::size_t k = 0; k + 1 < e.samples.size(); ++k)
        length += core::distance(e.samples[k], e.samples[k + 1]);
      if (!(vertex_radius >= length)) continue;
      collapsed.unite(e.front, e.back);
    }
  std::vector<std::size_t> roots(count);
  for (std::size_t i = 0; i < count; ++i) roots[i] = collapsed.find(i);
  return roots;
}

double point_segment_distance(const Point3& v, const Point3& s, const Point3& e) {
  const Vector3 d = e - s;
  const double length2 = core::magnitude2(d);
  double c = 0.0;
  if (length2 > 0.0) c = std::clamp(core::dot(v - s, d) / length2, 0.0, 1.0);
  return core::magnitude(s + d * c - v);
}

bool neighbouring_pieces(std::size_t wa, std::size_t ea, std::size_t ma, std::size_t wb,
                         std::size_t eb, std::size_t mb) {
  return wa == wb && ea == eb && (ma > mb ? ma - mb : mb - ma) < 2;
}

// Step 6.2 (and 11.2 with `same` the identity): the two segments each pass
// within the vertex radius of one vertex.
template <class Same>
bool meet_at_a_vertex(const SampledEdge& ea, const Point3& a0, const Point3& a1, const SampledEdge& eb,
                      const Point3& b0, const Point3& b1, double radius, Same same) {
  const std::pair<std::size_t, Point3> va[2] = {{ea.front, ea.front_point}, {ea.back, ea.back_point}};
  const std::pair<std::size_t, Point3> vb[2] = {{eb.front, eb.front_point}, {eb.back, eb.back_point}};
  for (const auto& [na, pa] : va) {
    if (!(point_segment_distance(pa, a0, a1) <= radius)) continue;
    for (const auto& [nb, pb] : vb)
      if (same(na, nb) && point_segment_distance(pb, b0, b1) <= radius) return true;
  }
  return false;
}

struct Contact {
  double distance;
  Point3 point;
};

// Step 6.3: the closest points of two segments.
Contact closest_points(const Point3& a0, const Point3& a1, const Point3& b0, const Point3& b1) {
  constexpr double kTiny = 1e-300;
  const Vector3 d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
  const double a = core::magnitude2(d1), e = core::magnitude2(d2), f = core::dot(d2, r);
  double s = 0.0, t = 0.0;
  if (a <= kTiny && e <= kTiny) return {core::magnitude(r), a0};
  if (a <= kTiny) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else if (e <= kTiny) {
    s = std::clamp(-core::dot(d1, r) / a, 0.0, 1.0);
  } else {
    const double h = core::dot(d1, d2), c = core::dot(d1, r);
    const double den = a * e - h * h;
    s = den > kTiny ? std::clamp((h * f - c * e) / den, 0.0, 1.0) : 0.0;
    t = (h * s + f) / e;
    if (t < 0.0) {
      t = 0.0;
      s = std::clamp(-c / a, 0.0, 1.0);
    } else if (t > 1.0) {
      t = 1.0;
      s = std::clamp((h - c) / a, 0.0, 1.0);
    }
  }
  const Point3 pa = a0 + d1 * s, pb = b0 + d2 * t;
  return {core::magnitude(pb - pa), core::midpoint(pa, pb)};
}

bool among_slivers(const std::vector<SliverPair>& slivers, EdgeKey a, EdgeKey b) {
  for (const SliverPair& s : slivers) {
    const EdgeKey sa{s.wire_a, s.edge_a}, sb{s.wire_b, s.edge_b};
    if ((sa == a && sb == b) || (sa == b && sb == a)) return true;
  }
  return false;
}

struct Check {
  std::uint64_t face_index;
  double contact_tolerance;
  double vertex_radius;
  std::vector<WireIssue>& out;
  std::vector<SampledWire> wires;
  std::vector<std::size_t> roots;
  std::vector<SliverPair> slivers;
  const geometry::Surface* surface = nullptr;

  const SampledEdge& sampled(std::size_t w, std::size_t e) const { return wires[w].edges[e]; }

  WireIssue record(EdgeKey a, EdgeKey b, const Point3& point, bool in_uv) const {
    WireIssue issue;
    issue.face = face_index;
    issue.wire_a = a.wire;
    issue.edge_a = a.edge;
    issue.wire_b = b.wire;
    issue.edge_b = b.edge;
    issue.point = point;
    issue.in_uv = in_uv;
    return issue;
  }

  // Step 7: the width and point of a sliver, none for anything else.
  std::optional<SliverPair> sliver(EdgeKey a, EdgeKey b) const {
    const SampledEdge &ea = sampled(a.wire, a.edge), &eb = sampled(b.wire, b.edge);
    const std::size_t fa = roots[ea.front], ba = roots[ea.back];
    const std::size_t fb = roots[eb.front], bb = roots[eb.back];
    if (fa == ba) return std::nullopt;
    if (!((fa == fb && ba == bb) || (fa == bb && ba == fb))) return std::nullopt;
    const auto& curve_a = wires[a.wire].stored[a.edge].curve_handle();
    const auto& curve_b = wires[b.wire].stored[b.edge].curve_handle();
    const modeling::CurveDeviation there = modeling::curve_deviation(contact_tolerance, curve_a, curve_b);
    if (!there.within) return std::nullopt;
    const modeling::CurveDeviation back = modeling::curve_deviation(contact_tolerance, curve_b, curve_a);
    if (!back.within) return std::nullopt;
    return SliverPair{a.wire, a.edge, b.wire, b.edge, std::fmax(there.deviation, back.deviation),
                      ea.samples[ea.samples.size() / 2]};
  }

  // Whether pieces of two different wires that their chords bring together
  // near `near` only touch there, or do not meet at all: a circle inside a
  // round outline and tangent to it, whose chords pass over each other beside
  // the touching point. Along the first curve, over `reach` each way from
  // near, the signed distance of its points from the second curve (across
  // it, within the face's surface) is measured at kLoopTouchSamples points:
  // no contact anywhere is chords only; points on both sides farther than the
  // contact tolerance is a crossing; contact on one side only, over no more
  // than twice the vertex radius, is a touch (a longer stretch is curves
  // running along each other).
  bool loops_only_touch(EdgeKey a, EdgeKey b, const Point3& near, double reach) const {
    if (a.wire == b.wire || surface == nullptr) return false;
    const geometry::Curve ca = wires[a.wire].stored[a.edge].curve();
    const auto [a0, a1] = ca.parameter_bounds();
    if (!a0.is_bounded() || !a1.is_bounded()) return false;
    const double alo = std::min(a0.value, a1.value), ahi = std::max(a0.value, a1.value);
    // The second wire whole: at its vertices the next edge carries on.
    struct Piece {
      geometry::Curve curve;
      double lo, hi;
    };
    std::vector<Piece> other;
    for (const Edge& e : wires[b.wire].stored) {
      geometry::Curve c = e.curve();
      const auto [lo, hi] = c.parameter_bounds();
      if (!lo.is_bounded() || !hi.is_bounded()) return false;
      other.push_back({std::move(c), std::min(lo.value, hi.value), std::max(lo.value, hi.value)});
    }
    const std::optional<Point2> uv =
        geometry::nearest_parameter(*surface, near, std::nullopt, kSurfaceSearchTrials);
    if (!uv) return false;
    const Vector3 normal =
        core::cross(surface->u_derivative(uv->x, uv->y), surface->v_derivative(uv->x, uv->y));
    const double nl = core::magnitude(normal);
    if (!(nl > 0.0) || !std::isfinite(nl)) return false;
    const std::optional<double> t0 =
        modeling::nearest_parameter(ca, near, std::nullopt, modeling::kCurveSearchTrials);
    if (!t0 || !std::isfinite(*t0)) return false;
    const double speed = core::magnitude(ca.derivative(std::clamp(*t0, alo, ahi)));
    if (!(speed > 0.0) || !std::isfinite(speed)) return false;
    const double half = reach / speed;
    const double from = std::max(alo, *t0 - half), to = std::min(ahi, *t0 + half);
    bool above = false, below = false;
    std::size_t measured = 0;
    double touching_from = 0.0, touching_to = 0.0;
    bool touching = false;
    for (int k = 0; k <= kLoopTouchSamples; ++k) {
      const double t = from + (to - from) * k / kLoopTouchSamples;
      const Point3 p = ca.evaluate(t);
      const Piece* nearest = nullptr;
      double u = 0.0, best = std::numeric_limits<double>::infinity();
      for (const Piece& piece : other) {
        const std::optional<double> found =
            modeling::nearest_parameter(piece.curve, p, std::nullopt, modeling::kCurveSearchTrials);
        if (!found || !std::isfinite(*found)) continue;
        const double at = std::clamp(*found, piece.lo, piece.hi);
        const double d = core::distance(p, piece.curve.evaluate(at));
        if (d < best) best = d, u = at, nearest = &piece;
      }
      if (nearest == nullptr) continue;
      const Vector3 along = nearest->curve.derivative(u);
      const double al = core::magnitude(along);
      if (!(al > 0.0)) continue;
      const double side =
          core::dot(core::cross(along, p - nearest->curve.evaluate(u)), normal) / (al * nl);
      ++measured;
      if (side > contact_tolerance)
        above = true;
      else if (side < -contact_tolerance)
        below = true;
      else {
        if (!touching) touching_from = t;
        touching_to = t;
        touching = true;
      }
    }
    if (measured < 3) return false;
    if (above && below) return false;
    if (!touching) return true;
    return (touching_to - touching_from) * speed <= 2.0 * vertex_radius;
  }

  // Steps 3–7; true when a crossing was recorded (the check ends).
  bool model_space() {
    std::vector<Segment> segments;
    std::vector<AxisBox> boxes;
    for (std::size_t w = 0; w < wires.size(); ++w)
      for (std::size_t e = 0; e < wires[w].edges.size(); ++e) {
        const std::vector<Point3>& s = wires[w].edges[e].samples;
        for (std::size_t m = 0; m + 1 < s.size(); ++m) {
          segments.push_back({s[m], s[m + 1], w, e, m});
          boxes.push_back(box_of(s[m], s[m + 1]));
        }
      }
    const auto same_root = [&](std::size_t x, std::size_t y) { return roots[x] == roots[y]; };
    for (const auto& [i, j] : box_overlap_pairs(boxes, contact_tolerance)) {
      const Segment &a = segments[i], &b = segments[j];
      if (neighbouring_pieces(a.wire, a.edge, a.sample, b.wire, b.edge, b.sample)) continue;
      const SampledEdge &ea = sampled(a.wire, a.edge), &eb = sampled(b.wire, b.edge);
      if (meet_at_a_vertex(ea, a.a, a.b, eb, b.a, b.b, vertex_radius, same_root)) continue;
      const Contact contact = closest_points(a.a, a.b, b.a, b.b);
      if (!(contact_tolerance > contact.distance)) continue;
      const EdgeKey ka{a.wire, a.edge}, kb{b.wire, b.edge};
      if (among_slivers(slivers, ka, kb)) continue;
      if (std::optional<SliverPair> s = sliver(ka, kb)) {
        slivers.push_back(*s);
        continue;
      }
      const double reach =
          2.0 * std::max(core::distance(a.a, a.b), core::distance(b.a, b.b)) + vertex_radius;
      if (loops_only_touch(ka, kb, contact.point, reach)) continue;
      out.push_back(record(ka, kb, contact.point, false));
      return true;
    }
    return false;
  }

  void sliver_record() {
    if (slivers.empty()) return;
    const SliverPair& s = slivers.front();
    WireIssue issue = record({s.wire_a, s.edge_a}, {s.wire_b, s.edge_b}, s.point, false);
    issue.sliver_width = s.width;
    out.push_back(issue);
  }

  // Step 10: the face's boundary in the parameter plane; none abandons.
  std::optional<std::vector<UvSegment>> project(const geometry::Surface& surface) const {
    const double tolerance = 10.0 * contact_tolerance;
    const auto [u_wraps, v_wraps] = wrapping(surface);
    std::vector<UvSegment> all;
    for (std::size_t w = 0; w < wires.size(); ++w) {
      std::optional<Point2> guess, previous;
      std::vector<UvSegment> mine;
      for (std::size_t e = 0; e < wires[w].edges.size(); ++e) {
        const std::vector<Point3>& samples = wires[w].edges[e].samples;
        std::vector<Point2> line;
        for (const Point3& p : samples) {
          std::optional<Point2> uv = place(surface, p, guess, tolerance);
          if (!uv) return std::nullopt;
          guess = *uv;
          if (previous) {
            if (u_wraps) uv->x -= std::round((uv->x - previous->x) / kTwoPi) * kTwoPi;
            if (v_wraps) uv->y -= std::round((uv->y - previous->y) / kTwoPi) * kTwoPi;
          }
          previous = *uv;
          line.push_back(*uv);
        }
        for (std::size_t m = 0; m + 1 < line.size(); ++m)
          mine.push_back({line[m], line[m + 1], samples[m], samples[m + 1], w, e, m});
      }
      if (mine.empty()) continue;
      const Point2 start = mine.front().a, end = mine.back().b;
      if (core::distance(start, end) > (core::magnitude(start.to_vec()) + 1.0) * kRelativeLength)
        return std::nullopt;
      all.insert(all.end(), mine.begin(), mine.end());
    }
    return all;
  }

  static std::pair<bool, bool> wrapping(const geometry::Surface& surface) {
    if (const auto* r = std::get_if<geometry::RevolutedCurve>(&surface.kind))
      return {!r->orientation, r->orientation};  // the angle is the entity's second parameter
    if (const auto* s = std::get_if<geometry::SphericalSurface>(&surface.kind))
      return {!s->orientation, s->orientation};  // so is the longitude
    if (std::holds_alternative<geometry::ToroidalSurface>(surface.kind)) return {true, true};
    return {false, false};
  }

  // Steps 10.1–10.3 for one sample.
  static std::optional<Point2> place(const geometry::Surface& surface, const Point3& p,
                                     const std::optional<Point2>& guess, double tolerance) {
    std::optional<Point2> uv;
    if (guess) {
      uv = geometry::nearest_parameter(surface, p, guess, kSurfaceSearchTrials);
      if (!uv || !(core::distance(surface.evaluate(uv->x, uv->y), p) < tolerance)) return std::nullopt;
      return uv;
    }
    uv = geometry::nearest_parameter(surface, p, std::nullopt, kSurfaceSearchTrials);
    if (!uv) {
      const std::optional<Point2> start = grid_start(surface, p);
      if (!start) return std::nullopt;
      uv = geometry::nearest_parameter(surface, p, start, kSurfaceSearchTrials);
      if (!uv) uv = start;
    }
    if (core::distance(surface.evaluate(uv->x, uv->y), p) > tolerance) return std::nullopt;
    return uv;
  }

  // The nearest node of a 25 × 25 grid over the surface's range; none when a
  // range end is open.
  static std::optional<Point2> grid_start(const geometry::Surface& surface, const Point3& p) {
    const auto [u, v] = surface.parameter_range();
    if (!u.first.is_bounded() || !u.second.is_bounded() || !v.first.is_bounded() ||
        !v.second.is_bounded())
      return std::nullopt;
    const double u0 = u.first.value, u1 = u.second.value, v0 = v.first.value, v1 = v.second.value;
    double best = std::numeric_limits<double>::infinity();
    Point2 at(u0, v0);
    for (std::size_t i = 0; i <= kGridSteps; ++i)
      for (std::size_t j = 0; j <= kGridSteps; ++j) {
        const double ui = u0 + static_cast<double>(i) * (u1 - u0) / static_cast<double>(kGridSteps);
        const double vj = v0 + static_cast<double>(j) * (v1 - v0) / static_cast<double>(kGridSteps);
        const double d = core::distance2(surface.evaluate(ui, vj), p);
        if (d < best) {
          best = d;
          at = Point2(ui, vj);
        }
      }
    return at;
  }

  // Step 11.
  void parameter_plane(const std::vector<UvSegment>& segments) {
    const auto same_vertex = [](std::size_t x, std::size_t y) { return x == y; };
    for (const auto& [i, j] : box_overlap_pairs(uv_segment_boxes(segments), 0.0)) {
      const UvSegment &a = segments[i], &b = segments[j];
      if (neighbouring_pieces(a.wire, a.edge, a.sample, b.wire, b.edge, b.sample)) continue;
      const SampledEdge &ea = sampled(a.wire, a.edge), &eb = sampled(b.wire, b.edge);
      if (meet_at_a_vertex(ea, a.a_point, a.b_point, eb, b.a_point, b.b_point, vertex_radius,
                           same_vertex))
        continue;
      const EdgeKey ka{a.wire, a.edge}, kb{b.wire, b.edge};
      if (among_slivers(slivers, ka, kb)) continue;
      const UvCrossing crossing = uv_segments_cross(a.a, a.b, b.a, b.b);
      if (!crossing.crosses) continue;
      const Point3 there = a.a_point + (a.b_point - a.a_point) * crossing.t;
      const double reach = 2.0 * std::max(core::distance(a.a_point, a.b_point),
                                          core::distance(b.a_point, b.b_point)) +
                           vertex_radius;
      if (loops_only_touch(ka, kb, there, reach)) continue;
      out.push_back(record(ka, kb, there, true));
      return;
    }
  }
};

void run_check(Check& check, const Face& face) {
  const geometry::Surface surface = face.surface();
  check.surface = &surface;
  VertexTable vertices;
  std::optional<std::vector<SampledWire>> wires = sample_wires(face, vertices);
  if (!wires) return;
  check.wires = std::move(*wires);
  check.roots = vertex_roots(check.wires, vertices.size(), check.vertex_radius);
  if (check.model_space()) return;
  check.sliver_record();
  const std::optional<std::vector<UvSegment>> uv = check.project(surface);
  if (uv) check.parameter_plane(*uv);
}

}  // namespace

void check_face_wires(std::uint64_t face_index, const Face& face, double contact_tolerance,
                      double vertex_radius, std::vector<WireIssue>& wire_issues) {
  Check check{face_index, contact_tolerance, vertex_radius, wire_issues, {}, {}, {}, nullptr};
  // The geometry may stop on data it cannot evaluate; such a face is simply
  // not examined further (what was recorded before stays). A cancellation
  // is no stop and unwinds.
  try {
    run_check(check, face);
  } catch (const base::KernelPanic&) {
  }
}

std::vector<std::pair<std::size_t, std::size_t>> box_overlap_pairs(std::span<const AxisBox> boxes,
                                                                    double pad) {
  std::vector<std::size_t> order(boxes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return base::total_order_less(boxes[x].min.x, boxes[y].min.x);
  });
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t p = 0; p < order.size(); ++p) {
    const AxisBox& a = boxes[order[p]];
    for (std::size_t q = p + 1; q < order.size(); ++q) {
      const AxisBox& b = boxes[order[q]];
      if (b.min.x > a.max.x + pad) break;
      const bool overlap = b.min.y <= a.max.y + pad && a.min.y <= b.max.y + pad &&
                           b.min.z <= a.max.z + pad && a.min.z <= b.max.z + pad;
      if (overlap) pairs.emplace_back(std::min(order[p], order[q]), std::max(order[p], order[q]));
    }
  }
  return pairs;
}

std::vector<AxisBox> uv_segment_boxes(std::span<const UvSegment> segments) {
  std::vector<AxisBox> boxes;
  boxes.reserve(segments.size());
  for (const UvSegment& s : segments)
    boxes.push_back({{std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), 0.0},
                     {std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y), 0.0}});
  return boxes;
}

UvCrossing uv_segments_cross(const Point2& a0, const Point2& a1, const Point2& b0, const Point2& b1) {
  const core::Vector2 d1 = a1 - a0, d2 = b1 - b0, r = b0 - a0;
  const double k = core::magnitude(d1) * core::magnitude(d2);
  if (k == 0.0) return {};
  const double w = d1.x * d2.y - d2.x * d1.y;
  if (std::abs(w) <= k * kRoundingShare) return {};
  const double t = (r.x * d2.y - r.y * d2.x) / w;
  const double s = (r.x * d1.y - r.y * d1.x) / w;
  if (kInsideSegmentLow < t && t < kInsideSegmentHigh && kInsideSegmentLow < s &&
      s < kInsideSegmentHigh)
    return {true, t};
  return {};
}

}  // namespace vantorel::kernel::adapter
