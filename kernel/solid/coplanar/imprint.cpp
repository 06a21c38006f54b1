#include "kernel/solid/coplanar/imprint.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/checked.hpp"
#include "kernel/modeling/curve_search.hpp"
#include "kernel/solid/coplanar/coplanar_impl.hpp"
#include "kernel/solid/coplanar/edge_splitting.hpp"
#include "kernel/solid/coplanar/face_pairs.hpp"
#include "kernel/solid/coplanar/split_steps.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

using core::Point2;
using core::Point3;
using core::Vector2;
using core::Vector3;
using topology::Edge;
using topology::Face;

namespace {

constexpr std::size_t kSearchTrials = 100;
constexpr int kNewtonUpdates = 30;

// The two operands of one run as the crossing and touching stages see them.
struct Operand {
  std::span<const Edge> edges;
  SplitPointMap& splits;
};

double length(const Vector2& v) { return core::magnitude(v); }

// The signed curvature of the curve at t within the plane, and its
// tangent there.
std::pair<double, Vector2> plane_curvature(const geometry::Curve& c, double t,
                                           const PlaneFrame& frame) {
  const Vector3 d = c.derivative(t), dd = c.second_derivative(t);
  const Vector2 q(core::dot(d, frame.u), core::dot(d, frame.v));
  const Vector2 qq(core::dot(dd, frame.u), core::dot(dd, frame.v));
  const double l = length(q);
  return {l > 0.0 ? core::cross(q, qq) / (l * l * l) : 0.0, q};
}

// Below this sine between their tangents two curves that meet within `gap`
// touch rather than cross: curves that touch at a point with curvatures
// κa and κb (read along the same way) come within the gap over an arc of
// length s, 2·gap = |κa − κb| s², where their tangents part by |κa − κb| s
// (a circle touching another from inside meets the convergence test a few
// millionths of a radian off tangent); four times that, and never below
// kTangentSine.
double tangent_sine(const geometry::Curve& ca, const geometry::Curve& cb, double ta, double tb,
                    double gap, const PlaneFrame& frame) {
  const auto [ka, qa] = plane_curvature(ca, ta, frame);
  const auto [kb, qb] = plane_curvature(cb, tb, frame);
  // Both read along the same way.
  const double k = std::abs(ka - (core::dot(qa, qb) < 0.0 ? -kb : kb));
  const double parted = std::sqrt(2.0 * gap * k);
  return std::isfinite(parted) ? std::max(kTangentSine, 4.0 * parted) : kTangentSine;
}

// Where the two exact curves cross near P0, or none for a tangent contact or
// curves that run side by side there. P0 itself when the refinement cannot
// improve on it.
std::optional<Point3> refine_crossing(const geometry::Curve& ca, const geometry::Curve& cb,
                                      const Point3& p0, const PlaneFrame& frame,
                                      const BooleanTolerances& tol) {
  std::optional<double> ta = modeling::nearest_parameter(ca, p0, std::nullopt, kSearchTrials);
  std::optional<double> tb = modeling::nearest_parameter(cb, p0, std::nullopt, kSearchTrials);
  if (!ta || !tb) return p0;
  const auto [a0, a1] = ca.parameter_range();
  const auto [b0, b1] = cb.parameter_range();
  for (int updates = 0;; ++updates) {
    const Point3 a = ca.evaluate(*ta);
    const Point3 b = cb.evaluate(*tb);
    const Vector3 da = ca.derivative(*ta);
    const Vector3 db = cb.derivative(*tb);
    const Vector3 gap = a - b;
    const double dx = core::dot(gap, frame.u), dy = core::dot(gap, frame.v);
    const double dax = core::dot(da, frame.u), day = core::dot(da, frame.v);
    const double dbx = core::dot(db, frame.u), dby = core::dot(db, frame.v);
    const double la = length(Vector2(dax, day)), lb = length(Vector2(dbx, dby));
    const Vector3 a_position(a.x, a.y, a.z);
    const double converged = kConverged * (1.0 + core::magnitude(a_position));
    if (length(Vector2(dx, dy)) < converged) {
      if (std::abs(day * dbx - dax * dby) / (la * lb) <
          tangent_sine(ca, cb, *ta, *tb, converged, frame))
        return std::nullopt;
      const Point3 m((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0);
      return core::distance(m, p0) < tol.merge_radius ? m : p0;
    }
    if (updates == kNewtonUpdates) return p0;
    const double det = day * dbx - dax * dby;
    if (!(std::abs(det) > kNewtonDeterminant * la * lb)) {
      if (!std::isfinite(det)) return p0;
      if (la * lb > 0.0) return std::nullopt;
      return p0;
    }
    ta = std::clamp(*ta + (dby * dx - dbx * dy) / det, a0, a1);
    tb = std::clamp(*tb + (day * dx - dax * dy) / det, b0, b1);
  }
}

void record_on_both(Operand& a, std::size_t ea, Operand& b, std::size_t eb, const Point3& p,
                    double tol) {
  record_split_point(a.splits, ea, base::checked_at(a.edges, ea), p, tol);
  record_split_point(b.splits, eb, base::checked_at(b.edges, eb), p, tol);
}

void crossing_stage(const std::vector<EdgeSamples>& sa, const std::vector<EdgeSamples>& sb,
                    Operand& a, Operand& b, const PlaneFrame& frame, const BooleanTolerances& tol) {
  for (const EdgeSamples& w : sa) {
    for (const EdgeSamples& r : sb) {
      const std::vector<Point2>& pw = w.plane_points;
      const std::vector<Point2>& pr = r.plane_points;
      for (std::size_t s = 0; s + 1 < pw.size(); ++s) {
        for (std::size_t q = 0; q + 1 < pr.size(); ++q) {
          const Vector2 d1 = pw[s + 1] - pw[s];
          const Vector2 d2 = pr[q + 1] - pr[q];
          const double c = core::cross(d1, d2);
          if (length(d1) * kParallelSegments * length(d2) > std::abs(c)) continue;
          const Vector2 rr = pr[q] - pw[s];
          const double ts = core::cross(rr, d2) / c;
          const double tq = core::cross(rr, d1) / c;
          if (!(ts >= 0.0 && ts <= 1.0 && tq >= 0.0 && tq <= 1.0)) continue;
          const Point2 xy = pw[s] + d1 * ts;
          const Point3 p0 = frame.to_space(xy);
          const geometry::Curve ca = coplanar_detail::curve_copy(base::checked_at(a.edges, w.edge_index));
          const geometry::Curve cb = coplanar_detail::curve_copy(base::checked_at(b.edges, r.edge_index));
          if (const std::optional<Point3> p = refine_crossing(ca, cb, p0, frame, tol))
            record_on_both(a, w.edge_index, b, r.edge_index, *p, tol.base);
        }
      }
    }
  }
}

// How far from the edge's curve the point lies within the plane (an offset
// across the plane, which the pair test allows up to tol, does not count);
// 0 when the nearest point cannot be found, as for a point on it.
double in_plane_offset(const Edge& edge, const Point3& p, const PlaneFrame& frame) {
  const geometry::Curve curve = coplanar_detail::curve_copy(edge);
  const std::optional<double> t = modeling::nearest_parameter(curve, p, std::nullopt, kSearchTrials);
  if (!t) return 0.0;
  const auto [t0, t1] = curve.parameter_range();
  return core::distance(frame.to_frame(p), frame.to_frame(curve.evaluate(std::clamp(*t, t0, t1))));
}

// The unit tangent of the curve at t within the plane; none where it has no
// direction there.
std::optional<Vector2> plane_tangent(const geometry::Curve& curve, double t,
                                     const PlaneFrame& frame) {
  const Vector3 d = curve.derivative(t);
  const Vector2 q(core::dot(d, frame.u), core::dot(d, frame.v));
  const double l = length(q);
  if (!(l > 0.0) || !std::isfinite(l)) return std::nullopt;
  return q / l;
}

// Whether every edge of `from` that ends at v leaves it along `onto`'s
// tangent there: v is a vertex of a smooth boundary that only touches the
// edge (a circle touching another from inside, a vertex of one lying at the
// point of touch). Like a tangent crossing, that is no place to cut: a
// vertex made there would be shared by the loops of a piece that touch, and
// no later phase can sew a loop through it.
bool tangent_touch(const std::vector<EdgeSamples>& from, const Operand& from_operand,
                   const Point3& v, const Edge& onto, const PlaneFrame& frame, double tol) {
  std::optional<Vector2> along;
  bool any = false;
  for (const EdgeSamples& f : from) {
    const Edge& edge = base::checked_at(from_operand.edges, f.edge_index);
    const bool at_first = core::distance(edge.vertices().first.point(), v) < tol;
    const bool at_second = core::distance(edge.vertices().second.point(), v) < tol;
    if (!at_first && !at_second) continue;
    if (!along) {
      const geometry::Curve curve = coplanar_detail::curve_copy(onto);
      const std::optional<double> t =
          modeling::nearest_parameter(curve, v, std::nullopt, kSearchTrials);
      if (!t) return false;
      const auto [t0, t1] = curve.parameter_range();
      along = plane_tangent(curve, std::clamp(*t, t0, t1), frame);
      if (!along) return false;
    }
    const geometry::Curve own = coplanar_detail::curve_copy(edge);
    const auto [s0, s1] = own.parameter_range();
    for (const auto& [at, s] : {std::pair{at_first, s0}, std::pair{at_second, s1}}) {
      if (!at) continue;
      const std::optional<Vector2> leaves = plane_tangent(own, s, frame);
      if (!leaves || !(std::abs(core::cross(*leaves, *along)) < kTangentSine)) return false;
      any = true;
    }
  }
  return any;
}

// End vertices of `from`'s edges lying on a segment of `onto`'s edges. Says
// whether one of them lies nearer an edge than tol though farther than
// `coincident` off it: a feature narrower than the tolerance (a strip where
// two blocks overlap by less than tol), which this run would merge into the
// edge; no result snapped that way may be taken, a finer tolerance can
// resolve it.
bool touching_stage(const std::vector<EdgeSamples>& from, const Operand& from_operand,
                    const std::vector<EdgeSamples>& onto, Operand& onto_operand,
                    const PlaneFrame& frame, double tol, double coincident) {
  bool unresolved = false;
  for (const Point3& v : edge_end_points(from, from_operand.edges)) {
    const Point2 xy = frame.to_frame(v);
    for (const EdgeSamples& w : onto) {
      const std::vector<Point2>& pw = w.plane_points;
      for (std::size_t s = 0; s + 1 < pw.size(); ++s) {
        if (coplanar_detail::segment_distance(xy, pw[s], pw[s + 1]) < tol) {
          const Edge& edge = base::checked_at(onto_operand.edges, w.edge_index);
          const double offset = in_plane_offset(edge, v, frame);
          if (offset > coincident && offset < tol) unresolved = true;
          if (!tangent_touch(from, from_operand, v, edge, frame, tol))
            record_split_point(onto_operand.splits, w.edge_index, edge, v, tol);
          break;
        }
      }
    }
  }
  return unresolved;
}

std::vector<std::optional<FacePlane>> planes_of(std::span<const Face> faces) {
  std::vector<std::optional<FacePlane>> planes;
  planes.reserve(faces.size());
  for (const Face& face : faces) planes.push_back(face_plane(face.surface_handle(), face.orientation()));
  return planes;
}

}  // namespace

std::vector<std::size_t> coplanar_partners(std::span<const CoplanarPair> pairs, std::size_t i) {
  std::vector<std::size_t> partners;
  for (const CoplanarPair& pair : pairs)
    if (pair.a == i) partners.push_back(pair.b);
  return partners;
}

std::vector<std::size_t> coplanar_partners_mirror(std::span<const CoplanarPair> pairs,
                                                  std::size_t i) {
  std::vector<std::size_t> partners;
  for (const CoplanarPair& pair : pairs)
    if (pair.b == i) partners.push_back(pair.a);
  return partners;
}

ImprintOutcome split_coplanar_faces(std::span<const Face> faces_a, std::span<const Face> faces_b,
                                    const BooleanTolerances& tol) {
  const std::vector<std::optional<FacePlane>> planes_a = planes_of(faces_a);
  const std::vector<std::optional<FacePlane>> planes_b = planes_of(faces_b);

  std::vector<CoplanarPair> pairs;
  const double coincident = coincident_length(faces_a, faces_b, tol);
  const PairSearchContext context{planes_a, planes_b, tol, faces_a, faces_b, coincident};
  for (std::size_t i = 0; i < faces_a.size(); ++i) {
    PairSearchState state{i, 0, faces_b.size()};
    while (const std::optional<CoplanarPair> pair = find_coplanar_pair(context, state))
      pairs.push_back(*pair);
    // Going on without the strip would lose the overlap there.
    if (state.unresolved) return {ImprintOutcome::Kind::Failed, std::nullopt};
  }
  if (pairs.empty()) return {ImprintOutcome::Kind::NoCoplanarPairs, std::nullopt};

  const std::vector<Edge> edges_a = distinct_edges(faces_a);
  const std::vector<Edge> edges_b = distinct_edges(faces_b);
  SplitPointMap splits_a, splits_b;
  Operand a{edges_a, splits_a};
  Operand b{edges_b, splits_b};
  for (const CoplanarPair& pair : pairs) {
    const std::optional<FacePlane>& plane = planes_a[pair.a];
    if (!plane) continue;
    const PlaneFrame frame = PlaneFrame::of(*plane);
    const std::vector<EdgeSamples> sa =
        sample_face_edges(faces_a[pair.a], edges_a, tol.base, frame);
    const std::vector<EdgeSamples> sb =
        sample_face_edges(faces_b[pair.b], edges_b, tol.base, frame);
    crossing_stage(sa, sb, a, b, frame, tol);
    const bool a_unresolved = touching_stage(sb, b, sa, a, frame, tol.base, coincident);
    const bool b_unresolved = touching_stage(sa, a, sb, b, frame, tol.base, coincident);
    if (a_unresolved || b_unresolved) return {ImprintOutcome::Kind::Failed, std::nullopt};
  }

  const std::vector<Face> split_a = split_edges_at_points(faces_a, edges_a, splits_a);
  const std::vector<Face> split_b = split_edges_at_points(faces_b, edges_b, splits_b);
  ImprintResult result;
  std::optional<std::vector<Face>> arranged_a = arrange_coplanar_faces(
      tol, split_a, split_b, pairs, coplanar_partners, planes_a, planes_b, result.opposite_a);
  if (!arranged_a) return {ImprintOutcome::Kind::Failed, std::nullopt};
  std::optional<std::vector<Face>> arranged_b = arrange_coplanar_faces(
      tol, split_b, split_a, pairs, coplanar_partners_mirror, planes_b, planes_a, result.opposite_b);
  if (!arranged_b) return {ImprintOutcome::Kind::Failed, std::nullopt};
  result.faces_a = std::move(*arranged_a);
  result.faces_b = std::move(*arranged_b);
  return {ImprintOutcome::Kind::Imprinted, std::move(result)};
}

}  // namespace vantorel::kernel::solid
