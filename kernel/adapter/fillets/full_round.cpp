/*
 * Removes faces whose two boundary loops lie on one another and closes the shell along a single
 * seam. apply_full_rounds derives two distances from the model's size, tests two-loop faces from
 * cheap to costly and hands a match to sew_full_round_face. The sewing fills one vertex map and
 * one replacement map keyed by edge id, in a fixed order: first-loop splits, then second-loop
 * chains built from those splits, then neighbouring edges that follow moved vertices. Faces are
 * rebuilt from the finished map. A step that cannot be done returns nothing, and the caller goes
 * on with the faces it had.
 */
#include "kernel/adapter/fillets/full_round.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/booleans/boundary_pieces.hpp"
#include "kernel/adapter/fillets/tolerances.hpp"
#include "kernel/modeling/curve_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using core::Vector3;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::VertexId;
using topology::Wire;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Each pass that sews removes one face, so this bounds the faces removed in one call as well as
// the passes.
constexpr std::size_t kMaxRounds = 64;

using VertexMap = std::unordered_map<VertexId, Vertex>;

// A vertex that is no key stands for itself, so callers need not ask whether it was merged. The
// result refers to the map's entry or to v and must not outlive either.
const Vertex& mapped(const VertexMap& map, const Vertex& v) {
  const auto it = map.find(v.id());
  return it == map.end() ? v : it->second;
}

// Order and direction have to turn together: a→m, m→b becomes b→m, m→a, still head to tail.
// Turning one alone would break the chain.
std::vector<Edge> reversed_inverted(std::vector<Edge> edges) {
  std::reverse(edges.begin(), edges.end());
  for (Edge& e : edges) e.invert();
  return edges;
}

// The edge as the walk gives it, in its own direction.
Edge stored_direction(const Edge& e) { return e.orientation() ? e : e.inverse(); }

// The inverted curve's parameters need not be those of the stored curve. The callers here take
// nothing but points from it; split parameters come from the stored curve instead.
geometry::Curve oriented_curve(const Edge& e) {
  return e.orientation() ? e.curve() : topology::inverted(e.curve());
}

// The wires of a face as it runs them: each an edge list.
std::vector<std::vector<Edge>> walked_loops(const Face& face) {
  std::vector<std::vector<Edge>> loops;
  for (topology::WireEdgeIter<geometry::Curve> walk : face.boundary_iters()) {
    std::vector<Edge>& loop = loops.emplace_back();
    while (std::optional<Edge> e = walk.next()) loop.push_back(std::move(*e));
  }
  return loops;
}

// Compares vertex identities, not positions, so two vertices at the same place still count as a
// gap. The modulo sets the last edge against the first; a wire of one edge must therefore start
// and end at the same vertex.
bool closed_chain(const Wire& wire) {
  if (wire.empty()) return true;
  for (std::size_t k = 0; k < wire.size(); ++k)
    if (wire.at(k).back().id() != wire.at((k + 1) % wire.size()).front().id()) return false;
  return true;
}

// The new curve of a neighbouring edge whose ends moved to p0 and p1, or
// nothing when it cannot follow them closely enough.
std::optional<geometry::Curve> reanchored(geometry::Curve curve, const Point3& p0, const Point3& p1,
                                          double tol) {
  const auto [t0, t1] = curve.parameter_range();
  const Vector3 d0 = p0 - curve.evaluate(t0), d1 = p1 - curve.evaluate(t1);
  const double g0 = core::magnitude(d0), g1 = core::magnitude(d1);
  // Ends that already fit to a hundredth of tol leave the curve exactly as it is.
  if (g0 <= 0.01 * tol && g1 <= 0.01 * tol) return curve;
  bool changed = true;
  if (std::holds_alternative<geometry::Line<Point3>>(curve.kind)) {
    curve = geometry::Line<Point3>{p0, p1};
  } else if (auto* b = std::get_if<geometry::BsplineCurve<Point3>>(&curve.kind);
             b != nullptr && b->control_points().size() >= 2) {
    const std::size_t last = b->control_points().size() - 1;
    // Only the two end control points shift, each by its own gap, so the inner shape is kept. This
    // reaches p0 and p1 when the spline starts and ends at its outer control points; the check
    // further down refuses one that does not.
    b->control_point_mut(0) = b->control_points()[0] + d0;
    b->control_point_mut(last) = b->control_points()[last] + d1;
  } else if (auto* n = std::get_if<geometry::NurbsCurve<core::Vector4>>(&curve.kind);
             n != nullptr && n->control_points().size() >= 2) {
    auto& raw = n->non_rationalized_mut();
    const std::size_t last = raw.control_points().size() - 1;
    const core::Vector4 first = raw.control_points()[0], end = raw.control_points()[last];
    // The stored coordinates are multiplied by the weight, so the shift must be too. With w = 2, a
    // point at x = 3 is stored as 6; a shift of 1 makes it 8, which is x = 4.
    raw.control_point_mut(0) =
        core::Vector4(first.x + d0.x * first.w, first.y + d0.y * first.w, first.z + d0.z * first.w, first.w);
    raw.control_point_mut(last) =
        core::Vector4(end.x + d1.x * end.w, end.y + d1.y * end.w, end.z + d1.z * end.w, end.w);
  } else {
    changed = false;
  }
  if (changed) {
    // The range is read again because a rebuilt line has its own parameters, not those of the
    // curve it replaces. The negated comparison also refuses a distance that is not a number.
    const auto [s0, s1] = curve.parameter_range();
    if (!(core::magnitude(curve.evaluate(s0) - p0) <= 0.01 * tol) ||
        !(core::magnitude(curve.evaluate(s1) - p1) <= 0.01 * tol))
      return std::nullopt;
    return curve;
  }
  // Curves of other kinds are not reshaped. They pass unchanged as long as both ends miss their
  // new points by no more than half of tol.
  if (!(std::max(g0, g1) <= 0.5 * tol)) return std::nullopt;
  return curve;
}

// ---- full-round pass

// The nine points of the edge's oriented curve at t0 + i·(t1 − t0)/8.
class EdgeSamples {
 public:
  explicit EdgeSamples(const Edge& e) : curve_(oriented_curve(e)) {
    std::tie(t0_, t1_) = curve_.parameter_range();
  }
  std::optional<Point3> next() {
    if (next_ > kLast) return std::nullopt;
    const double t = t0_ + (t1_ - t0_) * static_cast<double>(next_) / static_cast<double>(kLast);
    ++next_;
    return curve_.evaluate(t);
  }

 private:
  // The index runs from 0 to 8 inclusive, so both ends of the edge are among the samples. A
  // sampler is used up after one run; a second run over the same edge needs a new one.
  static constexpr std::size_t kLast = 8;
  geometry::Curve curve_;
  double t0_ = 0.0, t1_ = 0.0;
  std::size_t next_ = 0;
};

// An empty loop gives infinity, so no finite limit accepts a point against it.
double distance_to_loop(std::span<const Edge> loop, const Point3& p) {
  double best = kInf;
  for (const Edge& e : loop) {
    const double d = nearest_point_on_edge_curve(e.curve_handle(), p).distance;
    if (d < best) best = d;
  }
  return best;
}

// One sample within tol is enough. This is the strict contact test; loop_within is the looser one
// that has to hold along the whole loop.
bool edge_touches_loop(std::span<const Edge> loop, double tol, EdgeSamples samples) {
  while (std::optional<Point3> p = samples.next())
    if (distance_to_loop(loop, *p) <= tol) return true;
  return false;
}

// The test is one-sided: a short arc lies within its full circle, but the circle does not lie
// within the arc. A caller who wants the loops to coincide has to ask both ways.
bool loop_within(std::span<const Edge> x, std::span<const Edge> y, double distance) {
  for (const Edge& e : x) {
    EdgeSamples samples(e);
    while (std::optional<Point3> p = samples.next())
      if (!(distance_to_loop(y, *p) <= distance)) return false;
  }
  return true;
}

// Starts inside out so that the first point added sets both corners. A box that got no point keeps
// its infinities, which apply_full_rounds uses to recognise a model without edges.
struct Box {
  Point3 lo{kInf, kInf, kInf};
  Point3 hi{-kInf, -kInf, -kInf};
  void add(const Point3& p) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (p[i] < lo[i]) lo[i] = p[i];
      if (p[i] > hi[i]) hi[i] = p[i];
    }
  }
};

// The box bounds five samples per edge, not the curve itself: a bulge between two samples can
// stick out of it.
Box loop_box(std::span<const Edge> loop) {
  Box box;
  for (const Edge& e : loop) {
    const geometry::Curve c = oriented_curve(e);
    const auto [t0, t1] = c.parameter_range();
    for (int j = 0; j < 4; ++j) box.add(c.evaluate(t0 + j * (t1 - t0) / 4));
    box.add(c.evaluate(t0 + (t1 - t0) * 4 / 4));
  }
  return box;
}

// Compares like sides instead of testing for overlap, so a box nested inside another counts as
// apart. A unit square against one grown by 0.1 has sides at 0 and -0.1, which differ by 0.1 and
// are apart for a smaller distance.
bool boxes_apart(const Box& a, const Box& b, double distance) {
  for (std::size_t i = 0; i < 3; ++i)
    if (std::abs(a.lo[i] - b.lo[i]) > distance || std::abs(a.hi[i] - b.hi[i]) > distance) return true;
  return false;
}

}  // namespace

EdgeProjection nearest_point_on_edge_curve(const topology::Shared<geometry::Curve>& handle,
                                           const Point3& p) {
  const geometry::Curve curve = handle.get();
  const auto [t0, t1] = curve.parameter_range();
  const double delta = t1 - t0;
  double kept = t0;
  double kept_d2 = kInf;
  // The even samples pick the stretch of curve from which the refinement starts, so that it does
  // not settle at a farther local minimum. The last sample uses t1 itself to keep rounding out of
  // the end point.
  for (int i = 0; i <= 32; ++i) {
    const double t = i == 32 ? t1 : t0 + i * delta / 32;
    const Vector3 d = curve.evaluate(t) - p;
    const double d2 = core::dot(d, d);
    if (i == 0 || d2 < kept_d2) {
      kept_d2 = d2;
      kept = t;
    }
  }
  // For a line from x = 0 to x = 2 over parameters 0 to 1 and the point (5, 4, 0), the foot lies
  // at parameter 2.5, outside the range. The sample at 1 is kept and the distance is that of a
  // 3-4-5 triangle, 5.
  double t = kept;
  if (const std::optional<double> refined = modeling::nearest_parameter(curve, p, kept, 100);
      refined && *refined >= t0 && *refined <= t1)
    t = *refined;
  return {core::magnitude(p - curve.evaluate(t)), t};
}

// Halfway in parameter, which on an unevenly parameterised curve is not halfway in length.
Point3 edge_midpoint(const Edge& edge) {
  const geometry::Curve c = oriented_curve(edge);
  const auto [t0, t1] = c.parameter_range();
  return c.evaluate((t0 + t1) / 2);
}

std::optional<std::vector<Edge>> find_edge_chain(std::span<const Edge> sequence, const Vertex& start,
                                                 const Vertex& end, const Edge& guide,
                                                 double coincidence) {
  const std::size_t n = sequence.size();
  const auto near_guide = [&](const Edge& e) {
    return nearest_point_on_edge_curve(guide.curve_handle(), edge_midpoint(e)).distance <= coincidence;
  };
  std::optional<std::size_t> first;
  // The scan goes on past an edge that leaves the start vertex but strays from the guide, since
  // another edge may start there too.
  for (std::size_t k = 0; k < n && !first; ++k)
    if (sequence[k].front().id() == start.id() && near_guide(sequence[k])) first = k;
  if (!first) return std::nullopt;
  std::vector<Edge> chain;
  // At most one trip round, so an end vertex that does not turn up gives nothing instead of an
  // endless walk. The edges are taken to follow head to tail; that is not checked here.
  for (std::size_t m = 0; m < n; ++m) {
    const Edge& e = sequence[(*first + m) % n];
    if (!near_guide(e)) return std::nullopt;
    chain.push_back(e);
    // Tested after the edge is added, so equal start and end vertices give a full closed chain and
    // not an empty one.
    if (e.back().id() == end.id()) return chain;
  }
  return std::nullopt;
}

// The map is looked up once and the edges found are not looked up again, so a list must already
// hold final edges. Faces that use an edge in opposite directions get the same pieces in opposite
// order.
std::vector<Edge> edge_replacement(const Edge& edge, const ReplacementMap& map) {
  const auto it = map.find(edge.id());
  if (it == map.end()) return {edge};
  return edge.orientation() ? it->second : reversed_inverted(it->second);
}

bool wire_uses_replaced_edge(const Wire& walked, const ReplacementMap& map) {
  return std::any_of(walked.begin(), walked.end(), [&](const Edge& e) { return map.count(e.id()) != 0; });
}

std::vector<Wire> replace_wire_edges(std::span<const Wire> wires, const ReplacementMap& map) {
  std::vector<Wire> out;
  out.reserve(wires.size());
  for (const Wire& wire : wires) {
    Wire rebuilt;
    for (const Edge& e : wire)
      for (Edge& r : edge_replacement(e, map)) rebuilt.push_back(std::move(r));
    out.push_back(std::move(rebuilt));
  }
  return out;
}

std::optional<std::vector<Face>> sew_full_round_face(std::span<const Face> faces, std::size_t dropped,
                                                     std::span<const Edge> loop1,
                                                     std::span<const Edge> loop2, double tol,
                                                     double coincidence) {
  // 1–2. Every second-loop vertex merged into a first-loop vertex or
  // projected onto a first-loop edge.
  std::vector<Vertex> loop1_vertices;
  // Fronts alone suffice: in a closed loop the back of one edge is the front of the next.
  for (const Edge& e : loop1) loop1_vertices.push_back(e.front());
  struct SplitPoint {
    double parameter;
    Vertex vertex;
  };
  VertexMap vertex_map;
  std::unordered_map<topology::EdgeId, std::vector<SplitPoint>> splits;
  for (const Edge& e : loop2) {
    const Vertex& v = e.front();
    // A vertex the loop passes twice keeps its first target, so no second split point is made for
    // it.
    if (vertex_map.count(v.id())) continue;
    const Point3 p = v.point();
    std::optional<std::size_t> nearest;
    double nearest_d = kInf;
    for (std::size_t i = 0; i < loop1_vertices.size(); ++i) {
      const double d = core::magnitude(loop1_vertices[i].point() - p);
      if (d < nearest_d) {
        nearest_d = d;
        nearest = i;
      }
    }
    // Existing vertices are tried before edges. A point close to a corner thus takes that corner
    // and does not cut a tiny piece off the edge beside it.
    if (nearest && nearest_d <= tol) {
      vertex_map.emplace(v.id(), loop1_vertices[*nearest]);
      continue;
    }
    std::optional<std::size_t> candidate;
    EdgeProjection best{kInf, 0.0};
    for (std::size_t i = 0; i < loop1.size(); ++i) {
      const EdgeProjection q = nearest_point_on_edge_curve(loop1[i].curve_handle(), p);
      if (!(q.distance <= coincidence)) continue;
      if (!candidate || q.distance < best.distance) {
        candidate = i;
        best = q;
      }
    }
    if (!candidate) return std::nullopt;
    // The new vertex sits on the first loop's curve, not at the second loop's point, so the cut
    // falls exactly on the curve being cut.
    const Vertex made(loop1[*candidate].curve().evaluate(best.parameter));
    splits[loop1[*candidate].id()].push_back({best.parameter, made});
    vertex_map.emplace(v.id(), made);
  }

  // 3. First-loop edges cut at their split points, in parameter order. A cut
  // piece is searched at the parameter its own curve gives the cut point: a
  // line starts again at 0, other curves keep the parameters they had.
  ReplacementMap replacements;
  for (const Edge& e : loop1) {
    auto it = splits.find(e.id());
    // An edge the loop runs twice is cut once, and both uses share its pieces.
    if (it == splits.end() || replacements.count(e.id())) continue;
    std::vector<SplitPoint>& points = it->second;
    // Cutting goes from front to back and keeps the rest in piece, so a smaller parameter arriving
    // later would lie in a part already put away.
    std::stable_sort(points.begin(), points.end(),
                     [](const SplitPoint& a, const SplitPoint& b) { return a.parameter < b.parameter; });
    // Split parameters belong to the stored curve and replacement lists run in stored direction,
    // so the cutting does too.
    Edge piece = stored_direction(e);
    const auto [t0, t1] = e.curve().parameter_range();
    double lo = t0;
    std::vector<Edge> pieces;
    for (const SplitPoint& s : points) {
      const auto [r0, r1] = piece.curve().parameter_range();
      // Example: a line over 0 to 1 is cut at 1/3 and 2/3. The first cut uses 1/3 directly. If the
      // rest again runs from 0 to 1, the second is (2/3 - 1/3) · 1 / (1 - 1/3) = 1/2 of it. A rest
      // that kept its parameters takes the split value as it stands.
      const double local = (r0 == lo && r1 == t1) ? s.parameter
                                                  : r0 + (s.parameter - lo) * (r1 - r0) / (t1 - lo);
      auto cut = split_edge_at(piece, s.vertex, 0, local);
      if (!cut) return std::nullopt;
      cut->first.set_stable_id(0);
      pieces.push_back(std::move(cut->first));
      piece = std::move(cut->second);
      lo = s.parameter;
    }
    piece.set_stable_id(0);
    pieces.push_back(std::move(piece));
    replacements.emplace(e.id(), std::move(pieces));
  }

  // 4. The first loop with its split edges in place.
  std::vector<Edge> sequence;
  for (const Edge& e : loop1)
    for (Edge& r : edge_replacement(e, replacements)) sequence.push_back(std::move(r));

  // 5. Each second-loop edge replaced by the chain of first-loop edges along it.
  for (const Edge& e : loop2) {
    const Vertex& a = mapped(vertex_map, e.front());
    const Vertex& b = mapped(vertex_map, e.back());
    // Loops of one face that lie on one another normally run opposite ways, so the chain from b to
    // a is tried first and then turned to run from a to b. The same direction is the fallback.
    std::optional<std::vector<Edge>> chain = find_edge_chain(sequence, b, a, e, coincidence);
    if (chain) {
      chain = reversed_inverted(std::move(*chain));
    } else {
      chain = find_edge_chain(sequence, a, b, e, coincidence);
      if (!chain) return std::nullopt;
    }
    // The chain now follows the edge as the loop walks it, while the map holds lists in stored
    // direction.
    if (!e.orientation()) chain = reversed_inverted(std::move(*chain));
    replacements[e.id()] = std::move(*chain);
  }

  // 6. Neighbouring edges that ended at a merged vertex follow it.
  for (std::size_t f = 0; f < faces.size(); ++f) {
    if (f == dropped) continue;
    bool refused = false;
    faces[f].for_each_walked_edge([&](const Edge& e) {
      // An edge already in the map is a loop edge with its pieces or a neighbour met before from
      // its other face. Skipping it makes both faces share one new edge, which the closed result
      // depends on.
      if (refused || replacements.count(e.id())) return;
      // Stored order, not walking order: the ends must match the stored curve, and the map expects
      // that direction.
      const auto& [first, second] = e.vertices();
      if (!vertex_map.count(first.id()) && !vertex_map.count(second.id())) return;
      const Vertex& n0 = mapped(vertex_map, first);
      const Vertex& n1 = mapped(vertex_map, second);
      // An edge whose two ends would merge into one vertex cannot be built:
      // the face is left to stand.
      if (n0.id() == n1.id()) {
        refused = true;
        return;
      }
      std::optional<geometry::Curve> curve = reanchored(e.curve(), n0.point(), n1.point(), tol);
      if (!curve) {
        refused = true;
        return;
      }
      Edge moved(n0, n1, std::move(*curve));
      // The moved edge stands one for one for the old edge, so it carries on its id.
      moved.set_stable_id(e.stable_id());
      replacements.emplace(e.id(), std::vector<Edge>{std::move(moved)});
    });
    if (refused) return std::nullopt;
  }

  // 7. Faces rebuilt where they use a replaced edge.
  std::vector<Face> result;
  result.reserve(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    if (f == dropped) continue;
    const Face& face = faces[f];
    std::vector<Wire> presented;
    for (const std::vector<Edge>& loop : walked_loops(face)) presented.emplace_back(loop);
    const bool touched = std::any_of(presented.begin(), presented.end(), [&](const Wire& w) {
      return wire_uses_replaced_edge(w, replacements);
    });
    if (!touched) {
      // Passed on as it is, so a face away from the seam keeps its surface handle.
      result.push_back(face);
      continue;
    }
    std::vector<Wire> rebuilt = replace_wire_edges(presented, replacements);
    for (const Wire& w : rebuilt)
      if (!closed_chain(w)) return std::nullopt;
    // A face with a cleared flag presents its stored wires inverted: store
    // the rebuilt ones inverted so that it presents them as built.
    if (!face.orientation())
      for (Wire& w : rebuilt) w = w.inverse();
    // The surface goes into a handle of its own, not shared with the input face.
    Face made = Face::new_unchecked(std::move(rebuilt),
                                    topology::Shared<geometry::Surface>(face.surface()));
    if (!face.orientation()) made.invert();
    made.set_stable_id(face.stable_id());
    result.push_back(std::move(made));
  }

  // 8. Only a closed shell is an answer.
  if (topology::shell_condition_of_faces(result) != topology::ShellCondition::Closed)
    return std::nullopt;
  return result;
}

std::vector<Face> apply_full_rounds(std::span<const Face> faces) {
  Box all;
  for (const Face& face : faces)
    for (const Wire& wire : face.boundaries())
      for (const Edge& e : wire) all.add(e.front().point());
  // The diagonal of the box round the edges' start points, so a bulging curve does not add to it.
  // With no edges the box stays infinite and 1.0 stands in.
  const double d = std::isfinite(all.lo.x) ? core::magnitude(all.hi - all.lo) : 1.0;
  const double tol = std::max(kRelativeLength * d, kSmallestContactTolerance);
  // At least ten times tol: vertices merge under the strict distance, while loops are compared
  // under the wider one.
  const double coincidence = std::max(kLoopCoincidenceShare * d, 10.0 * tol);

  std::vector<Face> working(faces.begin(), faces.end());
  std::size_t replaced = 0;
  while (replaced < kMaxRounds) {
    bool replaced_this_pass = false;
    // The loops and the call below read from this copy while working is replaced. After a sewing
    // the face positions no longer hold, so the search starts over with a new copy.
    const std::vector<Face> pass = working;
    for (std::size_t k = 0; k < pass.size(); ++k) {
      if (pass[k].boundaries().size() != 2) continue;
      const std::vector<std::vector<Edge>> loops = walked_loops(pass[k]);
      const std::vector<Edge>& loop1 = loops[0];
      const std::vector<Edge>& loop2 = loops[1];
      if (boxes_apart(loop_box(loop1), loop_box(loop2), coincidence)) continue;
      // Closeness alone is not enough: two loops that keep a small gap all round lie within
      // coincidence but do not touch within tol, and their face stays.
      const bool touches = std::any_of(loop2.begin(), loop2.end(), [&](const Edge& e) {
        return edge_touches_loop(loop1, tol, EdgeSamples(e));
      });
      if (!touches) continue;
      if (!loop_within(loop2, loop1, coincidence) || !loop_within(loop1, loop2, coincidence)) continue;
      std::optional<std::vector<Face>> sewn = sew_full_round_face(pass, k, loop1, loop2, tol, coincidence);
      // A face that cannot be sewn does not end the pass; later faces still get their turn.
      if (!sewn) continue;
      working = std::move(*sewn);
      ++replaced;
      replaced_this_pass = true;
      break;
    }
    if (!replaced_this_pass) break;
  }
  return working;
}

}  // namespace vantorel::kernel::adapter
