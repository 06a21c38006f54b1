#include "kernel/solid/pipeline/edge_polylines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "base/panic.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/extrusion_crossing.hpp"
#include "kernel/geometry/point_hash.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/traits/curve_division.hpp"

namespace vantorel::kernel::solid {

double point_unit_hash(const Point3& p) { return geometry::point_hash(p); }

// Strictly inside the leader both read the one segment t falls in, so it
// is found once; its ends, and any t beyond them or NaN, take the two
// functions themselves.
std::pair<Point3, Vector3> leader_point_and_direction(const geometry::Polyline<Point3>& leader, double t) {
  const std::vector<Point3>& q = leader.points;
  if (t > 0.0 && t + 1.0 < static_cast<double>(q.size())) {
    const auto i = static_cast<std::size_t>(t);
    const Vector3 segment = q[i + 1] - q[i];
    return {q[i] + segment * (t - static_cast<double>(i)), segment};
  }
  return {polyline_point(leader, t), polyline_direction(leader, t)};
}

std::vector<WorkingEdge> edges_to_sample(const std::vector<WorkingFace>& working_a,
                                         const GeometricStore& store_a,
                                         const std::vector<WorkingFace>& working_b,
                                         const GeometricStore& store_b) {
  std::vector<WorkingEdge> out;
  std::unordered_set<topology::EdgeId> seen;
  auto gather = [&](const std::vector<WorkingFace>& working, const GeometricStore& store) {
    const std::size_t n = std::min(working.size(), store.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto& loops = store.face(i);
      bool chosen = false;
      for (const BoundaryWire<BooleanCurve>& w : loops) chosen = chosen || w.status != FaceStatus::Unknown;
      if (!chosen) continue;
      for (const BoundaryWire<BooleanCurve>& w : loops)
        for (const WorkingEdge& e : w.wire)
          if (seen.insert(e.id()).second) out.push_back(e);
    }
  };
  gather(working_a, store_a);
  gather(working_b, store_b);
  return out;
}

namespace {

// A point the division asked for, with the closed form's answer where it
// gave one.
struct AskedPoint {
  double t;
  std::optional<geometry::IntersectionPoint> x;
};

// The division (traits::subdivide) asks, for each interval, first one probe
// point, then, where it splits the interval, the midpoint, before the two
// halves in turn; it keeps the interval's start, then each midpoint between
// the points of its halves, then the end. Replaying that order over the
// asked points meets each kept midpoint at its own ask, in time with the
// kept points; a point takes the (u, v) of an answer whose point is its own
// in every bit. A replay out of step stops and leaves the rest unknown.
class DivisionReplay {
 public:
  DivisionReplay(const std::vector<AskedPoint>& asked, const traits::Division<Point3>& division,
                 DivisionParameters& out)
      : asked_(asked), division_(division), out_(out) {}

  // The interval from kept point `kept_` to division parameter t1.
  void run(double t1, std::uint32_t depth) {
    if (!in_step_ || depth > traits::kDivisionDepth || next_ >= asked_.size() ||
        kept_ + 1 >= division_.params.size()) {
      in_step_ = false;
      return;
    }
    ++next_;  // the probe
    if (division_.params[kept_ + 1] == t1) {
      ++kept_;
      return;
    }
    if (next_ >= asked_.size()) {
      in_step_ = false;
      return;
    }
    const AskedPoint& middle = asked_[next_++];
    run(middle.t, depth + 1);
    if (!in_step_ || division_.params[kept_] != middle.t) {
      in_step_ = false;
      return;
    }
    if (middle.x && middle.x->point == division_.points[kept_]) {
      out_.on_surface0[kept_] = middle.x->parameter0;
      out_.on_surface1[kept_] = middle.x->parameter1;
    }
    run(t1, depth + 1);
  }

 private:
  const std::vector<AskedPoint>& asked_;
  const traits::Division<Point3>& division_;
  DivisionParameters& out_;
  std::size_t next_ = 0;  // the next asked point
  std::size_t kept_ = 0;  // the kept point the interval starts at
  bool in_step_ = true;
};

void replay_division(const std::vector<AskedPoint>& asked, const traits::Division<Point3>& division,
                     DivisionParameters& out) {
  if (division.params.size() != division.points.size() || division.params.size() < 2) return;
  out.on_surface0.assign(division.points.size(), std::nullopt);
  out.on_surface1.assign(division.points.size(), std::nullopt);
  DivisionReplay(asked, division, out).run(division.params.back(), 0);
}

// The leader's length from its start to each of its points. The division
// below runs over this length instead of the leader's own parameter: the
// parameter counts leader points, so the curve's speed in it jumps at every
// point by the ratio of the neighbouring segments' lengths, and the
// division's probe, which compares the point at a parameter fraction with
// the chord's point at the same fraction, read those jumps as a deviation
// and split intervals around every leader point far below the chord (two
// crossing cylinders got about three points per leader point, some eight
// times what the chord asks). Along the length the speed is smooth
// wherever the leader follows the curve, so the division follows the
// curve to the chord and hardly depends on how densely the meshes crossed.
class LeaderLength {
 public:
  explicit LeaderLength(const geometry::Polyline<Point3>& leader) : at_(leader.points.size(), 0.0) {
    for (std::size_t i = 1; i < at_.size(); ++i)
      at_[i] = at_[i - 1] + core::distance(leader.points[i - 1], leader.points[i]);
  }

  double total() const { return at_.empty() ? 0.0 : at_.back(); }

  // The leader parameter at length s along it: its ends exactly at and
  // beyond the ends, and within a segment the point as far along it as s
  // is past the segment's start.
  double parameter(double s) const {
    if (at_.size() < 2 || !(s > 0.0)) return 0.0;
    const double last = static_cast<double>(at_.size() - 1);
    if (!(s < at_.back())) return last;
    const auto after = std::upper_bound(at_.begin(), at_.end(), s);
    const auto i = static_cast<std::size_t>(after - at_.begin()) - 1;
    const double span = at_[i + 1] - at_[i];
    const double t = static_cast<double>(i) + (s - at_[i]) / span;
    return t < last ? t : last;
  }

 private:
  std::vector<double> at_;
};

// A plane crossing an extrusion, and two extrusions crossing at an angle,
// have closed forms on the extrusions' curves: the division asks them for
// each point (the same point the plane search finds, from one or two
// unknowns), and the curve's own search answers wherever the closed form
// gives none.
//
// The division asks its points depth first, left half first, so the point
// asked last is often half an interval away while the interval's own ends
// are found crossings on either side. Each point starts between the found
// crossings nearest it on either side by leader parameter; the form keeps
// the last point's start wherever that one could find another root.
//
// Where `parameters` is given, every point asked is remembered with the
// form's answer there, and the division's points take their (u, v) from
// the replay below.
template <class ClosedForm>
std::vector<Point3> sample_closed_form(const IntersectionCurve& curve, const ClosedForm& closed_form,
                                       const Point3& p0, const Point3& p1, double tol,
                                       DivisionParameters* parameters) {
  using Seed = typename ClosedForm::Seed;
  const double last = static_cast<double>(curve.leader_size()) - 1.0;
  const LeaderLength length(curve.leader);
  std::optional<Seed> curve_parameters;
  std::optional<geometry::IntersectionPoint> seed;
  // The closed form's crossings so far by leader parameter, split where the
  // last point was asked: `below` ascending, `above` descending, so each
  // one's back is the nearest on its side. The division asks each point
  // next to the last one's ends, so moving the split passes one or two.
  std::vector<std::pair<double, Seed>> below, above;
  std::vector<AskedPoint> asked;
  // The division asks about four to six points per leader point.
  if (parameters) asked.reserve(6 * curve.leader_size() + 16);
  const auto crossing = [&](double t) -> std::pair<Point3, std::optional<geometry::IntersectionPoint>> {
    if (std::abs(t) <= kTolerance || std::abs(t - last) <= kTolerance) return {curve.point_at(t), std::nullopt};
    while (!above.empty() && above.back().first < t) below.push_back(above.back()), above.pop_back();
    while (!below.empty() && !(below.back().first < t)) above.push_back(below.back()), below.pop_back();
    const auto [p, d] = leader_point_and_direction(curve.leader, t);
    std::optional<geometry::IntersectionPoint> x =
        !below.empty() && !above.empty()
            ? closed_form.point_in_plane(p, d, curve_parameters,
                                         typename ClosedForm::Bracket{below.back().second, above.back().second})
            : closed_form.point_in_plane(p, d, curve_parameters);
    if (!x) return {curve.point_near(t, seed), std::nullopt};
    above.emplace_back(t, *curve_parameters);
    return {x->point, std::move(x)};
  };
  const auto point = [&](double s) -> Point3 {
    auto [p, x] = crossing(length.parameter(s));
    if (parameters) asked.push_back({s, std::move(x)});
    return p;
  };
  std::uint64_t budget = traits::kDivisionSplitBudget;
  traits::Division<Point3> division = traits::subdivide_curve_interval(
      point, 0.0, length.total(), p0, p1, tol, traits::kDivisionDepth, budget);
  if (parameters) replay_division(asked, division, *parameters);
  return std::move(division.points);
}

std::vector<Point3> sample_intersection(const IntersectionCurve& curve, double tol,
                                        DivisionParameters* parameters) {
  const double t0 = 0.0;
  const double t1 = static_cast<double>(curve.leader_size()) + -1.0;
  if (!traits::division_tolerance_ok(tol)) base::panic(meshing::tolerance_stop_message());
  const Point3 p0 = curve.point_at(t0);
  const Point3 p1 = curve.point_at(t1);
  if (const std::optional<geometry::PlaneExtrusionCrossing> closed_form =
          geometry::PlaneExtrusionCrossing::of(curve.surface0, curve.surface1))
    // A spline recognised as flat is given its corner frame's parameters,
    // not its own: such a pair keeps none.
    return sample_closed_form(curve, *closed_form, p0, p1, tol,
                              closed_form->surface_parameters() ? parameters : nullptr);
  if (const std::optional<geometry::ExtrusionPairCrossing> closed_form =
          geometry::ExtrusionPairCrossing::of(curve.surface0, curve.surface1))
    return sample_closed_form(curve, *closed_form, p0, p1, tol, parameters);
  // Divided one point after another, each search started from the point
  // found before it: a division spread over the pool seeds its halves
  // otherwise and so finds other points within the search's convergence
  // tolerance, and choosing between the two by how long a probe took made
  // the body depend on the machine's load (one union came out at another
  // rung, 2.9e-5 mm³ apart, after a thousand other booleans).
  std::uint64_t budget = 65536;
  return divide_parameter_range(curve, t0, t1, p0, p1, tol, 100, budget).points;
}

std::vector<Point3> sampled_points(const WorkingEdge& edge, double tol, DivisionParameters* parameters) {
  const BooleanCurve curve = edge.curve();
  if (const IntersectionCurve* ic = curve.intersection())
    return sample_intersection(*ic, tol, parameters);
  // An operand's model edge divides the same at every boolean it takes part
  // in; a plate cut hole after hole brings every earlier hole's edges back
  // into each cut along with the face they bound.
  const auto [t0, t1] = curve.parameter_range();
  return meshing::remembered_curve_division(*curve.model(), t0, t1, tol);
}

}  // namespace

std::vector<Point3> sample_edge(const WorkingEdge& edge, double tol) {
  return sampled_points(edge, tol, nullptr);
}

std::vector<Point3> sample_edge(const WorkingEdge& edge, double tol, DivisionParameters& parameters) {
  return sampled_points(edge, tol, &parameters);
}

std::vector<EdgePolyline> sample_edge_polylines(const std::vector<WorkingEdge>& edges, double tol,
                                                const std::optional<CancelToken>& token,
                                                DivisionParameterMap* parameters) {
  std::vector<std::optional<std::vector<Point3>>> sampled;
  std::vector<DivisionParameters> solved(parameters ? edges.size() : 0);
  {
    // The pool's own per-job check would end the whole stage on a raised
    // token; here each edge installs the token itself inside its guard.
    CancelScope no_token(std::nullopt);
    sampled = parallel_map(edges.size(), [&](std::size_t i) -> std::optional<std::vector<Point3>> {
      CancelScope scope(token);
      try {
        return sampled_points(edges[i], tol, parameters ? &solved[i] : nullptr);
      } catch (...) {
        return std::nullopt;
      }
    });
  }
  std::vector<EdgePolyline> out;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (!sampled[i]) continue;
    if (parameters && !solved[i].on_surface0.empty())
      parameters->insert_or_assign(edges[i].id(), std::move(solved[i]));
    out.emplace_back(edges[i].id(), std::move(*sampled[i]));
  }
  return out;
}

}  // namespace vantorel::kernel::solid
