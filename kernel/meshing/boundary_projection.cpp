#include "kernel/meshing/boundary_projection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include "base/number_text.hpp"
#include "base/trace.hpp"
#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/step_surface_search.hpp"
#include "kernel/mesh/face_label.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

using geometry::FootPoint;
using geometry::ParameterBounds;
using geometry::SampledParameter;

constexpr double kSame = 1e-6;   // per coordinate
constexpr double kEdge = 1e-9;   // "at the edge" of the failure line's near search
constexpr std::size_t kRescueDivisions = 32;
constexpr std::size_t kReportDivisions = 96;
constexpr const char* kPeriodText = "6.283185307";

// Points and vectors the same or zero within kSame per coordinate.
using geometry::point_search_detail::matches;
using geometry::point_search_detail::near_zero;

bool finite_pair(double u, double v) { return std::isfinite(u) && std::isfinite(v); }

std::optional<ParameterInterval> bounded(const ParameterBounds& range) {
  if (!range.first.is_bounded() || !range.second.is_bounded()) return std::nullopt;
  return ParameterInterval{range.first.value, range.second.value};
}

// x clamped into [lo, hi]; a reversed or NaN interval is an invariant
// violation of the caller.
using geometry::point_search_detail::checked_clamp;

std::string fixed9(double x) { return base::fixed_number(x, 9); }
std::string pair_text(char open, double a, double b, char close) {
  return std::string(1, open) + fixed9(a) + "," + fixed9(b) + std::string(1, close);
}
std::string pair_text(const Point2& uv) { return pair_text('(', uv.x, uv.y, ')'); }
std::string optional_pair_text(const std::optional<Point2>& uv) {
  return uv ? pair_text(*uv) : "none";
}
std::string range_text(const std::optional<ParameterInterval>& r) {
  return r ? pair_text('[', r->lo, r->hi, ']') : "none";
}

template <class S>
double residual(const S& surface, const Point3& point, const Point2& uv) {
  return core::distance(point, surface_point(surface, uv.x, uv.y));
}

// ---- where the surface certainly moves

// The smallest and largest of the values taken; empty (lo > hi) until one is.
struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void take(double x) {
    lo = std::fmin(lo, x);
    hi = std::fmax(hi, x);
  }
};

Range times(const Range& a, const Range& b) {
  Range out;
  for (const double x : {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi}) out.take(x);
  return out;
}

bool finite(const core::Vector4& h) {
  return std::isfinite(h.x) && std::isfinite(h.y) && std::isfinite(h.z) && std::isfinite(h.w);
}

// The knot domain [k[p], k[count]] of one direction, when its knots are
// finite, sorted and one longer than the control points and a degree of at
// least 1, and the domain is not empty.
std::optional<ParameterInterval> knot_domain(const std::vector<double>& knots, std::size_t count) {
  if (count == 0 || knots.size() <= count + 1) return std::nullopt;
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (!std::isfinite(knots[i])) return std::nullopt;
    if (i > 0 && knots[i] < knots[i - 1]) return std::nullopt;
  }
  const std::size_t degree = knots.size() - count - 1;
  if (!(knots[degree] < knots[count])) return std::nullopt;
  return ParameterInterval{knots[degree], knots[count]};
}

// Per direction, where the corner test may take the derivative as not near
// zero without evaluating it: inside the knot domain, at a parameter every
// knot span of whose closure clear_derivative_spans proves (at a knot the
// evaluation may take either span). Empty for every other surface.
struct ClearDirections {
  std::vector<ParameterInterval> spans[2];
  ParameterInterval domain[2];

  bool holds(int d, const Point2& uv) const {
    if (spans[d].empty()) return false;
    for (int k = 0; k < 2; ++k)
      if (!(uv[k] >= domain[k].lo && uv[k] <= domain[k].hi)) return false;
    const double x = uv[d];
    // The proved spans are in knot order, and every span of the domain
    // whose closure holds x must be among them.
    bool met = false;
    for (const ParameterInterval& span : spans[d]) {
      if (x < span.lo) break;
      if (x <= span.hi) met = true;
    }
    return met && !touches_unproved(d, x);
  }

  // Whether a span that is not proved has x in its closure.
  bool touches_unproved(int d, double x) const {
    for (const ParameterInterval& gap : gaps[d])
      if (x >= gap.lo && x <= gap.hi) return true;
    return false;
  }

  // The stretches of the domain the proved spans leave out.
  std::vector<ParameterInterval> gaps[2];
};

// The net is read once per pass: worth it only where the pass has at least
// a point for every few control points (a point's derivative costs about as
// much as a few control points of the bound).
constexpr std::size_t kNetPointsPerVisit = 8;

template <class S>
ClearDirections clear_directions(const S& surface, std::size_t visits) {
  ClearDirections out;
  if constexpr (std::is_same_v<S, ModelSurface>) {
    const auto* nurbs = std::get_if<geometry::NurbsSurface>(&surface.kind);
    if (!nurbs) return out;
    const auto& spline = nurbs->non_rationalized();
    const std::size_t nu = spline.n_u(), nv = spline.n_v();
    if (nu * nv > kNetPointsPerVisit * visits) return out;
    const auto u = knot_domain(spline.u_knot_vec().as_slice(), nu);
    const auto v = knot_domain(spline.v_knot_vec().as_slice(), nv);
    if (!u || !v) return out;
    out.domain[0] = *u;
    out.domain[1] = *v;
    for (int d = 0; d < 2; ++d) {
      out.spans[d] = clear_derivative_spans(*nurbs, d);
      double reached = out.domain[d].lo;
      for (const ParameterInterval& span : out.spans[d]) {
        if (span.lo > reached) out.gaps[d].push_back({reached, span.lo});
        reached = span.hi;
      }
      if (reached < out.domain[d].hi) out.gaps[d].push_back({reached, out.domain[d].hi});
    }
  }
  return out;
}

// ---- step 1: the pole test

// On an iso-line u = b that collapses to one point (S(b, pv) = S(b, pv + 1))
// lying at P: (b, pv).
template <class S>
std::optional<Point2> collapsed_bound_parameter(const S& surface, const Point3& point,
                                                const Point2& previous) {
  const ParameterBounds u_range = surface.parameter_range().first;
  if (!u_range.first.is_bounded() || !u_range.second.is_bounded()) return std::nullopt;
  for (const double b : {u_range.first.value, u_range.second.value}) {
    const Point3 at = surface_point(surface, b, previous.y);
    const Point3 beside = surface_point(surface, b, previous.y + 1.0);
    if (matches(at, beside) && core::distance2(at, point) < kNearPoint2)
      return Point2(b, previous.y);
  }
  return std::nullopt;
}

// The points of the u bounds whose iso-lines collapse to one point (a
// ball's poles), looked at once per pass.
struct CollapsedBounds {
  std::array<std::optional<Point3>, 2> point;
  std::array<double, 2> value{};
};

template <class S>
CollapsedBounds collapsed_bounds(const S& surface) {
  CollapsedBounds out;
  const ParameterBounds u_range = surface.parameter_range().first;
  if (!u_range.first.is_bounded() || !u_range.second.is_bounded()) return out;
  const double bounds[2] = {u_range.first.value, u_range.second.value};
  // A bound's iso-line is collapsed where it is a point beside the same
  // line across the middle of the range: on a patch smaller than the
  // matching distance (or far thinner one way than the other) every
  // iso-line matches itself, and none of them is a pole.
  const double middle = 0.5 * (bounds[0] + bounds[1]);
  const Point3 across = surface_point(surface, middle, 0.0);
  const double across_one = core::distance(across, surface_point(surface, middle, 1.0));
  const double across_two = core::distance(across, surface_point(surface, middle, 2.0));
  for (int k = 0; k < 2; ++k) {
    const Point3 at = surface_point(surface, bounds[k], 0.0);
    const Point3 one = surface_point(surface, bounds[k], 1.0), two = surface_point(surface, bounds[k], 2.0);
    if (matches(at, one) && matches(at, two) &&
        core::distance(at, one) <= kCollapsedEndShare * across_one &&
        core::distance(at, two) <= kCollapsedEndShare * across_two) {
      out.point[k] = at;
      out.value[k] = bounds[k];
    }
  }
  return out;
}

// A boundary point this close to a pole (within the pass tolerance, at most
// the pole test's reach) is placed on the pole's line. Beside the pole the
// pair's v says next to nothing about the point (a vertex 3e-6 off a ball's
// pole turns v by a right angle for 1e-5 mm), so the walk's own v there is
// arbitrary: the first visit of a wire's start and its last may then take
// pairs a quarter turn apart for one point, leaving the wire open where it
// is closed, and the loop was closed round the far side of the surface. On
// the line the step to and from the point runs along the pole, as it does
// for a point on it.
template <class S>
std::optional<Point2> onto_collapsed_bound(const S& surface, const CollapsedBounds& bounds,
                                           const Point3& point, const Point2& found,
                                           const std::optional<Point2>& previous, double tolerance) {
  const double reach = std::min(tolerance, std::sqrt(kNearPoint2));
  for (int k = 0; k < 2; ++k) {
    if (!bounds.point[k] || found.x == bounds.value[k]) continue;
    if (core::distance2(*bounds.point[k], point) <= reach * reach &&
        matches(surface_point(surface, bounds.value[k], found.y), *bounds.point[k]))
      return Point2(bounds.value[k], previous ? previous->y : found.y);
  }
  return std::nullopt;
}

// The foot point's pair when it converged to finite values.
template <class S>
std::optional<std::pair<Point2, double>> finite_foot_point(const S& surface, const Point3& point,
                                                           const Point2& start) {
  const std::optional<FootPoint> foot =
      boundary_foot_point(surface, point, start, kBoundaryNewtonTrials);
  if (!foot || !finite_pair(foot->u, foot->v)) return std::nullopt;
  const Point2 uv(foot->u, foot->v);
  return std::pair{uv, residual(surface, point, uv)};
}

// ---- step 2: the seam choice

struct SeamCandidate {
  double distance;
  Point2 uv;
};

template <class S>
Point2 choose_seam_side(const S& surface, const BoundaryPass& pass,
                        const std::optional<Point2>& previous, const Point3& point, Point2 uv,
                        int d, const ParameterInterval& range) {
  const double c = uv[d], lo = range.lo, hi = range.hi, width = hi - lo;
  if (!std::isfinite(c)) return uv;
  double overshoot = 0.0;
  if (c < lo - kSame) {
    overshoot = lo - c;
  } else if (c > hi + kSame) {
    overshoot = c - hi;
  } else {
    return uv;
  }
  if (overshoot >= width) return uv;  // a whole period or more outside
  const double near = c < lo ? lo : hi;
  const double far = c < lo ? hi : lo;

  std::vector<SeamCandidate> candidates;
  candidates.reserve(4);
  const auto seeded = [&](double seed) {
    Point2 hint = uv;
    hint[d] = seed;
    return hint;
  };
  const auto in_range = [&](const Point2& at) { return at[d] >= lo - kSame && at[d] <= hi + kSame; };
  const auto search_from = [&](double seed) {
    if (!pass.search) return;
    const std::optional<Point2> found = pass.search(point, seeded(seed));
    if (found && in_range(*found)) candidates.push_back({residual(surface, point, *found), *found});
  };
  const auto on_bound = [&](double bound) {
    Point2 at = uv;
    at[d] = bound;
    candidates.push_back({residual(surface, point, at), at});
  };
  // Mirrored back into the range, and one period over.
  const std::array<double, 2> seeds{2.0 * near - c, far + (c - near)};
  for (const double seed : seeds) search_from(seed);
  on_bound(near);
  on_bound(far);

  double smallest = std::numeric_limits<double>::infinity();
  for (const SeamCandidate& k : candidates)
    if (k.distance < smallest) smallest = k.distance;  // NaN never counts
  // Where the exact searches find nothing (the edge lies a little off the
  // surface, as imported edges do) only the two bounds are left, a step or
  // more away from the point (2.4 mm on an offset loft's rim at chord
  // 0.005), and taking the nearer one cut the face's corner off. The foot
  // point from each seed then gives the point's own pair where one lies in
  // the range nearer than every candidate so far.
  if (!(smallest <= pass.tolerance))
    for (const double seed : seeds) {
      const auto foot = finite_foot_point(surface, point, seeded(seed));
      if (foot && in_range(foot->first) && foot->second < smallest) {
        candidates.push_back({foot->second, foot->first});
        smallest = foot->second;
      }
    }
  const double admitted = smallest + std::max(0.1 * pass.tolerance, kSame);
  const double reference = previous ? (*previous)[d] : near;
  const SeamCandidate* chosen = nullptr;
  for (const SeamCandidate& k : candidates) {
    if (!(k.distance <= admitted)) continue;
    if (!chosen || std::abs(k.uv[d] - reference) < std::abs(chosen->uv[d] - reference)) chosen = &k;
  }
  if (!chosen) return uv;
  Point2 out = chosen->uv;
  out[d] = checked_clamp(out[d], lo, hi);
  return out;
}

std::optional<Point2> keep_finite(const Point2& uv) {
  if (!finite_pair(uv.x, uv.y)) return std::nullopt;
  return uv;
}

template <class S>
void trace_rescue(const S& surface, const BoundaryPass& pass, const BoundaryPassState& state,
                  const Point3& point, const Point2& uv, bool sampled) {
  if (!boundary_projection_trace_enabled()) return;
  const std::size_t n = pass.points.size();
  const std::size_t vertex = n == 0 ? 0 : (pass.start % n + state.visited % n) % n;
  base::trace_line(boundary_rescue_line(pass.attempt, vertex, n, sampled, uv,
                                        residual(surface, point, uv), pass.tolerance));
}

// How far the step that reached the previous pair may differ from the one
// before it (in the sum of both coordinates, relative to its own size) for
// the change between them to be carried on: within one smooth stretch of a
// boundary they differ by a small fraction; at a corner they do not.
constexpr double kSmoothStepChange = 0.25;

// The search started where the last steps lead (the previous pair moved on
// by the step that reached it, and by the change from the step before that
// one along a smooth stretch), which is nearer the answer than the previous
// pair and saves Newton steps: along a smooth stretch the second difference
// takes the start nearer than the last step alone by about the step's share
// of the bend (to a fortieth on a loop of 256 steps), often within the
// search's own step tolerance, so that one Newton step ends it. Kept only
// when it lands within two steps of the previous pair: a point on a
// collapsed line, a seam or a search that fell back to a grid may answer
// from elsewhere along the line, and such points are searched from the
// previous pair as before.
std::optional<Point2> predicted_search(const BoundaryPass& pass, const BoundaryPassState& state,
                                       const Point3& point) {
  const Point2& p = *state.previous;
  const Point2& b = *state.before_previous;
  const double du = p.x - b.x, dv = p.y - b.y;
  if (!finite_pair(du, dv)) return std::nullopt;
  Point2 start(p.x + du, p.y + dv);
  if (const std::optional<Point2>& e = state.third_previous) {
    const double cu = du - (b.x - e->x), cv = dv - (b.y - e->y);
    if (std::abs(cu) + std::abs(cv) <= kSmoothStepChange * (std::abs(du) + std::abs(dv)))
      start = Point2(start.x + cu, start.y + cv);
  }
  const std::optional<Point2> found = pass.search(point, start);
  if (!found) return std::nullopt;
  const double reach = 2.0 * std::fmax(std::abs(du), std::abs(dv)) + kSame;
  if (!(std::abs(found->x - p.x) <= reach && std::abs(found->y - p.y) <= reach)) return std::nullopt;
  return found;
}

// Steps 1 (without the first hint): the pair of P, or nothing.
template <class S>
std::optional<Point2> initial_parameter(const S& surface, const BoundaryPass& pass,
                                        const BoundaryPassState& state, const Point3& point) {
  if (pass.search) {
    if (pass.predicted_starts && state.previous && state.before_previous)
      if (std::optional<Point2> found = predicted_search(pass, state, point)) return found;
    if (std::optional<Point2> found = pass.search(point, state.previous)) return found;
  }
  if (state.previous) {
    if (auto pole = collapsed_bound_parameter(surface, point, *state.previous)) return pole;
    if (auto rescued =
            rescue_from_previous_parameter(surface, point, *state.previous, pass.tolerance)) {
      trace_rescue(surface, pass, state, point, *rescued, false);
      return rescued;
    }
  }
  if (auto rescued = rescue_by_sampling(surface, point, pass.tolerance)) {
    trace_rescue(surface, pass, state, point, *rescued, true);
    return rescued;
  }
  return std::nullopt;
}

}  // namespace

// ---- the two families

std::optional<FootPoint> boundary_foot_point(const ModelSurface& surface, const Point3& point,
                                             const Point2& start, std::size_t trials) {
  return geometry::solve_foot_point(surface, point, FootPoint{start.x, start.y, 0.0}, trials);
}

std::optional<FootPoint> boundary_foot_point(const StepSurface& surface, const Point3& point,
                                             const Point2& start, std::size_t trials) {
  geometry::FootPointResult result =
      geometry::step_geometry::search_foot_point(surface, point, start, trials);
  if (!result.has_value()) return std::nullopt;
  return result.value();
}

SampledParameter boundary_sampled_nearest(const ModelSurface& surface, const Point3& point,
                                          double u_lo, double u_hi, double v_lo, double v_hi,
                                          std::size_t n) {
  return geometry::sample_nearest_parameter(surface, point, u_lo, u_hi, v_lo, v_hi, n);
}

SampledParameter boundary_sampled_nearest(const StepSurface& surface, const Point3& point,
                                          double u_lo, double u_hi, double v_lo, double v_hi,
                                          std::size_t n) {
  // The pattern rounds clamp u, then v, into the box: a box that cannot be
  // clamped into stops before any work.
  checked_clamp(u_lo, u_lo, u_hi);
  checked_clamp(v_lo, v_lo, v_hi);
  return geometry::point_search_detail::sample_nearest(surface, point, u_lo, u_hi, v_lo, v_hi, n,
                                                       checked_clamp);
}

// ---- where a spline surface certainly moves

// On a knot span s of direction d (degree p), H = (w·P, w) is a sum of the
// control rows s − p … s with basis values that are never negative and add
// up to one, and its derivative along d likewise of the differences
// Q_i = p·(H_{i+1} − H_i) / (k_{i+p+1} − k_{i+1}), i = s − p … s − 1 (the
// degree p − 1 basis); across d, every control point of a row takes part.
// So on the span the point S lies in the hull of those P, the weight between
// their least and largest, and (A_d, w_d) in the hull of those Q. Taken about
// a point c of the net, A_d − c·w_d sums the differences of the rows
// (w·(P − c), w), and S_d = ((A_d − c·w_d) − (S − c)·w_d) / w; along a unit
// direction e (the differences' own), the interval of that over the hulls
// bounds |S_d| from below. The bound must clear the near-zero test's 1e-6
// per coordinate (√3 of it in length) with room to spare, and the rounding
// of the evaluated derivative (far below a billionth of its terms' sizes).
std::vector<ParameterInterval> clear_derivative_spans(const geometry::NurbsSurface& surface,
                                                      int d) {
  std::vector<ParameterInterval> out;
  const auto& spline = surface.non_rationalized();
  const auto& net = spline.control_points();
  const std::size_t nu = spline.n_u(), nv = spline.n_v();
  if (nu == 0 || nv == 0) return out;
  for (const auto& row : net)
    if (row.size() != nv) return out;
  const std::vector<double>& knots = (d == 0 ? spline.u_knot_vec() : spline.v_knot_vec()).as_slice();
  const std::size_t count = d == 0 ? nu : nv;
  const std::size_t across = d == 0 ? nv : nu;
  if (!knot_domain(knots, count) ||
      !knot_domain((d == 0 ? spline.v_knot_vec() : spline.u_knot_vec()).as_slice(), across))
    return out;
  for (const auto& row : net)
    for (const core::Vector4& h : row)
      if (!finite(h) || !(h.w > 0.0)) return out;
  const std::size_t p = knots.size() - count - 1;
  const auto at = [&](std::size_t i, std::size_t j) -> const core::Vector4& {
    return d == 0 ? net[i][j] : net[j][i];
  };
  const auto xyz = [](const core::Vector4& h) { return core::Vector3(h.x, h.y, h.z); };
  const auto largest = [](const core::Vector3& x) {
    return std::fmax(std::abs(x.x), std::fmax(std::abs(x.y), std::abs(x.z)));
  };
  for (std::size_t s = p; s < count; ++s) {
    if (!(knots[s] < knots[s + 1])) continue;
    const core::Vector3 c = core::to_point(at(s - p, 0)) - Point3::origin();
    // Difference i, j about c: its (A_d − c·w_d, w_d) row entry.
    const auto difference = [&](std::size_t i, std::size_t j) {
      const double scale = static_cast<double>(p) / (knots[i + p + 1] - knots[i + 1]);
      const core::Vector4& h0 = at(i, j);
      const core::Vector4& h1 = at(i + 1, j);
      const core::Vector3 q = ((xyz(h1) - c * h1.w) - (xyz(h0) - c * h0.w)) * scale;
      return core::Vector4{q.x, q.y, q.z, (h1.w - h0.w) * scale};
    };
    core::Vector3 sum{};
    for (std::size_t i = s - p; i < s; ++i)
      for (std::size_t j = 0; j < across; ++j) sum = sum + xyz(difference(i, j));
    const double length = core::magnitude(sum);
    if (!(length > 0.0) || !std::isfinite(length)) continue;
    const core::Vector3 e = sum / length;
    Range along, rate, place, weight;
    double difference_size = 0.0, rate_size = 0.0, point_size = 0.0;
    for (std::size_t i = s - p; i < s; ++i)
      for (std::size_t j = 0; j < across; ++j) {
        const core::Vector4 q = difference(i, j);
        along.take(core::dot(e, xyz(q)));
        rate.take(q.w);
        difference_size = std::fmax(difference_size, largest(xyz(q)));
        rate_size = std::fmax(rate_size, std::abs(q.w));
      }
    for (std::size_t i = s - p; i <= s; ++i)
      for (std::size_t j = 0; j < across; ++j) {
        const core::Vector3 r = core::to_point(at(i, j)).to_vec() - c;
        place.take(core::dot(e, r));
        weight.take(at(i, j).w);
        point_size = std::fmax(point_size, largest(r));
      }
    const Range pulled = times(place, rate);
    const double lo = along.lo - pulled.hi, hi = along.hi - pulled.lo;
    const double numerator = lo > 0.0 ? lo : (hi < 0.0 ? -hi : 0.0);
    const double bound = numerator / weight.hi;
    const double terms = (difference_size + point_size * rate_size) / weight.lo;
    if (std::isfinite(bound) && std::isfinite(terms) && bound > kMinDerivativeBound &&
        bound > kBoundShare * terms)
      out.push_back({knots[s], knots[s + 1]});
  }
  return out;
}

// ---- rescues

template <BoundaryProjectionSurface S>
std::optional<Point2> rescue_from_previous_parameter(const S& surface, const Point3& point,
                                                     const Point2& previous, double tolerance) {
  if (!mesh::verified_footpoint_enabled()) return std::nullopt;
  const auto foot = finite_foot_point(surface, point, previous);
  if (!foot || !(foot->second <= tolerance)) return std::nullopt;
  return foot->first;
}

template <BoundaryProjectionSurface S>
std::optional<Point2> rescue_by_sampling(const S& surface, const Point3& point, double tolerance) {
  const auto [u_range, v_range] = surface.parameter_range();
  const auto u = bounded(u_range), v = bounded(v_range);
  if (!u || !v || !(u->lo < u->hi) || !(v->lo < v->hi)) return std::nullopt;
  const SampledParameter sample =
      boundary_sampled_nearest(surface, point, u->lo, u->hi, v->lo, v->hi, kRescueDivisions);
  if (!std::isfinite(sample.distance)) return std::nullopt;
  Point2 uv(sample.u, sample.v);
  double distance = sample.distance;
  if (const auto foot = finite_foot_point(surface, point, uv); foot && foot->second < distance) {
    uv = foot->first;
    distance = foot->second;
  }
  if (!(distance <= tolerance)) return std::nullopt;
  return uv;
}

// ---- one point, one pass

namespace {

template <BoundaryProjectionSurface S>
std::optional<ProjectedEntries> place_point(const S& surface, const BoundaryPass& pass,
                                            BoundaryPassState& state, const Point3& point,
                                            const ClearDirections& clear, const CollapsedBounds& poles) {
  const auto fail = [&](std::optional<Point2> raw) -> std::optional<ProjectedEntries> {
    if (boundary_projection_trace_enabled())
      report_boundary_projection_failure(surface, pass.attempt, pass.start, state.visited,
                                         pass.points.size(), point, state.previous, raw);
    state.failed = true;
    ++state.visited;
    return std::nullopt;
  };

  std::optional<Point2> found;
  std::optional<Point2> on_pole;
  if (state.pending) {
    found = state.pending;
    state.pending.reset();
  } else {
    found = initial_parameter(surface, pass, state, point);
    if (found) on_pole = onto_collapsed_bound(surface, poles, point, *found, state.previous, pass.tolerance);
  }
  if (!found) return fail(std::nullopt);
  if (on_pole) found = on_pole;

  Point2 uv = *found;
  for (int d = 0; d < 2; ++d)
    if (const auto& range = pass.closed[d])
      uv = choose_seam_side(surface, pass, state.previous, point, uv, d, *range);

  const std::optional<Point2> wrapped = pass.wrap ? pass.wrap(uv, state.previous) : keep_finite(uv);
  if (!wrapped) return fail(uv);
  const Point2 w = *wrapped;

  ProjectedEntries out;
  const auto add = [&](double u, double v, const Point3& at) {
    out.entries[out.count++] = SurfaceSample{u, v, at.x, at.y, at.z};
  };
  if (const auto& p = state.previous) {
    // On a line the surface really collapses, the corner is in space the
    // previous point (the pole): carrying P there would stretch the
    // triangles that meet the corner from the pole's row out to P, folding
    // them over. Where the derivative is only small (a tiny face), the
    // corner's own point is not the previous one, and it keeps P.
    const auto corner_point = [&](double u, double v) {
      if (!state.previous_point) return point;
      const Point3& before = *state.previous_point;
      const double step = core::distance(before, point);
      const Point3 corner = surface_point(surface, u, v);
      // A point moved onto the pole lies a hair off it: the corner is told
      // by the pole's own place, and then carries that point.
      const Point3 pole = state.previous_moved_to_pole ? surface_point(surface, p->x, p->y) : before;
      return core::distance(corner, pole) <= kCollapsedCornerShare * step ? before : point;
    };
    // Where the net proves a derivative clear of zero, it is not evaluated:
    // the test could only fail there.
    if (std::abs(p->x - w.x) > kSame && !clear.holds(0, *p) &&
        near_zero(surface_u_derivative(surface, p->x, p->y))) {
      add(w.x, p->y, corner_point(w.x, p->y));
    } else if (std::abs(p->y - w.y) > kSame && !clear.holds(1, *p) &&
               near_zero(surface_v_derivative(surface, p->x, p->y))) {
      add(p->x, w.y, corner_point(p->x, w.y));
    }
  }
  add(w.x, w.y, point);
  state.third_previous = state.before_previous;
  state.before_previous = state.previous;
  state.previous = w;
  state.previous_point = point;
  state.previous_moved_to_pole = on_pole.has_value();
  ++state.visited;
  return out;
}

}  // namespace

template <BoundaryProjectionSurface S>
std::optional<ProjectedEntries> project_boundary_point(const S& surface, const BoundaryPass& pass,
                                                       BoundaryPassState& state,
                                                       const Point3& point) {
  return place_point(surface, pass, state, point, ClearDirections{}, collapsed_bounds(surface));
}

template <BoundaryProjectionSurface S>
std::optional<std::vector<SurfaceSample>> project_boundary_loop(const S& surface,
                                                                const BoundaryPass& pass) {
  const std::size_t n = pass.points.size();
  if (n == 0) return std::nullopt;
  const std::size_t visits = pass.visits.value_or(n + 1);
  BoundaryPassState state = BoundaryPassState::begin(pass);
  std::vector<SurfaceSample> out;
  out.reserve(visits);
  const std::size_t first = pass.start % n;
  const ClearDirections clear = clear_directions(surface, visits);
  const CollapsedBounds poles = collapsed_bounds(surface);
  for (std::size_t k = 0; k < visits; ++k) {
    const auto entries =
        place_point(surface, pass, state, pass.points[(first + k % n) % n], clear, poles);
    if (!entries) return std::nullopt;
    out.insert(out.end(), entries->begin(), entries->end());
  }
  return out;
}

// ---- diagnostics

std::string boundary_rescue_line(std::string_view attempt, std::size_t vertex, std::size_t n,
                                 bool sampled, const Point2& uv, double residual_value,
                                 double tolerance) {
  std::string line = "BPROJ_RESCUE face=" + mesh::current_face_label() + " attempt=";
  line += attempt;
  line += " vertex=" + std::to_string(vertex) + "/" + std::to_string(n);
  if (sampled) line += " rung=sampled";
  line += " uv=" + pair_text(uv) + " residual=" + fixed9(residual_value) +
          " tolerance=" + fixed9(tolerance);
  return line;
}

template <BoundaryProjectionSurface S>
std::string describe_foot_point_attempt(const S& surface, const Point3& point,
                                        std::optional<Point2> hint,
                                        const ParameterBounds& u_range,
                                        const ParameterBounds& v_range) {
  const auto middle = [](const ParameterBounds& range) {
    const auto r = bounded(range);
    return r ? (r->lo + r->hi) / 2.0 : 0.0;
  };
  const Point2 start = hint ? *hint : Point2(middle(u_range), middle(v_range));
  const std::optional<FootPoint> foot =
      boundary_foot_point(surface, point, start, kBoundaryNewtonTrials);
  if (!foot) return "diverged";
  const Point2 uv(foot->u, foot->v);
  return "uv=" + pair_text(uv) + " dist=" + fixed9(residual(surface, point, uv));
}

template <BoundaryProjectionSurface S>
std::string boundary_projection_failure_line(const S& surface, std::string_view attempt,
                                             std::size_t start, std::size_t k, std::size_t n,
                                             const Point3& point, std::optional<Point2> previous,
                                             std::optional<Point2> raw) {
  const auto [u_range, v_range] = surface.parameter_range();
  const std::optional<ParameterInterval> u = bounded(u_range), v = bounded(v_range);
  const std::size_t vertex = n == 0 ? 0 : (start % n + k % n) % n;
  const auto period = [&](int d) { return periodic_by_kind(surface, d) ? kPeriodText : "none"; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double res = nan, du = nan, dv = nan;
  if (previous) {
    res = residual(surface, point, *previous);
    du = core::magnitude(surface_u_derivative(surface, previous->x, previous->y));
    dv = core::magnitude(surface_v_derivative(surface, previous->x, previous->y));
  }

  std::string line = "BPROJ_FAIL face=" + mesh::current_face_label() + " attempt=";
  line += attempt;
  line += " start=" + std::to_string(start) + " vertex=" + std::to_string(vertex) + "/" +
          std::to_string(n);
  line += raw ? " stage=normalize-rejected" : " stage=solver-none";
  line += " point=(" + fixed9(point.x) + "," + fixed9(point.y) + "," + fixed9(point.z) + ")";
  line += " prev_uv=" + optional_pair_text(previous) + " raw_uv=" + optional_pair_text(raw);
  line += " urange=" + range_text(u) + " vrange=" + range_text(v);
  line += std::string(" period_u=") + period(0) + " period_v=" + period(1);
  line += " residual=" + fixed9(res) + " |du|=" + fixed9(du) + " |dv|=" + fixed9(dv);
  line += " |point|=" + base::fixed_number(core::magnitude(point.to_vec()), 6);

  if (previous) {
    const auto gap = [](double x, const std::optional<ParameterInterval>& r, bool hi) {
      return r ? fixed9(std::abs(x - (hi ? r->hi : r->lo))) : std::string("none");
    };
    line += " d_u_lo=" + gap(previous->x, u, false) + " d_u_hi=" + gap(previous->x, u, true) +
            " d_v_lo=" + gap(previous->y, v, false) + " d_v_hi=" + gap(previous->y, v, true);
  } else {
    line += " prev=none";
  }

  if (u && v) {
    const SampledParameter near =
        boundary_sampled_nearest(surface, point, u->lo, u->hi, v->lo, v->hi, kReportDivisions);
    const auto at_edge = [](double x, const ParameterInterval& r) {
      return std::abs(x - r.lo) < kEdge || std::abs(x - r.hi) < kEdge;
    };
    const double wu = u->hi - u->lo, wv = v->hi - v->lo;
    const SampledParameter wide = boundary_sampled_nearest(
        surface, point, u->lo - wu, u->hi + wu, v->lo - wv, v->hi + wv, kReportDivisions);
    line += " near_uv=" + pair_text('(', near.u, near.v, ')') + " near_dist=" +
            fixed9(near.distance) + " near_at_u_edge=" + (at_edge(near.u, *u) ? "true" : "false") +
            " near_at_v_edge=" + (at_edge(near.v, *v) ? "true" : "false") +
            " wide_uv=" + pair_text('(', wide.u, wide.v, ')') + " wide_dist=" +
            fixed9(wide.distance);
  } else {
    line += " near=unbounded-domain";
  }

  line += " snp_hint[" + describe_foot_point_attempt(surface, point, previous, u_range, v_range) +
          "] snp_mid[" +
          describe_foot_point_attempt(surface, point, std::nullopt, u_range, v_range) + "]";
  line += " surface=";
  line += surface_type_path(surface);
  return line;
}

template <BoundaryProjectionSurface S>
void report_boundary_projection_failure(const S& surface, std::string_view attempt,
                                        std::size_t start, std::size_t k, std::size_t n,
                                        const Point3& point, std::optional<Point2> previous,
                                        std::optional<Point2> raw) {
  base::trace_line(
      boundary_projection_failure_line(surface, attempt, start, k, n, point, previous, raw));
}

// ---- the instances: one per surface family

#define VANTOREL_BOUNDARY_PROJECTION_INSTANCES(S)                                               \
  template std::optional<ProjectedEntries> project_boundary_point<S>(                         \
      const S&, const BoundaryPass&, BoundaryPassState&, const Point3&);                      \
  template std::optional<std::vector<SurfaceSample>> project_boundary_loop<S>(                \
      const S&, const BoundaryPass&);                                                         \
  template std::optional<Point2> rescue_from_previous_parameter<S>(const S&, const Point3&,   \
                                                                   const Point2&, double);    \
  template std::optional<Point2> rescue_by_sampling<S>(const S&, const Point3&, double);      \
  template std::string describe_foot_point_attempt<S>(const S&, const Point3&,                \
                                                      std::optional<Point2>,                  \
                                                      const ParameterBounds&,                 \
                                                      const ParameterBounds&);                \
  template std::string boundary_projection_failure_line<S>(                                   \
      const S&, std::string_view, std::size_t, std::size_t, std::size_t, const Point3&,       \
      std::optional<Point2>, std::optional<Point2>);                                          \
  template void report_boundary_projection_failure<S>(                                        \
      const S&, std::string_view, std::size_t, std::size_t, std::size_t, const Point3&,       \
      std::optional<Point2>, std::optional<Point2>);

VANTOREL_BOUNDARY_PROJECTION_INSTANCES(ModelSurface)
VANTOREL_BOUNDARY_PROJECTION_INSTANCES(StepSurface)

#undef VANTOREL_BOUNDARY_PROJECTION_INSTANCES

}  // namespace vantorel::kernel::meshing
