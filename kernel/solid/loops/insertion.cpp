#include "kernel/solid/loops/insertion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/solid/intersection/point_distance.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/solid/loops/boundary_sides.hpp"
#include "kernel/solid/loops/face_loops.hpp"
#include "kernel/solid/loops/placement.hpp"

namespace vantorel::kernel::solid {

using core::Vector3;
using topology::Vertex;
using Outcome = VertexPlacement::Outcome;

namespace {

bool contains_polyline(const std::vector<Point3>& stored, const std::vector<Point3>& polyline,
                       double tol) {
  for (const Point3& p : polyline) {
    bool near = false;
    for (std::size_t i = 0; i + 1 < stored.size() && !near; ++i)
      near = segment_distance(p, stored[i], stored[i + 1]) < tol;
    if (!near) return false;
  }
  return true;
}

// Every segment of `polyline` is covered end to end by segments of the
// stored polylines that run along it within `tol`. An edge of one face that
// lies inside the other face is met by the crossings of both faces it
// bounds: one may come in pieces (cut where other crossings end on the
// edge) and the other whole, which no single piece contains though the
// pieces together hold all of it.
bool covered_by_stored(const std::vector<std::vector<Point3>>& stored, const std::vector<Point3>& polyline,
                       double tol) {
  std::vector<std::pair<double, double>> spans;
  bool any = false;
  for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
    const Point3& p = polyline[i];
    const Vector3 d = polyline[i + 1] - p;
    const double length2 = core::dot(d, d);
    if (!(length2 > 0.0)) continue;
    any = true;
    // A stored segment runs along this one where both its ends lie within
    // `tol` of this one's line; it covers the stretch between their feet.
    const auto along = [&](const Point3& q) { return core::dot(q - p, d) / length2; };
    const auto off = [&](const Point3& q) {
      const Vector3 w = q - p;
      return core::magnitude(w - d * (core::dot(w, d) / length2));
    };
    spans.clear();
    for (const std::vector<Point3>& s : stored)
      for (std::size_t k = 0; k + 1 < s.size(); ++k)
        if (off(s[k]) < tol && off(s[k + 1]) < tol) {
          const double t0 = along(s[k]), t1 = along(s[k + 1]);
          spans.emplace_back(std::min(t0, t1), std::max(t0, t1));
        }
    std::sort(spans.begin(), spans.end());
    const double slack = tol / std::sqrt(length2);
    double reached = -slack;
    for (const auto& [lo, hi] : spans) {
      if (lo > reached + slack) break;
      reached = std::max(reached, hi);
    }
    if (reached < 1.0 - slack) return false;
  }
  return any;
}

// One face of the pair, as the insertion sees it.
struct Side {
  PolygonStore& polygon;
  GeometricStore& geometric;
  std::size_t face;
  const geometry::Surface& surface;  // its own surface
  const geometry::Surface& partner;  // the other face's surface
};

bool found(const VertexPlacement& p) {
  return p.outcome == Outcome::AtEnd || p.outcome == Outcome::Inside;
}

// The existing vertex an AtEnd placement names.
std::optional<Vertex> placement_vertex(const GeometricStore& store, std::size_t face,
                                       const VertexPlacement& p) {
  if (p.outcome != Outcome::AtEnd) return std::nullopt;
  const auto& loops = store.face(face);
  const WorkingEdge& e = base::checked_at(loops, p.loop).wire.at(p.position);
  return p.end == 0 ? e.vertices().first : e.vertices().second;
}

// The edges rebuilt while one curve end is joined to the loops. Edges that
// both operands' stores hold (earlier intersection edges) must come out as
// one rebuilt edge in both, so one pair of maps serves every attach of an end.
struct Rebuilt {
  EdgeReplacementMap<PolylineCurve> polygon;
  EdgeReplacementMap<BooleanCurve> geometric;
};

bool attach(Side& s, const VertexPlacement& p, const Vertex& v, const Vertex& w, Rebuilt& rebuilt) {
  return insert_vertex_into_loops(s.polygon, s.geometric, s.face, p, v, w, rebuilt.polygon,
                                  rebuilt.geometric);
}

// Where both faces found an end, the one the curve crosses less steeply is
// moved to the other's point when its edge passes close enough to it.
void reconcile(Side& side0, VertexPlacement& r0, Side& side1, VertexPlacement& r1) {
  const bool near_is_1 = r0.crossing_cosine >= r1.crossing_cosine;
  VertexPlacement& near = near_is_1 ? r1 : r0;
  const VertexPlacement& far = near_is_1 ? r0 : r1;
  Side& near_side = near_is_1 ? side1 : side0;
  Side& far_side = near_is_1 ? side0 : side1;
  std::optional<Point3> x = far.outcome == Outcome::Inside
                                ? std::optional<Point3>(far.point)
                                : placement_vertex_point(far_side.geometric, far_side.face, far);
  if (!(near.outcome == Outcome::Inside && near.end == 2 && std::isfinite(near.crossing_cosine) &&
        x && core::magnitude(*x - near.point) > kTolerance))
    return;
  const auto& loops = near_side.geometric.face(near_side.face);
  const BooleanCurve curve = base::checked_at(loops, near.loop).wire.at(near.position).curve();
  const std::optional<double> t = curve.nearest_parameter(*x, std::nullopt, 100);
  if (!t) return;
  if (!(core::magnitude(curve.evaluate(*t) - *x) < kTenTolerances)) return;
  const auto [t0, t1] = curve.parameter_range();
  if (*t < t0 + kTolerance) {
    near.outcome = Outcome::AtEnd;
    near.end = 0;
  } else if (*t > t1 - kTolerance) {
    near.outcome = Outcome::AtEnd;
    near.end = 1;
  } else {
    near.outcome = Outcome::Inside;
    near.point = *x;
    near.parameter = *t;
  }
}

// Which way a face leaves its edge `e` at `c`, seen from the receiving
// surface's side `n`: +1 along n, -1 against it, 0 when it cannot be told
// (the face lies in the surface there or all but so, or a search fails). A
// face tangent to the surface at the edge is told by the point `reach` into
// it, which its curvature takes off the surface.
int leaves_towards(const WorkingFace& face, const WorkingEdge& e, const BooleanCurve& curve,
                   double t, const Vector3& n, double reach) {
  const Point3 p = curve.evaluate(t);
  const geometry::Surface& surface = face.surface();
  const std::optional<Point2> uv = geometry::nearest_parameter(surface, p, std::nullopt, 100);
  if (!uv) return 0;
  const Vector3 normal = geometry::normal(surface, uv->x, uv->y);
  Vector3 along = curve.derivative(t);
  if (!e.orientation()) along = -along;
  // The face lies to the left of its loop's edges, seen from the side its
  // surface's normal points to (whichever way the face itself faces).
  const Vector3 into = core::cross(normal, along);
  const double length = core::magnitude(into);
  if (!(length > 0.0) || !std::isfinite(length)) return 0;
  const double slope = core::dot(into, n) / length;
  if (std::abs(slope) >= kAcrossSlope) return slope > 0.0 ? 1 : -1;
  if (std::abs(slope) > kTangentSlope) return 0;
  const std::optional<Point2> near =
      geometry::nearest_parameter(surface, p + into * (reach / length), *uv, 100);
  if (!near) return 0;
  const double rise = core::dot(surface.evaluate(near->x, near->y) - p, n);
  if (std::abs(rise) <= kTenTolerances) return 0;
  return rise > 0.0 ? 1 : -1;
}

// The parameter of the point on `curve` that `p` lies on; none when it lies
// off it.
std::optional<double> parameter_on(const BooleanCurve& curve, const Point3& p) {
  const std::optional<double> t = curve.nearest_parameter(p, std::nullopt, 100);
  if (!t || !(core::magnitude(curve.evaluate(*t) - p) < kTenTolerances)) return std::nullopt;
  return t;
}

// A crossing that runs along an edge of the running face only touches the
// receiving face when the running face and the face across that edge both
// leave it to one side of the receiving surface (a knife-edge rim whose
// outer round is tangent to a cap laid on it): neither side of it in the
// receiving face is parted from the other there. The crossing must lie on
// the edge itself, not merely within the loops' tolerance of it: a face
// that parts from the other by less than that crosses it in a sliver.
bool only_touches(const std::vector<Point3>& polyline, const std::vector<WorkingFace>& faces,
                  std::size_t running, const geometry::Surface& receiving) {
  const std::size_t count = polyline.size();
  if (count < 2 || running >= faces.size()) return false;
  // Points of the crossing itself: its inner points, or a straight one's
  // middle.
  std::vector<Point3> probes;
  if (count == 2) {
    probes.push_back(polyline[0] + (polyline[1] - polyline[0]) * 0.5);
  } else {
    probes.push_back(polyline[count / 2]);
    probes.push_back(polyline[1]);
    probes.push_back(polyline[count - 2]);
  }
  const Point3& c = probes.front();
  const std::optional<Vector3> n = normal_at_point(c, receiving);
  if (!n) return false;
  double length = 0.0;
  for (std::size_t i = 0; i + 1 < count; ++i)
    length += core::magnitude(polyline[i + 1] - polyline[i]);
  const double reach = std::min(0.25 * length, 0.5);
  // The running face's edge the crossing lies on.
  const WorkingEdge* edge = nullptr;
  std::optional<BooleanCurve> curve;
  std::optional<double> t;
  for (const auto& wire : faces[running].boundaries()) {
    for (const WorkingEdge& e : wire) {
      BooleanCurve candidate = e.curve();
      t = parameter_on(candidate, c);
      if (!t) continue;
      bool on = true;
      for (std::size_t k = 1; k < probes.size() && on; ++k)
        on = parameter_on(candidate, probes[k]).has_value();
      if (!on) continue;
      edge = &e;
      curve = std::move(candidate);
      break;
    }
    if (edge) break;
  }
  if (!edge) return false;
  const int own = leaves_towards(faces[running], *edge, *curve, *t, *n, reach);
  if (own == 0) return false;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (i == running) continue;
    for (const auto& wire : faces[i].boundaries())
      for (const WorkingEdge& e : wire)
        if (e.id() == edge->id()) return leaves_towards(faces[i], e, *curve, *t, *n, reach) == own;
  }
  return false;
}

FaceStatus status_from_byte(std::uint8_t s) { return static_cast<FaceStatus>(s); }

void append_closed(Side& s, const topology::BasicWire<PolylineCurve>& polygon_wire,
                   const WorkingWire& geometric_wire, FaceStatus st) {
  append_loop(s.polygon, s.face, {polygon_wire.inverse(), complement(st)});
  append_loop(s.polygon, s.face, {polygon_wire, st});
  append_loop(s.geometric, s.face, {geometric_wire.inverse(), complement(st)});
  append_loop(s.geometric, s.face, {geometric_wire, st});
}

void add_edges(Side& s, const topology::BasicEdge<PolylineCurve>& polygon_edge,
               const WorkingEdge& geometric_edge, FaceStatus st) {
  const GeometricStore& store = s.geometric;
  const auto& loops = store.face(s.face);
  // Where no corner is chosen, the edge enters at the first edge starting
  // at its vertex, if any.
  const auto enter_at = [&](const Vertex& v, std::uint8_t end) -> std::optional<LoopLocation> {
    const std::vector<LoopLocation> starts = edges_starting_at(store, s.face, v);
    if (starts.empty()) return std::nullopt;
    const std::optional<LoopLocation> corner =
        find_corner_for_edge(loops, starts, s.surface, geometric_edge, v, end);
    return corner ? corner : starts.front();
  };
  EdgeEndHints hints;
  hints.back = enter_at(geometric_edge.back(), 1);
  hints.front = enter_at(geometric_edge.front(), 0);
  const EdgeEndHints used = add_edge_to_store_face(s.geometric, s.face, geometric_edge, st, hints);
  add_edge_to_store_face(s.polygon, s.face, polygon_edge, st, used);
}

}  // namespace

bool insert_intersection_record(InsertionContext& c, IntersectionRecord record,
                                PolylineBoxes* boxes) {
  Side side0{c.polygon0, c.geometric0, c.face0, c.surface0, c.surface1};
  Side side1{c.polygon1, c.geometric1, c.face1, c.surface1, c.surface0};
  const PolylineFacePair pair{c.surface1, c.orientation1, c.surface0, c.orientation0};
  const std::vector<Point3>& polyline = record.polyline;
  const bool one_sided = record.along_boundary == 1;
  const bool along_first = record.leaves_first_boundary == 0;  // runs along f0's boundary
  auto mark_sides = [&] {
    if (along_first) {
      mark_coincident_boundary_sides(polyline, 0, pair, c.geometric0, c.working0, c.tol);
    } else {
      mark_coincident_boundary_sides(polyline, 1, pair, c.geometric1, c.working1, c.tol);
    }
  };

  // One-sided records: inserted into the receiving face only, once.
  bool into0 = true, into1 = true;
  if (one_sided) {
    auto& list = along_first ? base::checked_at(c.one_sided1, c.face1)
                             : base::checked_at(c.one_sided0, c.face0);
    bool duplicate = false;
    if (!list.empty()) {
      duplicate = polyline.empty();
      for (std::size_t i = 0; i < list.size() && !duplicate; ++i)
        duplicate = contains_polyline(list[i], polyline, c.tol);
      if (!duplicate && list.size() > 1) duplicate = covered_by_stored(list, polyline, c.tol);
    }
    if (duplicate) {
      mark_sides();
      return true;
    }
    list.push_back(polyline);
    into0 = !along_first;
    into1 = along_first;
  }

  // Status of the new loops.
  std::uint8_t s = 0;
  if (const std::optional<std::uint8_t> side =
          record.side_known ? record.side : intersection_curve_side(record.curve)) {
    s = *side;
  } else {
    if (polyline.size() < 2) return false;
    std::size_t longest = 0;
    double longest_length = -1.0;
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
      const double l = core::magnitude(polyline[i + 1] - polyline[i]);
      if (l >= longest_length) {
        longest = i;
        longest_length = l;
      }
    }
    const Point3 m = Point3::from_vec((polyline[longest].to_vec() + polyline[longest + 1].to_vec()) / 2.0);
    const Vector3 d = polyline[longest + 1] - polyline[longest];
    const std::optional<Vector3> n0 = normal_at_point(m, c.surface0);
    const std::optional<Vector3> n1 = normal_at_point(m, c.surface1);
    if (!n0 || !n1) return false;
    s = core::dot(core::cross(*n0, d), *n1) > 0.0 ? 2 : 1;
  }
  const FaceStatus st = status_from_byte(s);
  const FaceStatus st0 = c.orientation1 ? st : complement(st);
  const FaceStatus st1 = c.orientation0 ? complement(st) : st;

  const std::size_t n = polyline.size();
  if (n < 2) return false;
  const Point3 first = polyline.front();
  const Point3 last = polyline.back();

  // Closed polylines: two loops of two edges each.
  if (std::abs(first.x - last.x) <= kTolerance && std::abs(first.y - last.y) <= kTolerance &&
      std::abs(first.z - last.z) <= kTolerance) {
    PolylineCurve part1{polyline};
    PolylineCurve part2 = cut_polyline(part1, static_cast<double>(n - 1) * 0.5);
    const Vertex a(part1.points.front()), cv(part2.points.front());
    topology::BasicWire<PolylineCurve> polygon_wire;
    polygon_wire.push_back(topology::BasicEdge<PolylineCurve>(a, cv, std::move(part1)));
    polygon_wire.push_back(topology::BasicEdge<PolylineCurve>(cv, a, std::move(part2)));
    IntersectionCurve g1 = record.curve;
    const std::size_t m = g1.leader_size();
    IntersectionCurve g2 = g1.cut(static_cast<double>(m - 1) * 0.5);
    const Vertex ga(g1.leader.points.front()), gc(g2.leader.points.front());
    WorkingWire geometric_wire;
    geometric_wire.push_back(WorkingEdge(ga, gc, BooleanCurve(std::move(g1))));
    geometric_wire.push_back(WorkingEdge(gc, ga, BooleanCurve(std::move(g2))));
    if (into0) append_closed(side0, polygon_wire, geometric_wire, st0);
    if (into1) append_closed(side1, polygon_wire, geometric_wire, st1);
    return true;
  }

  // Open polylines: place and attach both ends.
  const Vertex pf(first), pb(last), gf(first), gb(last);
  auto set_leader_end = [&](bool front) {
    std::vector<Point3>& leader = record.curve.leader.points;
    if (leader.empty()) return;
    (front ? leader.front() : leader.back()) = (front ? gf : gb).point();
  };
  // Both ends on one existing vertex would make an edge from a vertex to
  // itself: a failure of this record, not a stop. Once the front end is
  // attached, the vertex there is W of the front (an old vertex it met was
  // replaced by it, a split edge got it as its middle vertex).
  auto back_meets_front = [&](const Side& side, const VertexPlacement& p) {
    const std::optional<Vertex> v = placement_vertex(side.geometric, side.face, p);
    return v && v->id() == gf.id();
  };

  if (!one_sided) {
    for (const bool front : {true, false}) {
      const Vertex& v = front ? pf : pb;
      const Vertex& w = front ? gf : gb;
      VertexPlacement r0 = place_vertex_on_face_loops(c.polygon0, c.geometric0, c.face0, v, w,
                                                      c.surface1, false, boxes);
      VertexPlacement r1 = place_vertex_on_face_loops(c.polygon1, c.geometric1, c.face1, v, w,
                                                      c.surface0, false, boxes);
      // A crossing ends on a boundary of one of its faces. An end that lies
      // on neither stopped short of the edge it meets (a mesh crossing that
      // skims a sliver's corner can stop a few micrometres before it): it
      // is taken onto that edge at the point where the edge crosses the
      // other surface, the point the crossing of the edge's other face
      // ends at too. Where both faces have an edge that near, nothing tells
      // which one it meets, and the end stays as it is.
      if (!found(r0) && !found(r1) && r0.outcome != Outcome::NoExactPoint &&
          r1.outcome != Outcome::NoExactPoint) {
        const double reach = std::min(c.tol, kHundredTolerances);
        Point3 foot0, foot1;
        VertexPlacement n0 = place_end_near_face_loops(c.polygon0, c.geometric0, c.face0, v, w,
                                                       c.surface1, reach, foot0);
        VertexPlacement n1 = place_end_near_face_loops(c.polygon1, c.geometric1, c.face1, v, w,
                                                       c.surface0, reach, foot1);
        if (found(n0) != found(n1)) {
          // The polygon end moves onto the edge's polyline, which it then
          // splits; the exact end is the crossing point.
          const Point3 foot = found(n0) ? foot0 : foot1;
          // A vertex shares its point with its copies: this moves the end's own.
          Vertex end = v;
          end.set_point(foot);
          (front ? record.polyline.front() : record.polyline.back()) = foot;
          r0 = n0;
          r1 = n1;
        }
      }
      // An end one face meets at a vertex of its own can still stop short of
      // the other face's edge through that vertex: a crossing that starts
      // where the two faces' edges cross, one edge a hair off the other, is
      // met by the vertex within the polylines' match radius, but its mesh
      // crossing may end a micrometre off the other edge. Left there, the
      // other face gets a spur for a cut and keeps the region it should
      // have closed off. That face takes the end onto its edge at the point
      // where the edge crosses the first face's surface, as above.
      if (found(r0) != found(r1)) {
        const bool missing0 = !found(r0);
        const VertexPlacement& met = missing0 ? r1 : r0;
        const VertexPlacement& missed = missing0 ? r0 : r1;
        if (met.outcome == Outcome::AtEnd && missed.outcome == Outcome::NotOnFace) {
          const double reach = std::min(c.tol, kHundredTolerances);
          Point3 foot;
          const Side& other = missing0 ? side0 : side1;
          const VertexPlacement n = place_end_near_face_loops(
              other.polygon, other.geometric, other.face, v, w, other.partner, reach, foot);
          if (found(n)) {
            Vertex end = v;
            end.set_point(foot);
            (front ? record.polyline.front() : record.polyline.back()) = foot;
            (missing0 ? r0 : r1) = n;
          }
        }
      }
      if (r0.outcome == Outcome::NoExactPoint || r1.outcome == Outcome::NoExactPoint) return false;
      if (found(r0) && found(r1)) reconcile(side0, r0, side1, r1);
      if (!front && (back_meets_front(side0, r0) || back_meets_front(side1, r1))) return false;
      Rebuilt rebuilt;
      if (found(r0) && !attach(side0, r0, v, w, rebuilt)) return false;
      if (found(r1) && !attach(side1, r1, v, w, rebuilt)) return false;
      if (found(r0) || found(r1)) set_leader_end(front);
    }
  } else {
    Side& receiving = along_first ? side1 : side0;
    Side& running = along_first ? side0 : side1;
    Rebuilt rebuilt[2];  // per end, across both faces
    for (Side* side : {&receiving, &running}) {
      const bool nearest = side == &running;
      for (const bool front : {true, false}) {
        const Vertex& v = front ? pf : pb;
        const Vertex& w = front ? gf : gb;
        const VertexPlacement r =
            place_vertex_on_face_loops(side->polygon, side->geometric, side->face, v, w,
                                       side->partner, nearest, boxes);
        if (r.outcome == Outcome::NoExactPoint) return false;
        if (!found(r)) continue;
        if (!front && back_meets_front(*side, r)) return false;
        if (!attach(*side, r, v, w, rebuilt[front ? 0 : 1])) return false;
        set_leader_end(front);
      }
    }
    mark_sides();
    if (only_touches(polyline, along_first ? c.working0 : c.working1, running.face,
                     receiving.surface))
      return true;
  }

  // The two edges, threaded into the receiving faces' loops.
  if (pf.id() == pb.id() || gf.id() == gb.id()) return false;
  const topology::BasicEdge<PolylineCurve> polygon_edge(pf, pb, PolylineCurve{polyline});
  const WorkingEdge geometric_edge(gf, gb, BooleanCurve(std::move(record.curve)));
  if (into0) add_edges(side0, polygon_edge, geometric_edge, st0);
  if (into1) add_edges(side1, polygon_edge, geometric_edge, st1);
  return true;
}

}  // namespace vantorel::kernel::solid
