/*
 * Splits edges at given points and pairs two lists of edges by their ends and shape.
 * split_edge_at_points places each point on a private copy of the curve, sorts the parameters
 * along the edge and calls split_edge_at repeatedly on whatever remains. match_pieces compares two
 * lists of edges through dense samples, using the same polyline distance that decides whether a
 * point is near enough to cut. No state outlives a call, and a failed step gives up the whole
 * result, so a caller gets a full answer or none.
 */
#include "kernel/adapter/booleans/boundary_pieces.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/booleans/tolerances.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/modeling/curve_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point3;
using topology::Edge;
using topology::Vertex;

constexpr std::size_t kFineSegments = 512;
// With 512 segments a stride of 16 tests samples 0, 16, ..., 512: 33 points, both ends included.
constexpr std::size_t kShapeStride = 16;
constexpr std::size_t kSearchTrials = 100;

double segment_distance(const Point3& a, const Point3& b, const Point3& p) {
  const core::Vector3 d = b - a;
  const double length2 = core::dot(d, d);
  if (length2 == 0.0) return core::distance(p, a);
  // For a = (0,0,0), b = (4,0,0), p = (6,0,0) the raw quotient is 24/16 = 1.5; clamping makes it
  // 1, so the distance is 2, measured to b and not to the line beyond it.
  const double s = std::clamp(core::dot(p - a, d) / length2, 0.0, 1.0);
  return core::distance(p, a + d * s);
}

// The clone lets split_edge_at cut its curve in place without changing the one held by the edge's
// handle.
geometry::Curve curve_copy(const Edge& edge) {
  return edge.curve_handle().read([](const geometry::Curve& c) { return geometry::clone(c); });
}

// Whether every 16th sample of `samples` lies within tol of `polyline`.
bool follows(std::span<const Point3> samples, std::span<const Point3> polyline, double tol) {
  for (std::size_t i = 0; i < samples.size(); i += kShapeStride)
    if (!(polyline_distance(polyline, samples[i]) <= tol)) return false;
  return true;
}

}  // namespace

double polyline_distance(std::span<const Point3> points, const Point3& point) {
  double best = std::numeric_limits<double>::infinity();
  if (points.size() < 2) return best;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    best = std::min(best, segment_distance(points[i], points[i + 1], point));
  return best;
}

std::vector<Point3> distinct_vertex_points(std::span<const Edge> edges) {
  std::vector<Point3> points;
  auto add = [&](const Point3& p) {
    // The first point of a cluster is the one kept; consecutive edges that meet in a vertex
    // therefore add it once.
    for (const Point3& q : points)
      if (core::distance(p, q) <= kDistinctPoint) return;
    points.push_back(p);
  };
  for (const Edge& e : edges) {
    add(e.front().point());
    add(e.back().point());
  }
  return points;
}

std::optional<std::pair<Edge, Edge>> split_edge_at(const Edge& edge, const Vertex& vertex,
                                                   std::uint64_t stable_id, double t) {
  geometry::Curve curve = curve_copy(edge);
  const Point3 p = curve.evaluate(t);
  const Point3 v = vertex.point();
  // Written as a negated <= so that a NaN coordinate is refused too; the parameter test below does
  // the same.
  if (!(std::abs(p.x - v.x) <= kCutSlack && std::abs(p.y - v.y) <= kCutSlack &&
        std::abs(p.z - v.z) <= kCutSlack))
    return std::nullopt;
  const auto [t0, t1] = curve.parameter_range();
  if (!(t >= t0 + kCutSlack && t <= t1 - kCutSlack)) return std::nullopt;
  // split_off shortens curve to the part before t and returns the part after it, so t must be
  // checked against the full range first.
  geometry::Curve after = topology::split_off(curve, t);
  const topology::Shared<geometry::Curve> c0(std::move(curve));
  const topology::Shared<geometry::Curve> c1(std::move(after));
  Vertex cut = vertex;
  cut.set_stable_id(stable_id);
  const auto& [first, second] = edge.vertices();
  // vertices() follows the curve's direction, not the edge's, so first always goes with c0 and
  // second with c1. On a reversed edge the travel starts at second: the c1 piece comes first, and
  // both are inverted to keep the flag.
  if (edge.orientation()) return std::pair{Edge(first, cut, c0), Edge(cut, second, c1)};
  Edge front_piece(cut, second, c1);
  Edge back_piece(first, cut, c0);
  return std::pair{front_piece.invert(), back_piece.invert()};
}

std::optional<std::vector<Edge>> split_edge_at_points(const Edge& edge,
                                                      std::span<const Point3> points, double tol) {
  const std::vector<Point3> polyline = sample_edge_points(edge, kFineSegments);
  const Point3 front = edge.front().point();
  const Point3 back = edge.back().point();
  const geometry::Curve curve = curve_copy(edge);
  const auto [t0, t1] = curve.parameter_range();
  std::vector<double> cuts;
  for (const Point3& p : points) {
    if (core::distance(p, front) <= tol || core::distance(p, back) <= tol) continue;
    // A point far from the edge is merely skipped, whereas one that passes here but fails on the
    // exact curve below ends the whole call.
    if (!(polyline_distance(polyline, p) <= tol)) continue;
    const std::optional<double> t =
        modeling::nearest_parameter(curve, p, std::nullopt, kSearchTrials);
    if (!t) return std::nullopt;
    if (!(core::distance(curve.evaluate(*t), p) <= tol) || !(*t > t0 && *t < t1))
      return std::nullopt;
    cuts.push_back(*t);
  }
  if (cuts.empty()) return std::vector<Edge>{edge};
  // Front to back along the edge.
  if (edge.orientation())
    std::sort(cuts.begin(), cuts.end());
  else
    std::sort(cuts.begin(), cuts.end(), std::greater<>());

  // The remaining piece stands for [u0, u1] of the uncut curve; a curve kind
  // whose parts start their parameter afresh (a line's run over (0, 1)) is
  // mapped affinely onto the part's own range.
  std::vector<Edge> pieces;
  Edge rest = edge;
  double u0 = t0, u1 = t1;
  // Two cuts that nearly coincide make the later one fall within split_edge_at's end margin, which
  // fails the whole call.
  for (const double t : cuts) {
    const auto [a, b] =
        rest.curve_handle().read([](const geometry::Curve& c) { return c.parameter_range(); });
    // Example for a line over (0, 1) with cuts 0.25 and 0.5: after the first, the rest stands for
    // [0.25, 1] but runs over (0, 1) again, so the second is made at 0.25 / 0.75 = 1/3.
    const double own = (a == u0 && b == u1) ? t : a + (t - u0) / (u1 - u0) * (b - a);
    // The vertex is taken from the uncut curve, not from the given point, which may be off by up
    // to tol and so fail split_edge_at's tighter check. That check also refuses a mapped parameter
    // that lands elsewhere.
    const Vertex vertex(curve.evaluate(t));
    std::optional<std::pair<Edge, Edge>> halves = split_edge_at(rest, vertex, 0, own);
    if (!halves) return std::nullopt;
    pieces.push_back(std::move(halves->first));
    rest = std::move(halves->second);
    // A forward edge leaves the later part of the curve, so the lower bound rises; a reversed one,
    // cut in descending order, leaves the earlier part, so the upper bound drops.
    if (edge.orientation())
      u0 = t;
    else
      u1 = t;
  }
  pieces.push_back(std::move(rest));
  return pieces;
}

std::optional<std::vector<PiecePartner>> match_pieces(std::span<const Edge> a,
                                                      std::span<const Edge> b, double tol) {
  if (a.size() != b.size()) return std::nullopt;
  std::vector<std::vector<Point3>> a_samples;
  a_samples.reserve(a.size());
  for (const Edge& e : a) a_samples.push_back(sample_edge_points(e, kFineSegments));
  // Equal list lengths and this flag make the pairing one to one. The choice is greedy: a partner
  // once taken is never given back for a later piece.
  std::vector<bool> taken(a.size(), false);
  std::vector<PiecePartner> partners;
  partners.reserve(b.size());
  for (const Edge& piece : b) {
    const std::vector<Point3> samples = sample_edge_points(piece, kFineSegments);
    const Point3 front = piece.front().point();
    const Point3 back = piece.back().point();
    std::optional<PiecePartner> found;
    for (std::size_t i = 0; i < a.size() && !found; ++i) {
      if (taken[i]) continue;
      const Point3 a_front = a[i].front().point();
      const Point3 a_back = a[i].back().point();
      bool same_way = false;
      if (core::distance(front, a_front) <= tol && core::distance(back, a_back) <= tol)
        same_way = true;
      else if (!(core::distance(back, a_front) <= tol && core::distance(front, a_back) <= tol))
        continue;
      // Both directions are needed: a piece may stay close to a part of the other while the other
      // makes a detour it never follows.
      if (!follows(samples, a_samples[i], tol) || !follows(a_samples[i], samples, tol)) continue;
      taken[i] = true;
      found = PiecePartner{i, same_way};
    }
    if (!found) return std::nullopt;
    partners.push_back(*found);
  }
  return partners;
}

}  // namespace vantorel::kernel::adapter
