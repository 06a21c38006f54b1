#include "kernel/adapter/queries/flux_volume.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/hash_mix.hpp"
#include "base/sharded_memo.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/identity_buffer.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/queries/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/core/gauss_legendre.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/identity_hash.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::adapter {

namespace {

using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::Curve;
using geometry::Surface;

constexpr std::size_t kMaxRule = 12;
// The finest rule across a surface's spans when its mass is measured.
constexpr std::size_t kMaxFineRule = 20;
constexpr std::size_t kSearchTrials = 100;
// How far a face's flux may differ from its edges' own vector area, as a
// share of its area, where edges were taken by their nearest feet: the
// edges' quadrature and fits leave 3.4e-8 on a fitted patch of 129 × 129
// points; a plane whose intersection curves miss it by 8e-6 was 3.6e-6
// off.
constexpr double kLoopMatch = 2e-7;

using GaussRule = core::GaussLegendreRule;

const GaussRule& gauss(std::size_t n) {
  static const std::array<GaussRule, kMaxFineRule + 1> rules = [] {
    std::array<GaussRule, kMaxFineRule + 1> r;
    for (std::size_t k = 1; k <= kMaxFineRule; ++k) r[k] = core::gauss_legendre_rule(k);
    return r;
  }();
  return rules[std::clamp<std::size_t>(n, 1, kMaxFineRule)];
}

struct Jet {
  Point3 point;
  Vector3 su, sv;
};

Point3 as_point(const Vector3& v) { return {v.x, v.y, v.z}; }

Jet jet(const Surface& s, double u, double v) {
  if (const auto* plane = std::get_if<geometry::Plane>(&s.kind)) {
    const Vector3 su = plane->p - plane->o, sv = plane->q - plane->o;
    return {plane->o + su * u + sv * v, su, sv};
  }
  if (const auto* nurbs = std::get_if<geometry::NurbsSurface>(&s.kind)) {
    const auto d = nurbs->first_derivatives(u, v);
    return {as_point(d.point), d.uder, d.vder};
  }
  if (const auto* spline = std::get_if<geometry::BsplineSurface<Point3>>(&s.kind)) {
    const auto d = spline->first_derivatives(u, v);
    return {as_point(d.point), d.uder, d.vder};
  }
  const core::SurfaceDerivatives<Vector3> d = s.derivatives(1, u, v);
  return {as_point(d(0, 0)), d(1, 0), d(0, 1)};
}

// What a face's loop integral needs of its surface.
struct FaceFrame {
  // How far an edge point's foot may lie from it (kFootTolerance of the
  // shell's size, or of a side shorter than that: face_frame).
  double foot = 0.0;
  // The face is slender against the shell (a side shorter than the
  // shell's foot tolerance): each foot the searches give is polished by one
  // more Gauss–Newton step. The searches stop once a step is below 1e-6 of
  // the parameter, which leaves a foot up to about 1e-12 along its edge; on
  // a rod of length h and radius r its lever's parts round each loop cancel
  // to r / h of themselves, and tilted rods 1e5 radii long measured up to
  // 3.2e-9 off their volumes (polished, 4e-10 to 2.6e-9).
  bool polish = false;
  // A mass's feet on a revolved surface are polished the same way: its
  // search takes the angle round the axis as the arc cosine of a cosine,
  // which near 0 and half a turn (1 − 1e-16 for an edge point in a profile
  // drawn off the coordinate planes) is 1.5e-8 off, and a wedge turned 0.5°
  // measured up to 1.1e-6 of its volume high on such feet.
  bool polish_turned = false;
  // Integrated along v from v_lo (the surface closes in u), else along u
  // from u_lo.
  bool along_v = false;
  double lo = 0.0;
  // The closed direction's first value and period (0 when neither
  // closes): u when integrated along v, else v.
  double closed_lo = 0.0, period = 0.0;
  std::vector<double> breaks;  // interior knots of the integrated direction
  std::size_t nodes = 2;       // per knot span
  // The surface is affine in the integrated parameter on each knot span
  // (degree 1 there, and not rational along it): a span's inner points
  // then follow from the jets at its two ends.
  bool affine = false;
  // A mass's surface whose integrated direction collapses to a point at
  // both ends (a ball's poles): `lo` is one, and the other (`far_pole`, at
  // the direction's upper end when `far_pole_max`) adds the primitive along
  // the pole's parameter line wherever a face's loop meets it there
  // (pole_gap_terms). A single collapsed end is `lo` itself, where the
  // primitive is nought.
  std::optional<double> far_pole;
  bool far_pole_max = false;
  Point3 far_point;
  // A mass's surface closed in the integrated direction too (a torus):
  // its period (0 otherwise) and range. Each face is integrated from a
  // cut of its own (`lo`, face_cut) that none of its edges comes near.
  double turn = 0.0, t_lo = 0.0, t_hi = 0.0;
  // Every collapsed end's point: an edge shrunk to one bounds nothing.
  std::vector<Point3> pole_points;
  // The other direction's range and where the gap integral is cut (knots,
  // or every kAnglePiece of an angle).
  double other_lo = 0.0, other_hi = 0.0;
  std::vector<double> other_breaks;
};

std::vector<double> interior_knots(const geometry::KnotVec& knots, double lo, double hi) {
  std::vector<double> out;
  for (const double k : knots)
    if (k > lo && k < hi && (out.empty() || out.back() != k)) out.push_back(k);
  return out;
}

// Gauss nodes per knot span of the integrated direction: along a straight
// direction the integrand is a low polynomial, along a bent one rational.
// The booleans' checks compare volumes to about 1e-6; a mass figure is
// read to its last digits: four more nodes take a loft's side bent round a
// circle from 1e-8 of the body's volume to 1e-13 (its area, whose
// integrand is a root, to a few 1e-9).
// Only a direction of few spans takes the finer rules: across many small
// spans (a fitted patch of 126) the booleans' rule leaves no more than the
// finer one and costs less than half.
constexpr std::size_t kFewSpans = 8;

std::size_t inner_nodes(std::size_t degree, bool fine, std::size_t spans) {
  if (spans > kFewSpans) fine = false;
  // Along a ruling the volume's integrand is quadratic and three nodes
  // take it; the area's |S_u × S_v| is the root of one and a rational
  // ruled side bends its weights along it, which a mass takes ten for.
  if (degree <= 1) return fine ? 10 : 3;
  return fine ? std::min<std::size_t>(kMaxFineRule, 2 * degree + 6)
              : std::min<std::size_t>(kMaxRule, 2 * degree + 2);
}

// A ball's angles are cut in pieces of this much for their Gauss rules: a
// quarter turn's trigonometric integrands of the fourth order then take
// twelve nodes to rounding.
constexpr double kAnglePiece = std::numbers::pi / 4.0;
constexpr std::size_t kSphereDegree = 3;

std::vector<double> angle_breaks(double lo, double hi) {
  std::vector<double> out;
  for (double k = std::ceil(lo / kAnglePiece) * kAnglePiece; k < hi; k += kAnglePiece)
    if (k > lo) out.push_back(k);
  return out;
}

std::optional<FaceFrame> face_frame(const Surface& s, double size, bool fine) {
  if (std::holds_alternative<geometry::Plane>(s.kind)) {
    FaceFrame flat;
    flat.foot = kFootTolerance * size;
    return flat;
  }
  // Each direction's knots (where the integrand is only as smooth as the
  // surface) and degree.
  struct Direction {
    const geometry::KnotVec* knots = nullptr;
    std::size_t degree = 1;
    // A revolved surface's angle: its integrand is trigonometric, which no
    // rule of the degree's order integrates exactly.
    bool angle = false;
  };
  Direction du, dv;
  // Which directions keep the same weight along each row of control
  // points (all of them for a polynomial surface), and whether a revolved
  // profile is affine.
  bool same_weights_u = true, same_weights_v = true, profile_affine = false;
  if (const auto* n = std::get_if<geometry::NurbsSurface>(&s.kind)) {
    du = {&n->u_knot_vec(), n->u_degree()};
    dv = {&n->v_knot_vec(), n->v_degree()};
    const auto& net = n->control_points();
    for (std::size_t i = 0; i < net.size(); ++i)
      for (std::size_t j = 0; j < net[i].size(); ++j) {
        if (j > 0 && net[i][j].w != net[i][0].w) same_weights_v = false;
        if (i > 0 && net[i][j].w != net[0][j].w) same_weights_u = false;
      }
  } else if (const auto* b = std::get_if<geometry::BsplineSurface<Point3>>(&s.kind)) {
    du = {&b->u_knot_vec(), b->u_degree()};
    dv = {&b->v_knot_vec(), b->v_degree()};
  } else if (const auto* r = std::get_if<geometry::RevolutedCurve>(&s.kind)) {
    // Turning a straight profile about the axis moves each of its points
    // on a circle: affine along the profile.
    profile_affine = std::holds_alternative<geometry::Line<Point3>>(r->entity.curve.kind);
    // The profile's parameter and the angle, exchanged when the processor
    // is turned; the angle's direction is the closed one.
    Direction profile;
    const Curve& c = r->entity.curve;
    if (const auto* bc = std::get_if<geometry::BsplineCurve<Point3>>(&c.kind)) {
      profile = {&bc->knot_vec(), bc->degree()};
    } else if (const auto* nc = std::get_if<geometry::NurbsCurve<core::Vector4>>(&c.kind)) {
      profile = {&nc->knot_vec(), nc->degree()};
    } else if (!std::holds_alternative<geometry::Line<Point3>>(c.kind)) {
      return std::nullopt;
    }
    (r->orientation ? du : dv) = profile;
    (r->orientation ? dv : du).angle = true;
  } else if (fine && (std::holds_alternative<geometry::SphericalSurface>(s.kind) ||
                      std::holds_alternative<geometry::ToroidalSurface>(s.kind))) {
    // Both angles trigonometric, of low order, with no knots.
    du = {nullptr, kSphereDegree, true};
    dv = {nullptr, kSphereDegree, true};
  } else {
    return std::nullopt;
  }
  const geometry::SurfaceParameterBounds range = s.parameter_range();
  const std::optional<double> u0 = range.first.first.bound(), u1 = range.first.second.bound();
  const std::optional<double> v0 = range.second.first.bound(), v1 = range.second.second.bound();
  if (!u0 || !u1 || !v0 || !v1 || !(*u1 > *u0) || !(*v1 > *v0)) return std::nullopt;
  double near = kFootTolerance * size;
  const auto at = [&](double u, double v) { return jet(s, u, v); };
  const auto same = [&](const Point3& a, const Point3& b) { return core::distance(a, b) <= near; };
  // A side that shrinks to a point (a pole) makes the foot points there
  // meaningless. The booleans' check takes no such surface; a mass takes
  // one that collapses to rounding (a ball's poles, a cone's apex) by
  // integrating from the pole, where the primitive is nought, or along the
  // other direction, where the pole's side has no extent. A side shorter
  // than the foot tolerance but longer than rounding (the end of a rod a
  // hundred thousand radii long, a small ball on a large body) is a side
  // like any other to a mass, whose feet are then held to the foot
  // tolerance of that side's own extent instead of the shell's: held to
  // the shell's, a foot on the far side of the rod's circle would pass;
  // the booleans' check leaves such a face to the meshes.
  const double collapsed = kFineRelative * size;
  std::array<bool, 2> u_poles{}, v_poles{};
  bool short_side = false;
  double shortest = std::numeric_limits<double>::infinity();
  const auto side = [&](const Point3& a, const Point3& m, const Point3& b, bool& pole) {
    const double da = core::distance(a, m), db = core::distance(b, m);
    pole = da <= collapsed && db <= collapsed;
    short_side = short_side || (!pole && da <= near && db <= near);
    if (!pole) shortest = std::min(shortest, std::max(da, db));
  };
  for (std::size_t k = 0; k < 2; ++k) {
    const double f = k == 0 ? *u0 : *u1;
    side(at(f, *v0).point, at(f, 0.5 * (*v0 + *v1)).point, at(f, *v1).point, u_poles[k]);
  }
  for (std::size_t k = 0; k < 2; ++k) {
    const double f = k == 0 ? *v0 : *v1;
    side(at(*u0, f).point, at(0.5 * (*u0 + *u1), f).point, at(*u1, f).point, v_poles[k]);
  }
  const bool u_pole = u_poles[0] || u_poles[1], v_pole = v_poles[0] || v_poles[1];
  if (!fine && (short_side || u_pole || v_pole)) return std::nullopt;
  if (short_side) near = kFootTolerance * shortest;
  // Closed in a direction where both ends meet along the whole side, with
  // equal partials across it (the integrand then continues across the seam).
  // A mass takes meeting ends alone: each edge's primitive is taken along
  // the other direction at its own point, so a crease along the seam (a
  // fitted patch closed round a tube) changes nothing, while taken across
  // it a seam edge's foot points fall on either end and the loops do not
  // close.
  const auto closes = [&](bool in_u) {
    for (const double f : {0.0, 0.3, 0.7, 1.0}) {
      const Jet a = in_u ? at(*u0, *v0 + f * (*v1 - *v0)) : at(*u0 + f * (*u1 - *u0), *v0);
      const Jet b = in_u ? at(*u1, *v0 + f * (*v1 - *v0)) : at(*u0 + f * (*u1 - *u0), *v1);
      if (!same(a.point, b.point)) return false;
      if (fine) continue;
      const Vector3 da = in_u ? a.su : a.sv, db = in_u ? b.su : b.sv;
      if (!(core::magnitude(da - db) <=
            kFineRelative * std::max(core::magnitude(da), core::magnitude(db))))
        return false;
    }
    return true;
  };
  const bool closed_u = closes(true), closed_v = closes(false);
  if (closed_u && closed_v && !fine) return std::nullopt;
  const auto breaks = [](const Direction& d, double lo, double hi) {
    return d.knots ? interior_knots(*d.knots, lo, hi) : std::vector<double>{};
  };
  std::vector<double> u_breaks = breaks(du, *u0, *u1), v_breaks = breaks(dv, *v0, *v1);
  if (std::holds_alternative<geometry::SphericalSurface>(s.kind) ||
      std::holds_alternative<geometry::ToroidalSurface>(s.kind)) {
    u_breaks = angle_breaks(*u0, *u1);
    v_breaks = angle_breaks(*v0, *v1);
  }
  // Where neither direction closes, either serves; the primitive is taken
  // at every point of every edge, so integrate along the one whose spans
  // take the fewest evaluations (the straight side of a swept arc, not the
  // arc with its spans): a trigonometric angle only when nothing else will.
  bool along_v = closed_u && !closed_v;
  if (!closed_u && !closed_v) {
    const auto cost = [fine](const Direction& d, const std::vector<double>& b) {
      return d.angle ? std::numeric_limits<std::size_t>::max()
                     : (b.size() + 1) * inner_nodes(d.degree, fine, b.size() + 1);
    };
    along_v = cost(dv, v_breaks) < cost(du, u_breaks);
    // Poles on one direction's sides alone: integrated along the other,
    // whose loop integral runs nowhere along them.
    if (u_pole != v_pole) along_v = u_pole;
  }
  // A pole across the integrated direction also when it closes (a
  // ball's, a cone's apex): the primitive taken from it.
  const std::array<bool, 2>& poles = along_v ? v_poles : u_poles;
  const auto affine = [&](const Direction& d, bool same_weights) {
    if (d.angle || d.degree != 1) return false;
    return std::holds_alternative<geometry::RevolutedCurve>(s.kind) ? profile_affine
                                                                     : same_weights;
  };
  FaceFrame frame;
  frame.foot = near;
  frame.polish = short_side;
  frame.polish_turned = fine && std::holds_alternative<geometry::RevolutedCurve>(s.kind);
  frame.along_v = along_v;
  frame.affine = along_v ? affine(dv, same_weights_v) : affine(du, same_weights_u);
  if (along_v) {
    frame.lo = *v0;
    if (closed_u) {
      frame.closed_lo = *u0;
      frame.period = *u1 - *u0;
    }
    frame.nodes = inner_nodes(dv.degree, fine, v_breaks.size() + 1);
    frame.breaks = std::move(v_breaks);
    frame.other_lo = *u0;
    frame.other_hi = *u1;
    frame.other_breaks = std::move(u_breaks);
  } else {
    frame.lo = *u0;
    if (closed_v) {
      frame.closed_lo = *v0;
      frame.period = *v1 - *v0;
    }
    frame.nodes = inner_nodes(du.degree, fine, u_breaks.size() + 1);
    frame.breaks = std::move(u_breaks);
    frame.other_lo = *v0;
    frame.other_hi = *v1;
    frame.other_breaks = std::move(v_breaks);
  }
  const double t1 = along_v ? *v1 : *u1;
  if (closed_u && closed_v) {
    frame.turn = *u1 - *u0;
    frame.t_lo = *u0;
    frame.t_hi = *u1;
    if (du.angle && frame.breaks.empty()) {
      frame.breaks = angle_breaks(*u0, *u1);
      frame.nodes = inner_nodes(du.degree, fine, frame.breaks.size() + 1);
    }
  }
  // The gaps along a revolution's turn are cut as a ball's are.
  if ((along_v ? du : dv).angle && frame.other_breaks.empty())
    frame.other_breaks = angle_breaks(frame.other_lo, frame.other_hi);
  if (poles[1] && !poles[0]) frame.lo = t1;
  for (std::size_t k = 0; k < 2; ++k) {
    const double side = k == 0 ? (along_v ? *v0 : *u0) : t1;
    if (poles[k]) frame.pole_points.push_back(along_v ? at(*u0, side).point : at(side, *v0).point);
  }
  if (poles[0] && poles[1]) {
    frame.far_pole = t1;
    frame.far_pole_max = true;
    frame.far_point = along_v ? at(*u0, t1).point : at(t1, *v0).point;
  }
  return frame;
}

// The integrands summed together, about a point c: the area and, along
// each axis a, the fluxes of the fields e_a (`flux`), (x_a − c_a)·e_a
// (`lever`; its x part is the volume) and ½(x_a − c_a)²·e_a (`moment`, the
// first moment of volume along a).
struct Terms {
  double area = 0.0;
  Vector3 flux, lever, moment;
  // A mass's check of its loops: ½∮ (C − c) × dC along the edges
  // themselves (`loop`) and ∮ dC (`chord`, to move it), which a face's
  // flux must match (every patch with its walls is bounded by its edges);
  // and whether any edge point was taken by its nearest foot.
  Vector3 loop, chord;
  bool off_edges = false;
  // The face has a side shorter than the shell's foot tolerance (face_frame).
  bool slender = false;
  double volume() const { return lever.x; }
  // The integrands only: the loop check is an edge's, added by add_edge.
  Terms& add(const Terms& t, double w) {
    area += w * t.area;
    flux += w * t.flux;
    lever += w * t.lever;
    moment += w * t.moment;
    return *this;
  }
  // An edge's part of its face: the integrands and the loop check.
  Terms& add_edge(const Terms& t) {
    add(t, 1.0);
    loop += t.loop;
    chord += t.chord;
    off_edges = off_edges || t.off_edges;
    return *this;
  }
  // The same terms about `to`, where these are about `from`:
  // ½(x − to)² = ½(x − from)² + (from − to)(x − from) + ½(from − to)².
  Terms moved(const Point3& from, const Point3& to) const {
    const Vector3 d = from - to;
    Terms t = *this;
    t.lever = {lever.x + d.x * flux.x, lever.y + d.y * flux.y, lever.z + d.z * flux.z};
    t.moment = {moment.x + d.x * lever.x + 0.5 * d.x * d.x * flux.x,
                moment.y + d.y * lever.y + 0.5 * d.y * d.y * flux.y,
                moment.z + d.z * lever.z + 0.5 * d.z * d.z * flux.z};
    t.loop = loop + core::cross(d, chord) * 0.5;
    return t;
  }
};

// The fields' fluxes through the vector area n at the offset d from c (no
// area: a wall's is left out).
Terms fluxes(const Vector3& n, const Vector3& d) {
  Terms t;
  t.flux = n;
  t.lever = {d.x * n.x, d.y * n.y, d.z * n.z};
  t.moment = {0.5 * d.x * t.lever.x, 0.5 * d.y * t.lever.y, 0.5 * d.z * t.lever.z};
  return t;
}

Terms density(const Jet& j, const Point3& c) {
  const Vector3 n = core::cross(j.su, j.sv);
  Terms t = fluxes(n, j.point - c);
  t.area = core::magnitude(n);
  return t;
}

// ∫ from the frame's first value to `to` along the integrated direction, at
// the other parameter `fixed`, one rule per knot span; `at_to` is the jet
// there.
// From `from` to `to`, both within the surface's range.
Terms primitive_from(const Surface& s, const FaceFrame& f, double from_t, double to, double fixed,
                     const Point3& c, const Jet* at_to) {
  const GaussRule& rule = gauss(f.nodes);
  const double lo = std::min(from_t, to), hi = std::max(from_t, to);
  const auto jet_at = [&](double t) {
    if (at_to && t == to) return *at_to;
    return f.along_v ? jet(s, fixed, t) : jet(s, t, fixed);
  };
  Terms sum;
  // On an affine span the point and both partials are linear in the
  // parameter between the jets at its ends, so the surface is evaluated
  // at the span's ends only.
  std::optional<Jet> start;
  const auto span = [&](double a, double b) {
    const double half = 0.5 * (b - a), mid = 0.5 * (a + b);
    if (f.affine) {
      if (!start) start = jet_at(a);
      const Jet end = jet_at(b);
      for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
        const double r = 0.5 * (1.0 + rule.nodes[i]);
        const Jet j{start->point + (end.point - start->point) * r,
                    start->su + (end.su - start->su) * r, start->sv + (end.sv - start->sv) * r};
        sum.add(density(j, c), half * rule.weights[i]);
      }
      start = end;
      return;
    }
    for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
      const double t = mid + half * rule.nodes[i];
      const Jet j = f.along_v ? jet(s, fixed, t) : jet(s, t, fixed);
      sum.add(density(j, c), half * rule.weights[i]);
    }
  };
  double from = lo;
  for (const double k : f.breaks) {
    if (k <= from) continue;
    if (k >= hi) break;
    span(from, k);
    from = k;
  }
  if (hi > from) span(from, hi);
  if (to < from_t) sum = Terms{}.add(sum, -1.0);
  return sum;
}

Terms primitive(const Surface& s, const FaceFrame& f, double to, double fixed, const Point3& c,
                const Jet& at_to) {
  // On a surface closed both ways, `to` is taken a turn on past the
  // face's cut wherever it lies before it: the integral runs to the
  // range's end and on from its start.
  if (f.turn > 0.0 && to < f.lo)
    return primitive_from(s, f, f.lo, f.t_hi, fixed, c, nullptr)
        .add(primitive_from(s, f, f.t_lo, to, fixed, c, &at_to), 1.0);
  return primitive_from(s, f, f.lo, to, fixed, c, &at_to);
}

// The nodes of an edge's curve in its own direction. Gauss nodes carry
// their weight (with the piece's half length) and the curve's derivative.
// An intersection curve over a polyline leader gets points instead: the
// leader's corners, which lie on the curve, taken where the curve has
// turned far enough since the last one (for a mass, points spread evenly
// along it: respaced_points); its parameter follows the leader's corners
// unevenly (it turns at each), so the loop integral runs over the points
// themselves (fitted_integral).
struct CurveNodes {
  bool fitted = false;
  std::vector<double> arcs;  // a fitted curve's lengths between its points
  // The inner points of a fitted curve at which its quartic runs end and
  // new ones begin, in order (crossing_breaks).
  std::vector<std::size_t> breaks;
  std::vector<double> weights;
  std::vector<Point3> points;
  std::vector<Vector3> derivatives;
  std::vector<double> parameters;  // the curve's, at each Gauss node
  bool straight = false;           // a line
};

// A fitted curve's points lie at most this turning apart (radians), or
// this part of the shell's size.
constexpr double kFittedTurning = 0.08;
constexpr double kFittedLength = 0.05;
// A mass's fitted points lie at most this turning apart, or this part of
// the shell's size, and a fitted curve is cut in at most this many pieces.
// An eighth of the volume's spacing takes the crossing of a slanted ring
// with a block's corner to 1e-10 of its volume (the spacing above leaves
// 7e-9, a quarter 2e-9); finer still, the points' own rounding shows.
constexpr double kMassFittedTurning = 0.01;
constexpr double kMassFittedLength = 0.00625;
constexpr std::size_t kMassFittedMostPieces = 4096;
constexpr double kMassFittedDensest = 16.0;
// The turning along which an evenly bending crossing keeps a
// kMassFittedDensest-th as its closest spacing (respaced_points).
constexpr double kDenseTurning = 0.25;
// The pieces of one quartic fit.
constexpr std::size_t kFit = 4;
// A mass's fitted curve is cut in at least four runs of quartics, however
// short against the shell: the face it bounds may be as small, and its
// loop check is held to that face's own area. A crossing 0.7 mm long of a
// 0.19 mm² face on a loft's side, cut in twelve pieces by the spacing
// above, missed the face's loop by 2.4e-7 of its area, and the body fell
// back to its meshes, 4.2e-6 of its volume low; in sixteen or more pieces
// it misses by 1e-8 to 4e-8.
constexpr std::size_t kMassFittedLeastPieces = 4 * kFit;

// The fewest nodes on each piece of an edge's curve when a mass is
// measured.
constexpr std::size_t kFineCurveNodes = 18;
constexpr std::size_t kFineCurveSplit = 2;

// The curve's smooth pieces and the rule for each. The rules are sized for
// the volume, whose primitive along a ruling is a low polynomial; a mass
// (`fine`) also takes the area, whose integrand is a root, and the
// volume of a rational ruled side, whose weights bend along its rulings:
// every piece cut in kFineCurveSplit with at least kFineCurveNodes on each
// takes a ruled side from a rectangle to a circle from 5e-5 of its area to
// 1e-9 and its volume from 2e-8 to 1e-13.
void curve_pieces(const Curve& c, std::vector<double>& ends, std::size_t& nodes, bool fine) {
  const auto [a, b] = c.parameter_range();
  ends = {a};
  const auto spans = [&](const geometry::KnotVec& knots) {
    for (const double k : knots)
      if (k > ends.back() && k < b) ends.push_back(k);
  };
  const auto equal = [&](std::size_t pieces) {
    for (std::size_t k = 1; k < pieces; ++k)
      ends.push_back(a + (b - a) * static_cast<double>(k) / static_cast<double>(pieces));
  };
  if (std::holds_alternative<geometry::Line<Point3>>(c.kind)) {
    nodes = 4;
  } else if (const auto* s = std::get_if<geometry::BsplineCurve<Point3>>(&c.kind)) {
    spans(s->knot_vec());
    nodes = s->degree() <= 1 ? 2 : 8;
  } else if (const auto* n = std::get_if<geometry::NurbsCurve<core::Vector4>>(&c.kind)) {
    spans(n->knot_vec());
    // A rational arc's integrand has poles near its span (a quarter
    // circle's lie 2.4 half-spans off its middle): eight nodes leave ~1e-10
    // of a drilled plate's volume, ten leave ~1e-13.
    nodes = n->degree() <= 1 ? 2 : 10;
  } else {
    equal(16);
    nodes = 4;
  }
  ends.push_back(b);
  // A curve of many pieces has a node in every small one already.
  if (!fine || ends.size() - 1 > kFewSpans) return;
  nodes = std::max(nodes, kFineCurveNodes);
  std::vector<double> split;
  split.reserve(kFineCurveSplit * ends.size());
  for (std::size_t k = 0; k + 1 < ends.size(); ++k)
    for (std::size_t j = 0; j < kFineCurveSplit; ++j)
      split.push_back(ends[k] + (ends[k + 1] - ends[k]) * static_cast<double>(j) /
                                    static_cast<double>(kFineCurveSplit));
  split.push_back(ends.back());
  ends = std::move(split);
}

// The polyline leader of an intersection curve whose range [a, b] is not
// empty; none for another leader.
const geometry::BsplineCurve<Point3>* polyline_leader(const geometry::IntersectionCurve& ic, double a,
                                                      double b) {
  const auto* leader = std::get_if<geometry::BsplineCurve<Point3>>(&ic.leader->kind);
  if (!leader || leader->degree() != 1 || !(b > a)) return nullptr;
  const std::size_t corners = leader->control_points().size();
  return corners >= 2 && leader->knot_vec().len() == corners + 2 ? leader : nullptr;
}

// The angle a polyline turns by at a corner between its steps `before` and
// `after` (none at a step of no length).
double corner_turn(const Vector3& before, const Vector3& after) {
  const double lb = core::magnitude(before), la = core::magnitude(after);
  if (!(lb > 0.0 && la > 0.0)) return 0.0;
  return std::acos(std::clamp(core::dot(before, after) / (lb * la), -1.0, 1.0));
}

// The corners of a polyline leader within the curve's range [a, b],
// thinned, with both ends.
std::vector<double> fitted_parameters(const geometry::BsplineCurve<Point3>& leader, double a, double b,
                                      double size) {
  const std::vector<Point3>& corners = leader.control_points();
  const geometry::KnotVec& knots = leader.knot_vec();
  std::vector<double> out{a};
  double turned = 0.0, run = 0.0;
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    const double t = knots[i + 1];
    if (!(t > a && t < b)) continue;
    const Vector3 before = corners[i] - corners[i - 1], after = corners[i + 1] - corners[i];
    const double la = core::magnitude(after);
    run += core::magnitude(before);
    turned += corner_turn(before, after);
    if (turned + kTurningSlack >= kFittedTurning || run + la > kFittedLength * size) {
      if (t > out.back()) out.push_back(t);
      turned = run = 0.0;
    }
  }
  out.push_back(b);
  // Enough points for one fit: the longest pieces halved.
  while (out.size() < 5) {
    std::size_t longest = 0;
    for (std::size_t k = 1; k + 1 < out.size(); ++k)
      if (out[k + 1] - out[k] > out[longest + 1] - out[longest]) longest = k;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(longest) + 1,
               0.5 * (out[longest] + out[longest + 1]));
  }
  return out;
}

// The lengths of the curve between consecutive points: each chord
// lengthened by the bend of the circles through its neighbours (arc =
// chord·(1 + κ²·chord²/24)), so that the position along the curve is smooth
// in the arc length to the fourth order, where the chords alone would put
// a second-order wobble into every fit.
std::vector<double> arc_lengths(const std::vector<Point3>& p) {
  const std::size_t n = p.size();
  std::vector<double> bend(n, 0.0);  // κ² at each point
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const Vector3 a = p[k] - p[k - 1], b = p[k + 1] - p[k];
    const double la = core::magnitude(a), lb = core::magnitude(b), lc = core::magnitude(a + b);
    const double d = la * lb * lc;
    const double kappa = d > 0.0 ? 2.0 * core::magnitude(core::cross(a, b)) / d : 0.0;
    bend[k] = kappa * kappa;
  }
  if (n > 2) {
    bend[0] = bend[1];
    bend[n - 1] = bend[n - 2];
  }
  std::vector<double> arcs;
  if (n > 1) arcs.reserve(n - 1);
  for (std::size_t k = 1; k < n; ++k) {
    const double c = core::distance(p[k - 1], p[k]);
    arcs.push_back(c * (1.0 + c * c * (bend[k - 1] + bend[k]) / 48.0));
  }
  return arcs;
}

// A fitted curve's point with the leader parameter it was found at.
struct FittedPoint {
  double t = 0.0;
  Point3 point;
};

// The points of a walk along a curve less every inner point at which the
// walk turns back (its chords before and after point more than a right
// angle apart): the pieces turn far less than that, so such a point lies
// where the curve's parameter folds back along it (an intersection curve
// whose leader, traced from coarse meshes, has corners behind one another
// near its end), and the quartics in the arc length through the fold swung
// (a loft's side crossing a block measured 4.5e-6 of its area off its own
// loop, and the body fell back to the meshes, 3.4e-6 of its volume low).
// Where a fold was left out, the points are thinned again to `closest`
// apart: the fold's corners turn sharply and drew many points, and those
// left on either side of it lay micrometres apart beside pieces 0.04 mm
// long, where the quartics swung again (a loft's side crossing a block's
// side missed the loop of its face by 1.7 % of its area).
std::vector<FittedPoint> without_folds(std::vector<FittedPoint> points, double closest) {
  bool any_fold = false, thinned = false;
  for (;;) {
    std::vector<FittedPoint> kept;
    kept.reserve(points.size());
    bool folded = false;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const bool inner = k > 0 && k + 1 < points.size();
      if (inner && core::dot(points[k].point - points[k - 1].point, points[k + 1].point - points[k].point) < 0.0) {
        folded = true;
        continue;
      }
      kept.push_back(points[k]);
    }
    if (kept.size() < 2) return points;
    any_fold = any_fold || folded;
    if (!folded) {
      if (!any_fold || thinned) return points;
      thinned = true;
      std::vector<FittedPoint> spaced{kept.front()};
      for (std::size_t k = 1; k + 1 < kept.size(); ++k)
        if (core::distance(kept[k].point, spaced.back().point) >= closest) spaced.push_back(kept[k]);
      if (spaced.size() > 1 && core::distance(kept.back().point, spaced.back().point) < closest)
        spaced.pop_back();
      spaced.push_back(kept.back());
      kept = std::move(spaced);
    }
    points = std::move(kept);
  }
}

// A node of a fitted crossing with a plane: where a ruling of the other
// surface lies in the plane, the two touch at one point of it, and there
// the crossing along the ruling meets a second branch, a few degrees off
// it. An edge that runs along the ruling to the node and leaves along the
// other branch turns sharply there, inside one curve; its leader, traced
// from meshes, cuts the corner, and the points found at its parameters lie
// on either branch near it (a twisted sweep's side crossing a block's face
// missed its loop by 1.2e-5 of its area). The node is found as the saddle
// of the surface's height over the plane, each branch is followed from it
// to the first point the leader gave on that side, and the runs break at
// the node. A curve whose points turn sharply at one place only is tried;
// where no saddle on the plane lies near it, or a branch followed from the
// node does not arrive at that point, the points stay as they were.
// A sharp turn is one of more than kNodeTurn radians between chords, at
// most kNodeSpread points from the first to the last; the node lies within
// kNodeReach of the shell's size of the points on either side of them and
// within kNodeOnPlane of it from the plane (the saddle search taking at most
// kNodeSteps steps); a branch followed from it arrives within kNodeArrival
// of the shell's size of the leader's point, followed by steps of
// 1/kNodeStepsPerClosest of the points' closest spacing: beside a block's
// edge that a helical sweep's side reaches at a station, the branches bend
// within a few spacings of the node, and steps of four spacings did not
// bring a branch to its leader point there (the union was refused, or
// measured by its meshes 5.6e-7 of its volume over).
constexpr double kNodeTurn = 0.5;
constexpr double kNodeStepsPerClosest = 4.0;
constexpr std::size_t kNodeSpread = 4;
constexpr double kNodeReach = 4.0 * kMassFittedLength;
constexpr std::size_t kNodeSteps = 32;
constexpr double kNodeOnPlane = 1e-10;
constexpr double kNodeArrival = 1e-8;
// A node within kNodeOnCrease of a crease's parameter lies on it; each
// side's form is read kCreaseSide off it (scaled as the parameter).
constexpr double kNodeOnCrease = 1e-9;
constexpr double kCreaseSide = 1e-7;

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::array<std::vector<double>, 2> surface_creases(const Surface& s);

std::optional<std::size_t> node_break(const geometry::IntersectionCurve& crossing,
                                      std::vector<FittedPoint>& points, double closest, double size) {
  const Surface& s0 = crossing.surface0.get();
  const Surface& s1 = crossing.surface1.get();
  const auto* plane0 = std::get_if<geometry::Plane>(&s0.kind);
  const auto* plane1 = std::get_if<geometry::Plane>(&s1.kind);
  if ((plane0 == nullptr) == (plane1 == nullptr) || points.size() < 3) return std::nullopt;
  const geometry::Plane& plane = plane0 ? *plane0 : *plane1;
  const Surface& other = plane0 ? s1 : s0;
  const Vector3 n = core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o));
  if (!finite(n)) return std::nullopt;
  std::vector<std::size_t> sharp;
  for (std::size_t k = 1; k + 1 < points.size(); ++k)
    if (corner_turn(points[k].point - points[k - 1].point, points[k + 1].point - points[k].point) > kNodeTurn)
      sharp.push_back(k);
  // The sharp turns: one point, or a few in a row, the points between the
  // first and the last on neither branch's side of the node (or on the
  // branches' continuations past it).
  if (sharp.empty() || sharp.back() - sharp.front() > kNodeSpread) return std::nullopt;
  const std::size_t last_in = sharp.size() == 1 ? sharp[0] - 1 : sharp.front();
  const std::size_t first_out = sharp.size() == 1 ? sharp[0] + 1 : sharp.back();
  // The saddle of h = n·(S − o): S_u·n = S_v·n = 0.
  std::optional<Point2> uv = geometry::find_parameter(other, points[last_in].point, std::nullopt, kSearchTrials);
  if (!uv) return std::nullopt;
  double a = 0.0, b = 0.0, c = 0.0;
  bool settled = false;
  for (std::size_t step = 0; step < kNodeSteps; ++step) {
    const core::SurfaceDerivatives<Vector3> d = other.derivatives(2, uv->x, uv->y);
    a = core::dot(n, d(2, 0));
    b = core::dot(n, d(1, 1));
    c = core::dot(n, d(0, 2));
    const double fu = core::dot(n, d(1, 0)), fv = core::dot(n, d(0, 1));
    const double det = a * c - b * b;
    if (!(det < 0.0)) return std::nullopt;  // no saddle
    const double du = -(c * fu - b * fv) / det, dv = -(a * fv - b * fu) / det;
    *uv = Point2{uv->x + du, uv->y + dv};
    if (std::abs(du) + std::abs(dv) <= kRoundingShare * (1.0 + std::abs(uv->x) + std::abs(uv->y))) {
      settled = true;
      break;
    }
  }
  if (!settled) return std::nullopt;
  const core::SurfaceDerivatives<Vector3> at = other.derivatives(2, uv->x, uv->y);
  const Point3 node = as_point(at(0, 0));
  if (!(std::abs(core::dot(n, node - plane.o)) <= kNodeOnPlane * size)) return std::nullopt;
  const Point3& in_end = points[last_in].point;
  const Point3& out_end = points[first_out].point;
  if (!(core::distance(node, in_end) <= kNodeReach * size && core::distance(node, out_end) <= kNodeReach * size))
    return std::nullopt;
  // The branches' tangents at the node: the null directions of the height's
  // second form. A node on a crease of the surface (a sweep's station, where
  // a ruling lies in the plane) has a form on either side, and the branch
  // that crosses the ruling there bends: on each side it leaves along that
  // side's null direction (a helical sweep's side crossing a block's face
  // bends from 16° to 62° off the ruling), and the rays of one side's form
  // alone put both ends of an edge turning onto it on one ray.
  // A ray: its unit tangent and the parameter step of a unit length along it.
  struct Ray {
    Vector3 along;
    Point2 rate;
  };
  std::vector<Ray> rays;
  const auto add_rays = [&](const core::SurfaceDerivatives<Vector3>& form) {
    const double fa = core::dot(n, form(2, 0)), fb = core::dot(n, form(1, 1)), fc = core::dot(n, form(0, 2));
    const double root = std::sqrt(fb * fb - fa * fc);
    if (!std::isfinite(root)) return true;  // no saddle on this side
    for (std::size_t i = 0; i < 2; ++i) {
      const double sign = i == 0 ? 1.0 : -1.0;
      const Point2 duv = std::abs(fa) >= std::abs(fc) ? Point2{-fb + sign * root, fa} : Point2{fc, -fb + sign * root};
      const Vector3 d = at(1, 0) * duv.x + at(0, 1) * duv.y;
      const double length = core::magnitude(d);
      if (!(length > 0.0)) return false;
      rays.push_back({d / length, Point2{duv.x / length, duv.y / length}});
      rays.push_back({d / -length, Point2{-duv.x / length, -duv.y / length}});
    }
    return true;
  };
  if (!add_rays(at)) return std::nullopt;
  const std::array<std::vector<double>, 2> creases = surface_creases(other);
  for (std::size_t d = 0; d < 2; ++d) {
    const double q = d == 0 ? uv->x : uv->y;
    for (const double crease : creases[d]) {
      const double scale = 1.0 + std::abs(crease);
      if (!(std::abs(q - crease) <= kNodeOnCrease * scale)) continue;
      for (const double side : {-1.0, 1.0}) {
        const double off = crease + side * kCreaseSide * scale;
        if (!add_rays(d == 0 ? other.derivatives(2, off, uv->y) : other.derivatives(2, uv->x, off)))
          return std::nullopt;
      }
    }
  }
  if (rays.empty()) return std::nullopt;
  // The ray from the node nearest the direction to `end`.
  const auto ray_to = [&](const Point3& end) {
    const Vector3 to = core::normalize(end - node);
    const Ray* best = &rays[0];
    for (const Ray& r : rays)
      if (core::dot(r.along, to) > core::dot(best->along, to)) best = &r;
    return *best;
  };
  const Ray ray_in = ray_to(in_end), ray_out = ray_to(out_end);
  if (!(core::dot(ray_in.along, ray_out.along) < 1.0 - kRoundingShare)) return std::nullopt;
  // Each branch followed from the node by even steps to its end point: each
  // point in the plane across the last step, a step on.
  const auto follow = [&](const Ray& ray, const Point3& end) -> std::optional<std::vector<Point3>> {
    const double reach = core::distance(node, end);
    const std::size_t steps =
        std::max<std::size_t>(kFit + 1, static_cast<std::size_t>(std::ceil(kNodeStepsPerClosest * reach / closest)));
    const double h = reach / static_cast<double>(steps);
    std::vector<Point3> out;
    Point3 last = node;
    Vector3 along = ray.along;
    // The other surface's parameters a step on, along the ray at first and
    // then from the last two points: from the node's own, the search may
    // settle on either branch.
    Point2 previous = *uv, hint = Point2{uv->x + ray.rate.x * h, uv->y + ray.rate.y * h};
    for (std::size_t i = 1; i <= steps; ++i) {
      const Point3 target = i == steps ? end : last + along * h;
      const std::optional<Point2> h0 = plane0 ? std::nullopt : std::optional<Point2>(hint);
      const std::optional<Point2> h1 = plane0 ? std::optional<Point2>(hint) : std::nullopt;
      std::optional<geometry::IntersectionPoint> found =
          geometry::intersection_point_in_plane(s0, h0, s1, h1, target, along, geometry::kIntersectionTrials);
      if (!found) return std::nullopt;
      if (auto refined = geometry::refined_intersection_point(s0, s1, *found, along,
                                                               geometry::kIntersectionRefineSteps))
        found = refined;
      if (i == steps) {
        if (!(core::distance(found->point, end) <= kNodeArrival * size)) return std::nullopt;
        break;
      }
      const Point2 now = plane0 ? found->parameter1 : found->parameter0;
      hint = Point2{2.0 * now.x - previous.x, 2.0 * now.y - previous.y};
      previous = now;
      along = core::normalize(found->point - last);
      if (!finite(along)) return std::nullopt;
      last = found->point;
      out.push_back(last);
    }
    return out;
  };
  const std::optional<std::vector<Point3>> in = follow(ray_in, in_end), out = follow(ray_out, out_end);
  if (!in || !out) return std::nullopt;
  const double unknown = std::numeric_limits<double>::quiet_NaN();
  std::vector<FittedPoint> joined(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(last_in) + 1);
  for (auto it = in->rbegin(); it != in->rend(); ++it) joined.push_back({unknown, *it});
  const std::size_t at_node = joined.size();
  joined.push_back({unknown, node});
  for (const Point3& p : *out) joined.push_back({unknown, p});
  joined.insert(joined.end(), points.begin() + static_cast<std::ptrdiff_t>(first_out), points.end());
  points = std::move(joined);
  return at_node;
}

// The parameters of a spline surface at which it is only continuous (a knot
// repeated to its degree, where the Bézier pieces a sweep is made of meet),
// per direction; none for other kinds, or where a direction has more than
// kMostCreases of them (a surface of degree 1 everywhere, where every knot is
// one and the measure keeps its plain runs).
constexpr std::size_t kMostCreases = 64;

std::vector<double> crease_knots(const geometry::KnotVec& knots, std::size_t degree) {
  std::vector<double> out;
  if (knots.len() < 2) return out;
  const double lo = knots[0], hi = knots[knots.len() - 1];
  for (std::size_t i = 0; i < knots.len();) {
    std::size_t j = i;
    while (j < knots.len() && knots[j] == knots[i]) ++j;
    if (knots[i] > lo && knots[i] < hi && j - i >= degree) out.push_back(knots[i]);
    i = j;
  }
  if (out.size() > kMostCreases) out.clear();
  return out;
}

std::array<std::vector<double>, 2> surface_creases(const Surface& s) {
  if (const auto* n = std::get_if<geometry::NurbsSurface>(&s.kind))
    return {crease_knots(n->u_knot_vec(), n->u_degree()), crease_knots(n->v_knot_vec(), n->v_degree())};
  if (const auto* b = std::get_if<geometry::BsplineSurface<Point3>>(&s.kind))
    return {crease_knots(b->u_knot_vec(), b->u_degree()), crease_knots(b->v_knot_vec(), b->v_degree())};
  return {};
}

// The breaks of a fitted crossing: where it crosses a crease of either of
// its surfaces. A sweep's side is made of Bézier pieces, one each quarter
// turn, that meet with their tangent planes but not their parameter rates:
// across a crease the foot parameters along the crossing, and the
// primitives the flux is fitted through, have a kink, which a quartic run
// over it follows to only the square of its pieces (the crossings of a
// twisted sweep's sides with a block's missed their faces' loops by 1e-6 to
// 9e-5 of their areas, and the bodies fell back to their meshes). A point is
// put where the curve meets each crease (bisected along the leader), in
// place of a point within `closest` of it, and the runs break there; a
// stretch between breaks is given points enough for one run.
// The regula falsi takes at most kCreaseSteps steps and settles within
// kRoundingShare of the crease's parameter; where the leader's parameter
// runs out first, a point within kCreaseMiss of it is still taken.
constexpr std::size_t kCreaseSteps = 64;
constexpr double kCreaseMiss = 1e3 * kRoundingShare;

std::vector<std::size_t> crossing_breaks(const geometry::IntersectionCurve& crossing,
                                         std::vector<FittedPoint>& points, double closest,
                                         std::vector<std::size_t> breaks) {
  const auto point = [&](double t) { return geometry::intersection_curve_refined_point(crossing, t); };
  for (const geometry::IdentifiedSurface* held : {&crossing.surface0, &crossing.surface1}) {
    const Surface& s = held->get();
    const std::array<std::vector<double>, 2> creases = surface_creases(s);
    if (creases[0].empty() && creases[1].empty()) continue;
    // Each point's foot on this surface, the last one the hint.
    std::vector<std::optional<Point2>> feet;
    feet.reserve(points.size());
    std::optional<Point2> hint;
    const auto foot = [&](const Point3& p, std::optional<Point2> from) {
      std::optional<Point2> uv = geometry::find_parameter(s, p, from, kSearchTrials);
      if (!uv) uv = geometry::nearest_parameter(s, p, from, kSearchTrials);
      return uv;
    };
    for (const FittedPoint& f : points) {
      const std::optional<Point2> uv = foot(f.point, hint);
      feet.push_back(uv);
      if (uv) hint = uv;
    }
    std::vector<FittedPoint> met;  // the crease points found, in order
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
      // Points followed from a node have no leader parameter to bisect.
      if (!feet[k] || !feet[k + 1] || !std::isfinite(points[k].t) || !std::isfinite(points[k + 1].t)) continue;
      for (std::size_t d = 0; d < 2; ++d) {
        const double qa = d == 0 ? feet[k]->x : feet[k]->y, qb = d == 0 ? feet[k + 1]->x : feet[k + 1]->y;
        for (const double crease : creases[d]) {
          const double scale = 1.0 + std::abs(crease), slack = kRoundingShare * scale;
          if (!((qa - crease) * (qb - crease) < 0.0) || std::abs(qa - crease) <= slack ||
              std::abs(qb - crease) <= slack)
            continue;
          // Regula falsi (Illinois) along the leader between the two points.
          double ta = points[k].t, tb = points[k + 1].t, fa = qa - crease, fb = qb - crease;
          std::optional<Point2> ha = feet[k];
          FittedPoint found{ta, points[k].point};
          bool settled = false;
          int side = 0;
          for (std::size_t step = 0; step < kCreaseSteps && !settled; ++step) {
            const double t = fb != fa ? tb - fb * (tb - ta) / (fb - fa) : 0.5 * (ta + tb);
            const Point3 p = point(t);
            const std::optional<Point2> uv = foot(p, ha);
            if (!uv) break;
            const double f = (d == 0 ? uv->x : uv->y) - crease;
            found = {t, p};
            if (std::abs(f) <= slack || !(tb - ta > kRoundingShare * (1.0 + std::abs(t)))) {
              settled = std::abs(f) <= kCreaseMiss * scale;
              break;
            }
            if ((f < 0.0) == (fa < 0.0)) {
              ta = t;
              fa = f;
              ha = uv;
              if (side == -1) fb *= 0.5;
              side = -1;
            } else {
              tb = t;
              fb = f;
              if (side == 1) fa *= 0.5;
              side = 1;
            }
          }
          if (settled && found.t > points[k].t && found.t < points[k + 1].t) met.push_back(found);
        }
      }
    }
    if (met.empty()) continue;
    // Merged into the points in leader order, each in place of the inner
    // points within `closest` of it; one within `closest` of an end or of
    // the break before it needs no break of its own.
    std::sort(met.begin(), met.end(), [](const FittedPoint& x, const FittedPoint& y) { return x.t < y.t; });
    struct Entry {
      FittedPoint at;
      bool breaks = false;
    };
    std::vector<Entry> merged;
    merged.reserve(points.size() + met.size());
    std::size_t m = 0, next_break = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
      for (; m < met.size() && std::isfinite(points[k].t) && met[m].t < points[k].t; ++m) {
        const FittedPoint& c = met[m];
        if (core::distance(c.point, points.front().point) < closest ||
            core::distance(c.point, points.back().point) < closest)
          continue;
        const auto last_break = std::find_if(merged.rbegin(), merged.rend(), [](const Entry& e) { return e.breaks; });
        if (last_break != merged.rend() && core::distance(last_break->at.point, c.point) < closest) continue;
        merged.push_back({c, true});
      }
      const bool was = next_break < breaks.size() && breaks[next_break] == k;
      if (was) ++next_break;
      merged.push_back({points[k], was});
    }
    std::vector<FittedPoint> kept;
    std::vector<std::size_t> kept_breaks;
    kept.reserve(merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
      const Entry& e = merged[i];
      const bool inner = i > 0 && i + 1 < merged.size();
      const auto crowds = [&](std::size_t j) {
        return merged[j].breaks && core::distance(merged[j].at.point, e.at.point) < closest;
      };
      if (inner && !e.breaks && (crowds(i - 1) || crowds(i + 1))) continue;
      if (e.breaks) kept_breaks.push_back(kept.size());
      kept.push_back(e.at);
    }
    points = std::move(kept);
    breaks = std::move(kept_breaks);
  }
  if (breaks.empty()) return breaks;
  // Each stretch between breaks (and the ends) takes at least one run: its
  // widest steps in the leader parameter are halved.
  std::vector<std::size_t> ends{0};
  ends.insert(ends.end(), breaks.begin(), breaks.end());
  ends.push_back(points.size() - 1);
  std::vector<FittedPoint> filled;
  std::vector<std::size_t> filled_breaks;
  for (std::size_t r = 0; r + 1 < ends.size(); ++r) {
    std::vector<FittedPoint> stretch(points.begin() + static_cast<std::ptrdiff_t>(ends[r]),
                                     points.begin() + static_cast<std::ptrdiff_t>(ends[r + 1]) + 1);
    while (stretch.size() < kFit + 1) {
      std::size_t widest = 0;
      for (std::size_t k = 1; k + 1 < stretch.size(); ++k)
        if (stretch[k + 1].t - stretch[k].t > stretch[widest + 1].t - stretch[widest].t) widest = k;
      const double t = 0.5 * (stretch[widest].t + stretch[widest + 1].t);
      if (!std::isfinite(t)) return {};  // no leader parameter to halve: no breaks
      stretch.insert(stretch.begin() + static_cast<std::ptrdiff_t>(widest) + 1, FittedPoint{t, point(t)});
    }
    if (r > 0) {
      filled_breaks.push_back(filled.size() - 1);
      stretch.erase(stretch.begin());
    }
    filled.insert(filled.end(), stretch.begin(), stretch.end());
  }
  points = std::move(filled);
  return filled_breaks;
}

struct RespacedPoints {
  std::vector<Point3> points;
  std::vector<std::size_t> breaks;
};

// A mass's fitted points: the curve cut so that each piece takes an even
// share of its turning (the leader's turning at each corner counted half on
// either side) and of its length, with pieces that turn at most
// kMassFittedTurning and run at most kMassFittedLength of the shell's size;
// each point is found at its leader parameter. The leader's thinned corners
// space the points as the meshes the leader was traced from did: a leader
// from coarse meshes put close corners beside far ones, and the quartics
// through them swung between the points (a loft's side crossing a block
// measured 3 % off its area, its body refused). Where the curve crosses a
// crease of its surfaces, its runs break there (crossing_breaks).
RespacedPoints respaced_points(const geometry::IntersectionCurve& crossing,
                               const geometry::BsplineCurve<Point3>& leader, double a, double b,
                               double size) {
  const geometry::KnotVec& knots = leader.knot_vec();
  std::vector<double> ts{a};
  for (std::size_t i = 1; i + 1 < leader.control_points().size(); ++i)
    if (knots[i + 1] > a && knots[i + 1] < b) ts.push_back(knots[i + 1]);
  ts.push_back(b);
  const std::size_t n = ts.size();
  std::vector<Point3> corners;
  corners.reserve(n);
  for (const double t : ts) corners.push_back(leader.evaluate(t));
  std::vector<double> turn(n, 0.0);
  for (std::size_t k = 1; k + 1 < n; ++k)
    turn[k] = corner_turn(corners[k] - corners[k - 1], corners[k + 1] - corners[k]);
  // The pieces each leader segment asks for, summed along the leader, and
  // the leader's length.
  // Where the turning asks for more than the most pieces (a leader traced
  // from meshes near a place where its surfaces nearly touch zigzags, and
  // its corners' turning is mostly that), it gets what the length leaves:
  // spread evenly over the whole share, the points on the rest of such a
  // crossing lay up to 1.6 times the length limit apart.
  double lengths = 0.0, turning = 0.0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    lengths += core::distance(corners[k], corners[k + 1]) / (kMassFittedLength * size);
    turning += 0.5 * (turn[k] + turn[k + 1]) / kMassFittedTurning;
  }
  const double most = static_cast<double>(kMassFittedMostPieces);
  const double turn_scale =
      lengths + turning > most && turning > 0.0 ? std::max(0.0, (most - lengths) / turning) : 1.0;
  std::vector<double> share{0.0};
  share.reserve(n);
  double reach = 0.0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double step = core::distance(corners[k], corners[k + 1]);
    reach += step;
    share.push_back(share.back() + step / (kMassFittedLength * size) +
                    turn_scale * 0.5 * (turn[k] + turn[k + 1]) / kMassFittedTurning);
  }
  const double wanted = std::ceil(share.back());
  const std::size_t pieces =
      wanted >= static_cast<double>(kMassFittedMostPieces)
          ? kMassFittedMostPieces
          : std::max(kMassFittedLeastPieces, static_cast<std::size_t>(wanted));
  // No two points closer than a kMassFittedDensest-th of the length limit
  // (or of a short curve's least piece): a leader from coarse meshes turns
  // sharply at corners a rounding apart, where the curve does not, and
  // points put a micrometre apart there followed the crossing search's
  // rounding (their fits missed a plane's own loop by 1.2e-6 of its area).
  // A leader that bends evenly (no corner sharper than kNodeTurn) and fast
  // keeps them as close as a kMassFittedDensest-th of the length along
  // which it turns kDenseTurning: a crossing 0.8 mm long that turns 2.1 rad,
  // bounding a loft side's piece beyond a block's face, kept about one in
  // three of the points its turning asked for, and its face missed its own loop by
  // 2e-6 of its area (the body fell back to its meshes, 1.2e-8 of its
  // volume low); kept so, the body measures as its cones give it.
  double bent = 0.0, sharpest = 0.0;
  for (std::size_t k = 1; k + 1 < n; ++k) {
    bent += turn[k];
    sharpest = std::max(sharpest, turn[k]);
  }
  double spread = std::min(kMassFittedLength * size, reach / static_cast<double>(kFit));
  if (sharpest <= kNodeTurn && bent > 0.0) spread = std::min(spread, kDenseTurning * reach / bent);
  const double closest = spread / kMassFittedDensest;
  // The points carried onto both surfaces: the search takes a leader point
  // within 1e-6 of both as it stands, and between the leader's corners the
  // fits through such points left 1e-9 of a ring cut beside its axis.
  const auto point = [&](double t) { return geometry::intersection_curve_refined_point(crossing, t); };
  std::vector<FittedPoint> out;
  out.reserve(pieces + 1);
  out.push_back({a, point(a)});
  std::size_t k = 0;
  for (std::size_t j = 1; j < pieces; ++j) {
    const double at = share.back() * static_cast<double>(j) / static_cast<double>(pieces);
    while (k + 2 < share.size() && share[k + 1] < at) ++k;
    const double f = share[k + 1] > share[k] ? (at - share[k]) / (share[k + 1] - share[k]) : 0.0;
    const double t = ts[k] + (ts[k + 1] - ts[k]) * std::clamp(f, 0.0, 1.0);
    const Point3 p = point(t);
    if (core::distance(p, out.back().point) >= closest) out.push_back({t, p});
  }
  const FittedPoint last{b, point(b)};
  if (out.size() > 1 && core::distance(last.point, out.back().point) < closest) out.pop_back();
  out.push_back(last);
  out = without_folds(std::move(out), closest);
  RespacedPoints respaced;
  std::vector<std::size_t> breaks;
  if (const std::optional<std::size_t> node = node_break(crossing, out, closest, size)) breaks.push_back(*node);
  respaced.breaks = crossing_breaks(crossing, out, closest, std::move(breaks));
  respaced.points.reserve(out.size());
  for (const FittedPoint& f : out) respaced.points.push_back(f.point);
  return respaced;
}

CurveNodes gauss_nodes(const Curve& c, const std::vector<double>& ends, std::size_t n);

CurveNodes curve_nodes(const Curve& c, double size, bool fine) {
  CurveNodes out;
  if (const auto* ic = std::get_if<geometry::IntersectionCurve>(&c.kind)) {
    const auto [a, b] = c.parameter_range();
    if (const geometry::BsplineCurve<Point3>* leader = polyline_leader(*ic, a, b)) {
      out.fitted = true;
      if (fine) {
        RespacedPoints respaced = respaced_points(*ic, *leader, a, b, size);
        out.points = std::move(respaced.points);
        out.breaks = std::move(respaced.breaks);
      } else {
        const std::vector<double> ts = fitted_parameters(*leader, a, b, size);
        out.points.reserve(ts.size());
        for (const double t : ts) out.points.push_back(c.evaluate(t));
      }
      out.arcs = arc_lengths(out.points);
      return out;
    }
  }
  std::vector<double> ends;
  std::size_t n = 4;
  curve_pieces(c, ends, n, fine);
  return gauss_nodes(c, ends, n);
}

CurveNodes gauss_nodes(const Curve& c, const std::vector<double>& ends, std::size_t n) {
  CurveNodes out;
  const GaussRule& rule = gauss(n);
  out.straight = std::holds_alternative<geometry::Line<Point3>>(c.kind);
  const auto* rational = std::get_if<geometry::NurbsCurve<core::Vector4>>(&c.kind);
  // Every edge of every face asks for its nodes: each list is allocated once
  // at its full size instead of growing node by node.
  const std::size_t nodes = ends.size() > 1 ? (ends.size() - 1) * rule.nodes.size() : 0;
  out.weights.reserve(nodes);
  out.points.reserve(nodes);
  out.derivatives.reserve(nodes);
  out.parameters.reserve(nodes);
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    const double half = 0.5 * (ends[k + 1] - ends[k]), mid = 0.5 * (ends[k + 1] + ends[k]);
    for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
      const double t = mid + half * rule.nodes[i];
      out.weights.push_back(half * rule.weights[i]);
      if (rational) {
        // One pass for both where the curve's derivative would evaluate
        // the point again.
        const auto [point, derivative] = rational->evaluate_with_derivative(t);
        out.points.push_back(point);
        out.derivatives.push_back(derivative);
      } else {
        out.points.push_back(c.evaluate(t));
        out.derivatives.push_back(c.derivative(t));
      }
      out.parameters.push_back(t);
    }
  }
  return out;
}

// A point this share of the foot tolerance from the far pole lies on it
// (add_pole_gaps, pole_graded_nodes): a ball's own pole vertex lies there to
// rounding, and so does a crossing the boolean carried onto it. A vertex
// farther off is passed by its loop, its edges graded as they go by: a ball
// whose pole lay 5e-5 beyond a block's side had its cap split at vertices
// 1.6e-4 from the pole, within the foot tolerance of the 10 mm block, and
// taking them as the pole ran two faces along the pole's line that never
// met it (a third of the ball's area on one).
constexpr double kPoleReach = 1e-3;

double pole_reach(const FaceFrame& f) { return kPoleReach * f.foot; }

// An edge passing near a surface's far pole without reaching it, cut finer
// there. The primitive at the far pole is the integral along the whole
// parameter line, which varies with the other parameter, and that parameter
// turns by nearly half a turn wherever the edge passes the pole: within a
// distance d its rate peaks as 1/d over a stretch of about d, which a rule
// spread along the whole piece misses (a ball 0.375 through each side of a
// block, its poles 0.006 beyond two of them, left a side's circle that passes
// 0.016 from a pole 1e-3 of its face's area off the face's loop). Each piece
// is halved until it is no longer than its distance from the pole, where its
// rule takes the peak like any smooth integrand. None where no piece needs
// it, or the edge comes within `near` of the pole, the pole's reach (an
// edge that runs to the pole, whose primitive there the pole's gaps take),
// or its pieces would be halved more than kPoleHalvings times. A fitted
// edge keeps its points.
constexpr std::size_t kPoleHalvings = 48;

std::optional<CurveNodes> pole_graded_nodes(const Curve& c, const Point3& pole, double near) {
  std::vector<double> ends;
  std::size_t n = 4;
  curve_pieces(c, ends, n, true);
  std::vector<double> graded{ends.front()};
  bool split = false, refused = false;
  // Halves [a, b] (its points pa, pb) into pieces no longer than their
  // distance from the pole, appending their ends.
  const auto grade = [&](auto&& self, double a, double b, const Point3& pa, const Point3& pb,
                         std::size_t depth) -> void {
    if (refused) return;
    const double mid = 0.5 * (a + b);
    const Point3 pm = c.evaluate(mid);
    const double length = core::distance(pa, pm) + core::distance(pm, pb);
    const double from = std::min({core::distance(pa, pole), core::distance(pm, pole), core::distance(pb, pole)});
    if (!(from > near)) {
      refused = true;
      return;
    }
    if (length <= from) {
      graded.push_back(b);
      return;
    }
    if (depth >= kPoleHalvings) {
      refused = true;
      return;
    }
    split = true;
    self(self, a, mid, pa, pm, depth + 1);
    self(self, mid, b, pm, pb, depth + 1);
  };
  for (std::size_t k = 0; k + 1 < ends.size(); ++k)
    grade(grade, ends[k], ends[k + 1], c.evaluate(ends[k]), c.evaluate(ends[k + 1]), 0);
  if (refused || !split) return std::nullopt;
  return gauss_nodes(c, graded, n);
}

// Calls node(k, basis, slope, weight) at each Gauss node x of each run of
// four pieces, a shorter last run over the last five points: the quartics
// through points k … k + 4 at arc-length positions λ have the Lagrange
// weights `basis` and their derivatives `slope` at x, and `weight` is the
// node's Gauss weight with the run's half length.
template <class Node>
void for_each_fitted_stretch(std::span<const double> lambda, std::size_t offset, Node&& node) {
  const GaussRule& rule = gauss(kFit);
  const auto run = [&](std::size_t k, double from, double to) {
    const double* l = &lambda[k];
    const double half = 0.5 * (to - from), mid = 0.5 * (to + from);
    for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
      const double x = mid + half * rule.nodes[i];
      std::array<double, kFit + 1> basis, slope;
      for (std::size_t j = 0; j <= kFit; ++j) {
        double b = 1.0, sl = 0.0;
        for (std::size_t m = 0; m <= kFit; ++m) {
          if (m == j) continue;
          const double f = 1.0 / (l[j] - l[m]);
          sl = sl * (x - l[m]) * f + b * f;
          b *= (x - l[m]) * f;
        }
        basis[j] = b;
        slope[j] = sl;
      }
      node(offset + k, basis, slope, half * rule.weights[i]);
    }
  };
  const std::size_t n = lambda.size();
  std::size_t k = 0;
  for (; k + kFit < n; k += kFit) run(k, lambda[k], lambda[k + kFit]);
  if (k + 1 < n) run(n - 1 - kFit, lambda[k], lambda[n - 1]);
}

// for_each_fitted_stretch over each stretch between the breaks, which
// leave every stretch more than kFit pieces (crossing_breaks).
template <class Node>
void for_each_fitted_node(std::span<const double> lambda, std::span<const std::size_t> breaks, Node&& node) {
  std::size_t from = 0;
  for (const std::size_t b : breaks) {
    for_each_fitted_stretch(lambda.subspan(from, b - from + 1), from, node);
    from = b;
  }
  for_each_fitted_stretch(lambda.subspan(from), from, node);
}

// ∫ I dw over points at arc-length positions λ: each run of four pieces by
// the quartics through its five points (I·w′ is then of degree 7, which
// four Gauss nodes integrate exactly), a shorter last run by the last five
// points over that run alone.
Terms fitted_integral(std::span<const double> lambda, std::span<const std::size_t> breaks,
                      std::span<const Terms> values, std::span<const double> w) {
  Terms sum;
  for_each_fitted_node(lambda, breaks, [&](std::size_t k, const auto& basis, const auto& slope, double weight) {
    Terms at;
    double rate = 0.0;
    for (std::size_t j = 0; j <= kFit; ++j) {
      at.add(values[k + j], basis[j]);
      rate += slope[j] * w[k + j];
    }
    sum.add(at, weight * rate);
  });
  return sum;
}

// ½∫ (C − c) × dC and ∫ dC over points at arc-length positions λ, the
// curve taken as fitted_integral takes it.
std::pair<Vector3, Vector3> fitted_loop(std::span<const double> lambda, std::span<const std::size_t> breaks,
                                        std::span<const Point3> points, const Point3& c) {
  Vector3 loop, chord;
  for_each_fitted_node(lambda, breaks, [&](std::size_t k, const auto& basis, const auto& slope, double weight) {
    Vector3 at, rate;
    for (std::size_t j = 0; j <= kFit; ++j) {
      at += (points[k + j] - c) * basis[j];
      rate += (points[k + j] - c) * slope[j];
    }
    loop += core::cross(at, rate) * (0.5 * weight);
    chord += rate * weight;
  });
  return {loop, chord};
}

// (du/dt, dv/dt) where the surface follows a curve with derivative d: the
// least-squares solution of S_u·du + S_v·dv = d, with c11, c12 and c22
// taken off its normal matrix (off_surface_rates); none where the matrix
// is singular (S_u ∥ S_v).
std::optional<Point2> rates(const Jet& j, const Vector3& d, double c11 = 0.0, double c12 = 0.0,
                            double c22 = 0.0) {
  const double a11 = core::dot(j.su, j.su) - c11, a12 = core::dot(j.su, j.sv) - c12,
               a22 = core::dot(j.sv, j.sv) - c22;
  const double det = a11 * a22 - a12 * a12;
  if (!(det > 0.0)) return std::nullopt;
  const double b1 = core::dot(j.su, d), b2 = core::dot(j.sv, d);
  return Point2{(a22 * b1 - a12 * b2) / det, (a11 * b2 - a12 * b1) / det};
}

// The rates of the foot point where the curve stands off the surface by
// `off` (edge point less foot point): the foot conditions (C − S)·S_u = 0
// and (C − S)·S_v = 0 followed along the curve, whose system has the
// offset times the second partials beside the first ones. Off a curved
// surface by d the plain rates are 1 + d·κ off, and a patch of 129 × 129
// points whose edges miss it by 1.8e-5 then leaked 1e-4 of its flux.
std::optional<Point2> off_surface_rates(const Surface& s, const Point2& uv, const Jet& j,
                                        const Vector3& off, const Vector3& d) {
  const core::SurfaceDerivatives<Vector3> dd = s.derivatives(2, uv.x, uv.y);
  return rates(j, d, core::dot(off, dd(2, 0)), core::dot(off, dd(1, 1)), core::dot(off, dd(0, 2)));
}

// The terms of the wall from the foot point curve on the surface up to the
// edge, where the edge stands off the surface by `off`: an element of the
// curve's step `along` has the vector area off × along (the wall's boundary
// is the edge less the foot curve, so that the face's patch and its wall
// are bounded by the edge itself), taken at the wall's middle. The two
// faces of an edge each add their own, and the shell closes across the gap
// between them to the square of its width.
Terms wall_terms(const Point3& edge_point, const Vector3& along, const Vector3& off,
                 const Point3& c) {
  return fluxes(core::cross(off, along), (edge_point - off * 0.5) - c);
}

// The faces of a shell are measured side by side and share the nodes of
// their edges' curves: an edge's nodes depend on its curve and the size
// only, so whichever face takes them first, both faces read the same ones.
struct ShellMeasure {
  double size = 1.0;
  // A mass: the finer rules (inner_nodes, curve_pieces), nearest feet and
  // the loop check.
  bool fine = false;
  // Raised by the first face the measure does not take: the shell has no
  // answer then, and the other faces stop where they are (a fitted patch
  // whose edges miss it left its neighbours measuring for half a second
  // before the body was meshed anyway).
  std::atomic<bool> refused{false};
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, CurveNodes> curves;
  // A mass's edges measured along the crossing of their two faces'
  // surfaces instead of their own curves (crossing_nodes; their nodes are
  // in `curves` from the start), and the edges the measure did not take.
  std::unordered_set<std::uintptr_t> crossings;
  std::vector<std::uintptr_t> missed;
  // A mass's spline faces are held to their own loops (summed_pass).
  bool spline_loops = true;
  // A mass bridges the gaps between its edges' curves and their vertices
  // (vertex_gaps).
  bool bridges = true;
};

const CurveNodes& curve_nodes_of(ShellMeasure& m, const topology::Edge& edge) {
  const std::uintptr_t id = edge.id().value();
  {
    const std::lock_guard lock(m.mutex);
    if (const auto it = m.curves.find(id); it != m.curves.end()) return it->second;
  }
  CurveNodes made = edge.curve_handle().read([&](const Curve& c) { return curve_nodes(c, m.size, m.fine); });
  const std::lock_guard lock(m.mutex);
  // A face that took them meanwhile keeps its (equal) nodes.
  return m.curves.emplace(id, std::move(made)).first->second;
}

// A foot on a surface closed both ways found on a spline's extension past
// its range in the integrated direction (a circle's end piece carries on
// round the circle there, in its own parameter): searched again from the
// parameter brought a turn into the range; none if that finds none in it.
constexpr double kTurnSlack = 1e-9;
constexpr std::size_t kTurnStarts = 4;

std::optional<Point2> foot_in_turn(const Surface& s, const FaceFrame& f, const Point3& p, Point2 uv) {
  const auto inside = [&](const Point2& q) {
    const double t = f.along_v ? q.y : q.x, slack = kTurnSlack * f.turn;
    return t >= f.t_lo - slack && t <= f.t_hi + slack;
  };
  if (inside(uv)) return uv;
  // From each quarter of the turn in order, the other parameter brought
  // into its range where it closes (a foot far out on the extension keeps
  // no usable parameter).
  double& other = f.along_v ? uv.x : uv.y;
  if (f.period > 0.0) other -= std::floor((other - f.closed_lo) / f.period) * f.period;
  if (!std::isfinite(other)) return std::nullopt;
  for (std::size_t k = 0; k < kTurnStarts; ++k) {
    Point2 start = uv;
    (f.along_v ? start.y : start.x) =
        f.t_lo + f.turn * (static_cast<double>(k) + 0.5) / static_cast<double>(kTurnStarts);
    const std::optional<Point2> again = geometry::find_parameter(s, p, start, kSearchTrials);
    if (again && inside(*again)) return again;
  }
  return std::nullopt;
}

// The most Gauss–Newton steps a foot beside a far pole is polished by
// (edge_terms). Each step takes an angle off by e to about e³/6, and
// beside a pole the searches leave the angle off by up to a radian or two:
// an arc passing a ball's pole 2.7e-6 off, polished four times, measured
// its body 1.2e-6 of its volume off.
constexpr std::size_t kPolePolishSteps = 12;

// One walked edge's part of a face's loop integral, about c; none where a
// foot point misses or the surface's partials are parallel. For a mass
// (`fine`) an edge that misses its face by more than the exact search
// allows (a file whose faces meet within its own tolerance only) is taken
// by its nearest foot points, each edge point's offset from its foot adding
// its wall and bending its rates.
std::optional<Terms> edge_terms(const Surface& s, const FaceFrame& frame, const CurveNodes& nodes,
                                double direction, const Point3& c, double size,
                                const std::atomic<bool>& refused, bool fine) {
  const bool plane = std::holds_alternative<geometry::Plane>(s.kind);
  const double near = frame.foot;
  // The foot point and the surface's jet there.
  Jet at;
  bool nearest_used = false;
  const auto foot = [&](const Point3& p, std::optional<Point2> hint) -> std::optional<Point2> {
    std::optional<Point2> uv = geometry::find_parameter(s, p, hint, kSearchTrials);
    if (!uv && fine) {
      uv = geometry::nearest_parameter(s, p, hint, kSearchTrials);
      nearest_used = nearest_used || uv.has_value();
    }
    if (uv && frame.turn > 0.0) uv = foot_in_turn(s, frame, p, *uv);
    if (uv && (frame.polish || frame.polish_turned)) {
      const Jet found = jet(s, uv->x, uv->y);
      if (const std::optional<Point2> step = rates(found, p - found.point))
        uv = Point2{uv->x + step->x, uv->y + step->y};
    }
    // Beside a far pole the other parameter of a foot is settled by the
    // point's tiny distance from the pole's line alone: the searches, done
    // once a step is below 1e-6 of the parameter, left a foot 8e-5 from a
    // ball's pole 4.7e-4 off in its angle, which the rate along the edge
    // divides by that distance and the primitive there (the whole parameter
    // line's) multiplies: a meridian running to the pole, along which the
    // angle stays put, added 2e-3 of its ball's area to its face (and made
    // the small face there face inward). Polished until the step is rounding.
    if (uv && frame.far_pole)
      for (std::size_t k = 0; k < kPolePolishSteps; ++k) {
        const Jet found = jet(s, uv->x, uv->y);
        const std::optional<Point2> step = rates(found, p - found.point);
        if (!step || !std::isfinite(step->x) || !std::isfinite(step->y)) break;
        uv = Point2{uv->x + step->x, uv->y + step->y};
        if (std::abs(step->x) + std::abs(step->y) <= kRoundingShare * (1.0 + std::abs(uv->x) + std::abs(uv->y)))
          break;
      }
    // A foot polished past the far pole lies on the surface's extension
    // beyond it, its angle half a turn off: an arc passing a ball's pole
    // 2.7e-6 off had its last feet 5e-7 beyond it, which left its face's
    // area right (the primitive there is the same all round) and its flux
    // 86 mm² off. Reflected back across the pole, the angle turned by half
    // a turn.
    if (uv && frame.far_pole && frame.period > 0.0) {
      double& t = frame.along_v ? uv->y : uv->x;
      double& q = frame.along_v ? uv->x : uv->y;
      const double pole = *frame.far_pole;
      if (frame.far_pole_max ? t > pole : t < pole) {
        t = 2.0 * pole - t;
        q += 0.5 * frame.period;
      }
    }
    if (uv && frame.period > 0.0) {
      // The foot brought into the surface's own range where it closes:
      // beyond it a spline only extends its end piece.
      double& c = frame.along_v ? uv->x : uv->y;
      c -= std::floor((c - frame.closed_lo) / frame.period) * frame.period;
    }
    if (!uv) return std::nullopt;
    at = jet(s, uv->x, uv->y);
    if (!(core::distance(at.point, p) <= near)) return std::nullopt;
    return uv;
  };
  const auto value_at = [&](const Point2& uv) {
    return frame.along_v ? primitive(s, frame, uv.y, uv.x, c, at)
                         : primitive(s, frame, uv.x, uv.y, c, at);
  };
  Terms sum;
  std::vector<double> lambda, w;
  std::vector<Terms> values;
  std::vector<Vector3> offsets;  // a fitted curve's edge points less their feet
  // Offsets below this are rounding: neither walls nor bent rates.
  const double standing = kFineRelative * size;
  std::optional<Point2> hint;
  // The loop check's share of Gauss node j (a mass only).
  const auto add_loop = [&](Terms& t, std::size_t j) {
    const double w = direction * nodes.weights[j];
    t.loop += core::cross(nodes.points[j] - c, nodes.derivatives[j]) * (0.5 * w);
    t.chord += nodes.derivatives[j] * w;
  };
  // An edge shrunk to a pole (a file's edge round a cone's apex) bounds
  // nothing; its feet are anywhere along the pole's parameter line, where
  // the partials are parallel.
  // Beside the far pole only what lies on it: there the primitive is the
  // whole parameter line's, and a bridge 5e-5 long passing a ball's pole
  // 2e-5 off turns by a quarter turn about it.
  for (const Point3& pole : frame.pole_points) {
    const double shrunk = frame.far_pole && pole == frame.far_point ? pole_reach(frame) : near;
    if (std::all_of(nodes.points.begin(), nodes.points.end(),
                    [&](const Point3& p) { return core::distance(p, pole) <= shrunk; }))
      return Terms{};
  }
  for (std::size_t k = 0; k < nodes.points.size(); ++k) {
    if (refused.load(std::memory_order_relaxed)) return std::nullopt;
    std::optional<Point2> uv = foot(nodes.points[k], plane ? std::nullopt : hint);
    if (!uv && hint) uv = foot(nodes.points[k], std::nullopt);
    if (!uv) return std::nullopt;
    hint = uv;
    if (nodes.fitted) {
      lambda.push_back(k == 0 ? 0.0 : lambda.back() + nodes.arcs[k - 1]);
      double along = frame.along_v ? -uv->x : uv->y;
      if (frame.period > 0.0 && !w.empty()) {
        // Continued across the seam from the last point.
        along -= std::round((along - w.back()) / frame.period) * frame.period;
      }
      w.push_back(along);
      values.push_back(value_at(*uv));
      if (fine) offsets.push_back(nodes.points[k] - at.point);
      continue;
    }
    if (k == 0 && nodes.straight && frame.affine) {
      // A line along the integrated direction's partial is the ruling
      // through its foot, on which the other parameter stays put: its part
      // of the loop integral is nought.
      const Vector3 ruling = frame.along_v ? at.sv : at.su, d = nodes.derivatives[k];
      if (core::magnitude(core::cross(ruling, d)) <=
          kRoundingShare * core::magnitude(ruling) * core::magnitude(d)) {
        Terms ruled;
        if (fine)
          for (std::size_t j = 0; j < nodes.points.size(); ++j) add_loop(ruled, j);
        return ruled;
      }
    }
    const Vector3 off = nodes.points[k] - at.point;
    const bool stands_off = fine && core::magnitude(off) > standing;
    if (stands_off)
      sum.add(wall_terms(nodes.points[k], nodes.derivatives[k], off, c), direction * nodes.weights[k]);
    const std::optional<Point2> rate = stands_off ? off_surface_rates(s, *uv, at, off, nodes.derivatives[k])
                                                  : rates(at, nodes.derivatives[k]);
    if (!rate) return std::nullopt;
    if (k + 1 < nodes.points.size()) {
      // The next foot's search starts a tangent step ahead, a second-order
      // guess where the last foot is a first-order one: a step of Newton
      // fewer.
      const double dt = nodes.parameters[k + 1] - nodes.parameters[k];
      hint = Point2{uv->x + rate->x * dt, uv->y + rate->y * dt};
      if (frame.period > 0.0) {
        double& c = frame.along_v ? hint->x : hint->y;
        c -= std::floor((c - frame.closed_lo) / frame.period) * frame.period;
      }
    }
    const double along = frame.along_v ? -rate->x : rate->y;
    sum.add(value_at(*uv), direction * nodes.weights[k] * along);
    if (fine) add_loop(sum, k);
  }
  sum.off_edges = nearest_used;
  if (nodes.fitted) {
    if (lambda.size() <= kFit) return std::nullopt;
    for (std::size_t k = 1; k < lambda.size(); ++k)
      if (!(lambda[k] > lambda[k - 1])) return std::nullopt;
    sum.add(fitted_integral(lambda, nodes.breaks, values, w), direction);
    if (fine) {
      const auto [loop, chord] = fitted_loop(lambda, nodes.breaks, nodes.points, c);
      sum.loop += loop * direction;
      sum.chord += chord * direction;
    }
    for (std::size_t k = 1; k < offsets.size(); ++k) {
      const Vector3 off = (offsets[k - 1] + offsets[k]) * 0.5;
      if (!(core::magnitude(off) > standing)) continue;
      const Point3 middle = nodes.points[k - 1] + (nodes.points[k] - nodes.points[k - 1]) * 0.5;
      sum.add(wall_terms(middle, nodes.points[k] - nodes.points[k - 1], off, c), direction);
    }
  }
  return sum;
}

// The other parameter at which a face's walked edge leaves the far pole
// (`from_front`: at its walked start, else where it arrives, looking back
// along it): the pole's parameter line is the direction the edge takes
// from the pole, σ·S_t(pole, q) along its tangent d (σ pointing into the
// surface). From the foot of a point a little along the edge, by steps of
// a turn: S_t turns about the pole as q moves, at the rate k = |S_tq| /
// |S_t|, so dot(S_t, d) peaks kΔ = atan2(dot(S_tq, d) / k, dot(S_t, d))
// on (exact on a ball and any revolution). None where the edge leaves the
// pole along no parameter line.
constexpr std::size_t kPoleSteps = 8;
constexpr double kPoleAlong = 1e-3;
// The edge's tangent and the parameter line's direction agree to this.
constexpr double kPoleAlignment = 1e-6;

// Where a walked edge leaves a vertex (`from_front`), or arrives looking
// back along it: its tangent into the edge and a point a little along it.
struct EdgeEnd {
  Vector3 d;
  Point3 inside;
};

EdgeEnd edge_end(const topology::Edge& edge, bool from_front) {
  return edge.curve_handle().read([&](const Curve& c) {
    const auto [a, b] = c.parameter_range();
    const bool at_start = from_front == edge.orientation();
    const double end = at_start ? a : b;
    const double step = (at_start ? 1.0 : -1.0) * kPoleAlong * (b - a);
    return EdgeEnd{c.derivative(end) * (at_start ? 1.0 : -1.0), c.evaluate(end + step)};
  });
}

std::optional<double> pole_parameter(const Surface& s, const FaceFrame& f, const EdgeEnd& end) {
  const Vector3& d = end.d;
  const Point3& inside = end.inside;
  const double ld = core::magnitude(d);
  if (!(ld > 0.0)) return std::nullopt;
  const std::optional<Point2> uv = geometry::find_parameter(s, inside, std::nullopt, kSearchTrials);
  if (!uv) return std::nullopt;
  double q = f.along_v ? uv->x : uv->y;
  const double sigma = f.far_pole_max ? -1.0 : 1.0;
  const double pole = *f.far_pole;
  Vector3 along;
  for (std::size_t k = 0; k < kPoleSteps; ++k) {
    const core::SurfaceDerivatives<Vector3> j =
        f.along_v ? s.derivatives(2, q, pole) : s.derivatives(2, pole, q);
    along = (f.along_v ? j(0, 1) : j(1, 0)) * sigma;
    const Vector3 turn = j(1, 1) * sigma;
    const double la = core::magnitude(along), lt = core::magnitude(turn);
    if (!(la > 0.0 && lt > 0.0)) return std::nullopt;
    const double rate = lt / la;
    const double delta = std::atan2(core::dot(turn, d) / rate, core::dot(along, d)) / rate;
    q += delta;
    if (std::abs(delta) <= kRoundingShare * (1.0 + std::abs(q))) break;
  }
  const core::SurfaceDerivatives<Vector3> j =
      f.along_v ? s.derivatives(1, q, pole) : s.derivatives(1, pole, q);
  along = (f.along_v ? j(0, 1) : j(1, 0)) * sigma;
  if (!(core::dot(along, d) >= (1.0 - kPoleAlignment) * core::magnitude(along) * ld)) return std::nullopt;
  return q;
}

// ∮ G dW along the far pole's parameter line from the other parameter qa
// to qb (W the loop integral's parameter: v integrated along u, −u along
// v), by Gauss–Legendre on the other direction's pieces.
constexpr std::size_t kPoleRule = 12;

Terms pole_gap_terms(const Surface& s, const FaceFrame& f, double qa, double qb, const Point3& c) {
  const GaussRule& rule = gauss(kPoleRule);
  const double sign = f.along_v ? -1.0 : 1.0;
  const double pole = *f.far_pole;
  Terms sum;
  const auto piece = [&](double a, double b) {
    const double half = 0.5 * (b - a), mid = 0.5 * (a + b);
    for (std::size_t i = 0; i < rule.nodes.size(); ++i) {
      const double q = mid + half * rule.nodes[i];
      const Jet at = f.along_v ? jet(s, q, pole) : jet(s, pole, q);
      sum.add(primitive(s, f, pole, q, c, at), sign * half * rule.weights[i]);
    }
  };
  // The breaks of the other direction, repeated a period on where it closes.
  const double lo = std::min(qa, qb), hi = std::max(qa, qb);
  std::vector<double> cuts;
  const double period = f.period;
  const double first = period > 0.0 ? std::floor((lo - f.other_lo) / period) : 0.0;
  for (double k = first; period > 0.0 ? f.other_lo + k * period < hi : k == first; k += 1.0)
    for (const double b : f.other_breaks) {
      const double at = b + (period > 0.0 ? k * period : 0.0);
      if (at > lo && at < hi) cuts.push_back(at);
    }
  std::sort(cuts.begin(), cuts.end());
  double from = lo;
  for (const double at : cuts) {
    piece(from, at);
    from = at;
  }
  piece(from, hi);
  if (qb < qa) sum = Terms{}.add(sum, -1.0);
  return sum;
}

// The far pole's gaps of a face's loops: wherever a loop arrives at the
// pole and leaves it again, it runs along the pole's parameter line in
// between (up the line at the integrated direction's upper end when the
// loop runs counter-clockwise in the parameters), and that stretch adds
// its primitive's integral. A face holding the pole inside, met by no
// loop, comes out with the whole surface's area less its own (below
// nought): it adds the whole turn. False where an edge's parameter at the
// pole cannot be found.
// Gaps this near nought or a whole turn (a seam edge's two sides, as a
// share of the period) are a whole turn.
constexpr double kPoleTurnSlack = 1e-9;
// Where a walked edge's end and the next one's start meet, their pieces in
// walking order: the first edge's curve ends at `end`, a bridge may run on
// to the vertex and another on to where the next curve starts.
struct VertexChain {
  std::array<Point3, 3> points;  // curve end, vertex, curve start
};

VertexChain vertex_chain(const topology::Edge& in, const topology::Edge& out) {
  const auto ends = [](const topology::Edge& e) {
    return e.curve_handle().read([&](const Curve& c) {
      const std::array<Point3, 2> p{c.start_point(), c.end_point()};
      return e.orientation() ? p : std::array<Point3, 2>{p[1], p[0]};
    });
  };
  return VertexChain{{ends(in)[1], in.back().point(), ends(out)[0]}};
}

// A bridge's end at the pole `at`, looking along it to `to`, as edge_end
// gives an edge's.
EdgeEnd bridge_end(const Point3& at, const Point3& to) {
  return EdgeEnd{to - at, at + (to - at) * kPoleAlong};
}

bool add_pole_gaps(const topology::Face& face, const FaceFrame& f, const Point3& c, Terms& sum) {
  const double reach = pole_reach(f);
  const auto at_pole = [&](const Point3& p) { return core::distance(p, f.far_point) <= reach; };
  // The sign of the gaps' steps in the other parameter.
  const double turn = (f.far_pole_max ? 1.0 : -1.0) * (face.orientation() ? 1.0 : -1.0) *
                      (f.along_v ? -1.0 : 1.0);
  struct Gap {
    EdgeEnd in, out;
    // Arriving or leaving along a bridge (below).
    bool bridged = false;
  };
  std::vector<Gap> gaps;
  for (topology::WireEdgeIter<Curve>& iter : face.boundary_iters()) {
    std::vector<topology::Edge> walked;
    while (std::optional<topology::Edge> e = iter.next()) {
      // An edge shrunk to the pole bounds nothing.
      if (at_pole(e->front().point()) && at_pole(e->back().point()) &&
          e->curve_handle().read([&](const Curve& cv) {
            const auto [a, b] = cv.parameter_range();
            return at_pole(cv.evaluate(0.5 * (a + b))) && at_pole(cv.start_point()) &&
                   at_pole(cv.end_point());
          }))
        continue;
      walked.push_back(*e);
    }
    // The loop meets the pole where a curve's end, a vertex or a bridge's
    // end lies on it, arriving along the piece before the first such point
    // and leaving along the piece after the last.
    for (std::size_t i = 0; i < walked.size(); ++i) {
      const topology::Edge& in = walked[i];
      const topology::Edge& out = walked[(i + 1) % walked.size()];
      const VertexChain chain = vertex_chain(in, out);
      std::size_t first = 3, last = 0;
      for (std::size_t k = 0; k < 3; ++k)
        if (at_pole(chain.points[k])) {
          first = std::min(first, k);
          last = k;
        }
      if (first == 3) continue;
      // A bridge no longer than the reach itself shows no direction: the
      // piece beyond it does.
      const auto apart = [&](std::size_t a, std::size_t b) {
        return core::distance(chain.points[a], chain.points[b]) > reach;
      };
      std::size_t before = first, after = last;
      while (before > 0 && !apart(before - 1, before)) --before;
      while (after < 2 && !apart(after, after + 1)) ++after;
      const EdgeEnd arriving = before == 0 ? edge_end(in, false)
                                           : bridge_end(chain.points[first], chain.points[before - 1]);
      const EdgeEnd leaving = after == 2 ? edge_end(out, true)
                                         : bridge_end(chain.points[last], chain.points[after + 1]);
      gaps.push_back({arriving, leaving, before > 0 || after < 2});
    }
  }
  return face.surface_handle().read([&](const Surface& s) {
    const double period = f.period;
    const bool bridged = std::any_of(gaps.begin(), gaps.end(), [](const Gap& g) { return g.bridged; });
    if (gaps.empty()) {
      const double facing = face.orientation() ? sum.area : -sum.area;
      if (facing > 0.0 || !(period > 0.0)) return true;
      sum.add(pole_gap_terms(s, f, f.other_lo, f.other_lo + turn * period, c), 1.0);
      return true;
    }
    for (const Gap& g : gaps) {
      const std::optional<double> qa = pole_parameter(s, f, g.in), qb = pole_parameter(s, f, g.out);
      if (!qa || !qb) return false;
      double step = *qb - *qa;
      if (period > 0.0) {
        step -= std::floor(step / period) * period;
        if (step <= kPoleTurnSlack * period || step >= (1.0 - kPoleTurnSlack) * period) step = period;
        if (turn < 0.0) step -= period;
        if (turn < 0.0 && step >= 0.0) step = -period;
      } else if (!(step * turn >= 0.0)) {
        return false;
      }
      sum.add(pole_gap_terms(s, f, *qa, *qa + step, c), 1.0);
    }
    // Each gap is taken in the loop's sense about the pole, but where a
    // curve runs on to the pole past its vertex and a bridge takes the loop
    // back (the boolean merged a ball's pole 2.7e-6 off into the crossings
    // beside it), the loop turns about the pole the other way, and the gap
    // comes out a whole turn off: the face's area then lies below nought or
    // beyond its whole surface's, which no face's does. A whole turn puts
    // it back.
    if (!bridged || !(period > 0.0)) return true;
    const Terms whole = pole_gap_terms(s, f, f.other_lo, f.other_lo + turn * period, c);
    const double sign = face.orientation() ? 1.0 : -1.0, full = sign * whole.area;
    if (!(full > 0.0)) return false;
    const double facing = sign * sum.area;
    if (facing <= 0.0 && facing + full > 0.0) sum.add(whole, 1.0);
    else if (facing >= full && facing - full < full) sum.add(whole, -1.0);
    return true;
  });
}

// Where a face on a surface closed both ways is cut across its integrated
// direction: the middle of the widest stretch of that turn that none of
// its edges' points reaches (the primitive is continuous over the face
// then); none where the stretch is narrower than kLeastCut of the turn, or
// a point has no foot.
constexpr std::size_t kCutSamples = 16;
constexpr double kLeastCut = 0.05;

std::optional<double> face_cut(const topology::Face& face, const FaceFrame& f) {
  std::vector<Point3> points;
  face.for_each_walked_edge([&](const topology::Edge& e) {
    e.curve_handle().read([&](const Curve& cv) {
      const auto [a, b] = cv.parameter_range();
      for (std::size_t k = 0; k <= kCutSamples; ++k)
        points.push_back(cv.evaluate(a + (b - a) * static_cast<double>(k) / static_cast<double>(kCutSamples)));
    });
  });
  if (points.empty()) return std::nullopt;
  return face.surface_handle().read([&](const Surface& s) -> std::optional<double> {
    std::vector<double> ts;
    ts.reserve(points.size());
    for (const Point3& p : points) {
      std::optional<Point2> uv = geometry::find_parameter(s, p, std::nullopt, kSearchTrials);
      if (uv) uv = foot_in_turn(s, f, p, *uv);
      if (!uv) return std::nullopt;
      const double t = (f.along_v ? uv->y : uv->x) - f.t_lo;
      ts.push_back(t - std::floor(t / f.turn) * f.turn);
    }
    std::sort(ts.begin(), ts.end());
    double widest = ts.front() + f.turn - ts.back(), cut = ts.back() + 0.5 * widest;
    for (std::size_t k = 1; k < ts.size(); ++k)
      if (ts[k] - ts[k - 1] > widest) {
        widest = ts[k] - ts[k - 1];
        cut = ts[k - 1] + 0.5 * widest;
      }
    if (!(widest >= kLeastCut * f.turn)) return std::nullopt;
    return f.t_lo + (cut - std::floor(cut / f.turn) * f.turn);
  });
}

// Where a mass's face's primitives start along the integrated direction
// when nothing pins them (no pole, no cut; a plane's are its own, which the
// edges met on it before keep): at its first vertex's foot,
// not at the surface's range start. Over the face's loops the start adds
// a constant that cancels only to the rounding of the feet, times its
// distance: a bore's quarter face of a drill 400 long, 10 times the plate,
// came out 8.3e-7 of its area off its own loop (2e-7 allowed) where a
// drill 80 long left 8e-8, and the rounded mouth's body fell back to the
// meshes. None where the vertex finds no foot.
std::optional<double> face_start(const topology::Face& face, const FaceFrame& f) {
  std::optional<Point3> first;
  face.for_each_walked_edge([&](const topology::Edge& e) {
    if (!first) first = e.front().point();
  });
  if (!first) return std::nullopt;
  return face.surface_handle().read([&](const Surface& s) -> std::optional<double> {
    std::optional<Point2> uv = geometry::find_parameter(s, *first, std::nullopt, kSearchTrials);
    if (!uv) uv = geometry::nearest_parameter(s, *first, std::nullopt, kSearchTrials);
    if (!uv) return std::nullopt;
    const double t = f.along_v ? uv->y : uv->x;
    if (!std::isfinite(t)) return std::nullopt;
    return t;
  });
}

// Edges measured on a surface before, by value: a plate cut hole after
// hole is checked at every cut, and its top and bottom are new faces each
// time that hold every hole's circle met before; the holes' walls are met
// as they were. The key is the identity stream of the surface and of the
// edge's curve, the edge's walked direction and vertex points and the
// shell size the measure was taken for; the terms are taken about the
// edge's own first point, so an edge answers the same whether it was
// measured now or in another face. Beyond its share of the budget a
// shard drops every entry it holds.
constexpr std::size_t kMemoBudgetBytes = std::size_t{64} << 20;

struct EdgeTermsAbout {
  std::optional<Terms> terms;  // none: the measure does not take the edge
  Point3 reference;
};

// Byte for byte, in one call: the element-wise comparison std::byte gets
// cost more than the rest of a remembered edge's look-up.
bool same_bytes(const std::vector<std::byte>& a, std::span<const std::byte> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
std::vector<std::byte> copy_of(std::span<const std::byte> bytes) { return {bytes.begin(), bytes.end()}; }

// The key in two parts: the surface's stream (with the size), shared by
// the entries of one face, and the edge's.
struct MemoEntry {
  std::shared_ptr<const std::vector<std::byte>> surface;
  std::vector<std::byte> edge;
  EdgeTermsAbout value;
};

// Split by the key's hash into shards, each behind a lock of its own and
// holding its share of the budget: the faces of a shell are measured side
// by side and look up every edge, and behind one lock the threads took
// turns (a plate's top of a hundred holes took ten times as long on fifteen
// threads as on one). An entry's value depends on its key alone, so which
// shard drops what changes no answer.
using EdgeTermsMemo = base::ShardedMemo<MemoEntry>;

EdgeTermsMemo& memo() {
  // Never destroyed: pool workers may outlive main.
  static EdgeTermsMemo* const m = new EdgeTermsMemo(kMemoBudgetBytes);
  return *m;
}

// An edge whose curve stops short of its vertex: a boolean that takes a
// crossing and a vertex beside it for one (a loft's end circle crossing a
// block's edge 1e-6 from the circle's own vertex) keeps the vertex's point,
// and the piece of the block's edge it cut there still ends at the
// crossing, so the loops of the faces around that vertex miss it by the
// gap. A mass bridges each gap (above rounding, within the foot tolerance)
// by the straight segment between the vertex and the curve's end, taken
// like an edge (by its nearest feet where it leaves the face), so that the
// loops close on the vertices they share. The gaps at the walked start and
// end, each as (from, to); none where both lie within rounding.
using VertexGap = std::array<Point3, 2>;
using EdgeGaps = std::array<std::optional<VertexGap>, 2>;
std::optional<EdgeGaps> vertex_gaps(const topology::Edge& edge, double size) {
  const auto [first, last] = edge.curve_handle().read(
      [](const Curve& c) { return std::array<Point3, 2>{c.start_point(), c.end_point()}; });
  const bool forward = edge.orientation();
  const std::array<VertexGap, 2> ends{{{edge.front().point(), forward ? first : last},
                                        {forward ? last : first, edge.back().point()}}};
  EdgeGaps gaps;
  bool any = false;
  for (std::size_t k = 0; k < 2; ++k) {
    const double gap = core::distance(ends[k][0], ends[k][1]);
    // A gap wider than the foot tolerance is no such merge: the loops' own
    // checks answer for it.
    if (gap > kFineRelative * size && gap <= kFootTolerance * size) {
      gaps[k] = ends[k];
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return gaps;
}

// The bridges' terms about `reference`, added to `terms`; false where a
// bridge is not taken. A segment this short takes the volume's four nodes,
// not a mass's 36: a file's faces meeting within its own tolerance leave
// such gaps at every vertex, each node a foot search.
bool add_bridges(const topology::Face& face, const EdgeGaps& gaps,
                 const FaceFrame& frame, ShellMeasure& m, const Point3& reference, Terms& terms) {
  for (const std::optional<VertexGap>& gap : gaps) {
    if (!gap) continue;
    const Curve segment(geometry::Line<Point3>{(*gap)[0], (*gap)[1]});
    // Beside the far pole a bridge is graded as an edge is: one from a
    // curve run on 2e-5 from a ball's pole to its vertex 5e-5 from it
    // turns about the pole as it goes by. One from the pole itself runs
    // along the parameter line through its other end, where the loop
    // integral takes nothing, and where the feet of its points a few 1e-7
    // from the pole were found up to a turn off in their angle (a fifth of
    // a ball's area on a face whose meridians ran 2.7e-6 past the vertex
    // the boolean had merged the pole into).
    std::optional<CurveNodes> graded;
    if (frame.far_pole) {
      const double reach = pole_reach(frame);
      if (core::distance((*gap)[0], frame.far_point) <= reach ||
          core::distance((*gap)[1], frame.far_point) <= reach)
        continue;
      graded = pole_graded_nodes(segment, frame.far_point, reach);
    }
    const CurveNodes nodes = graded ? std::move(*graded) : curve_nodes(segment, m.size, false);
    const std::optional<Terms> bridge = face.surface_handle().read([&](const Surface& s) {
      return edge_terms(s, frame, nodes, 1.0, reference, m.size, m.refused, m.fine);
    });
    if (!bridge) return false;
    terms.add_edge(*bridge);
  }
  return true;
}

// The face's terms about c, edge by edge from memory where an edge was met
// on this surface before.
std::optional<Terms> face_terms(const topology::Face& face, const Point3& c, ShellMeasure& m) {
  // One handle at a time: a handle may not be read while another is.
  IdentityBuffer surface_stream;
  surface_stream.write_number(m.size);
  surface_stream.write_flag(m.fine);
  face.surface_handle().read(
      [&](const Surface& s) { geometry::write_identity(s, surface_stream); });
  // Taken at the first edge not remembered: every remembered edge was
  // measured on this very surface, which the measure took then. A mass's
  // surface closed both ways is integrated from the face's own cut, which
  // its edges' terms depend on.
  std::optional<std::optional<FaceFrame>> frame;
  if (m.fine) {
    frame = face.surface_handle().read([&](const Surface& s) { return face_frame(s, m.size, m.fine); });
    if (*frame && (*frame)->turn > 0.0) {
      const std::optional<double> cut = face_cut(face, **frame);
      if (!cut) {
        m.refused = true;
        return std::nullopt;
      }
      (*frame)->lo = *cut;
      surface_stream.write_number(*cut);
    } else if (*frame && (*frame)->pole_points.empty() &&
               !face.surface_handle().read(
                   [](const Surface& s) { return std::holds_alternative<geometry::Plane>(s.kind); })) {
      if (const std::optional<double> start = face_start(face, **frame)) {
        (*frame)->lo = *start;
        surface_stream.write_number(*start);
      }
    }
  }
  const std::uint64_t surface_hash = surface_stream.digest();
  std::shared_ptr<const std::vector<std::byte>> surface_key;
  EdgeTermsMemo& memory = memo();
  Terms sum;
  bool ok = true;
  IdentityBuffer key;
  face.for_each_walked_edge([&](const topology::Edge& edge) {
    if (!ok) return;
    if (m.refused.load(std::memory_order_relaxed)) {
      ok = false;
      return;
    }
    key.clear();
    edge.curve_handle().read([&](const Curve& c) { geometry::write_identity(c, key); });
    key.write_flag(edge.orientation());
    const Point3 front = edge.front().point();
    key.write_point(front);
    key.write_point(edge.back().point());
    const bool crossing = m.crossings.contains(edge.id().value());
    if (crossing) key.write_flag(true);
    const std::uint64_t hash = surface_hash ^ base::fibonacci_hash(key.digest());
    std::optional<EdgeTermsAbout> found =
        memory.find(hash, [&](const MemoEntry& e) -> std::optional<EdgeTermsAbout> {
          if (!same_bytes(e.edge, key.bytes()) || !same_bytes(*e.surface, surface_stream.bytes()))
            return std::nullopt;
          return e.value;
        });
    if (!found) {
      if (!frame)
        frame = face.surface_handle().read([&](const Surface& s) { return face_frame(s, m.size, m.fine); });
      if (!*frame) {
        m.refused = true;
        ok = false;
        return;
      }
      const CurveNodes& shared = curve_nodes_of(m, edge);
      std::optional<CurveNodes> graded;
      if (m.fine && (*frame)->far_pole && !shared.fitted)
        graded = edge.curve_handle().read(
            [&](const Curve& cv) { return pole_graded_nodes(cv, (*frame)->far_point, pole_reach(**frame)); });
      const CurveNodes& nodes = graded ? *graded : shared;
      found = EdgeTermsAbout{std::nullopt, front};
      found->terms = face.surface_handle().read([&](const Surface& s) {
        return edge_terms(s, **frame, nodes, edge.orientation() ? 1.0 : -1.0, front, m.size,
                          m.refused, m.fine);
      });
      // An edge left off because another face was refused is not
      // remembered as one the measure does not take.
      if (!found->terms && m.refused.load()) {
        ok = false;
        return;
      }
      if (!surface_key)
        surface_key = std::make_shared<const std::vector<std::byte>>(copy_of(surface_stream.bytes()));
      const std::size_t bytes = key.bytes().size() + surface_key->size();
      memory.keep(hash, MemoEntry{surface_key, copy_of(key.bytes()), *found}, bytes);
    }
    if (!found->terms) {
      if (m.fine && !crossing) {
        const std::lock_guard lock(m.mutex);
        m.missed.push_back(edge.id().value());
      }
      m.refused = true;
      ok = false;
      return;
    }
    Terms terms = *found->terms;
    // Remembered as the edge's own: the same edge is met with its gaps
    // bridged or not.
    if (m.fine && m.bridges)
      if (const auto gaps = vertex_gaps(edge, m.size)) {
        if (!frame)
          frame = face.surface_handle().read(
              [&](const Surface& s) { return face_frame(s, m.size, m.fine); });
        if (!*frame || !add_bridges(face, *gaps, **frame, m, found->reference, terms)) {
          m.refused = true;
          ok = false;
          return;
        }
      }
    sum.add_edge(terms.moved(found->reference, c));
  });
  if (!ok) return std::nullopt;
  if (m.fine) {
    if (!frame)
      frame = face.surface_handle().read([&](const Surface& s) { return face_frame(s, m.size, m.fine); });
    if (*frame && (*frame)->far_pole && !add_pole_gaps(face, **frame, c, sum)) return std::nullopt;
    if (*frame) sum.slender = (*frame)->polish;
  }
  return sum;
}

using Crossings = std::unordered_map<std::uintptr_t, CurveNodes>;

// One pass over the shell's faces with the crossings given (none, or the
// edges an earlier pass missed); `missed` gets the edges this one did not
// take.
// `face_areas`, when given, gets each face's outward area in face order
// where the pass takes the shell (and is left alone where it does not).
std::optional<Terms> shell_pass(const topology::Shell& shell, const Point3& c, double size, bool mass,
                                const Crossings& crossings, std::vector<std::uintptr_t>& missed,
                                std::vector<double>* face_areas, bool spline_loops, bool bridges);

// The shell's reference point and size from its vertices' box (a mass's
// shell without edges from its surfaces); none for a shell that has
// neither.
struct ShellReference {
  Point3 c;
  double size = 1.0;
};
std::optional<ShellReference> shell_reference(const topology::Shell& shell, std::optional<Point3> c,
                                              bool mass);

// The passes after a first one that missed `missed`, each with every edge
// missed so far taken along its crossing, until one misses none.
std::optional<Terms> later_passes(const topology::Shell& shell, const ShellReference& r,
                                  std::vector<std::uintptr_t> missed,
                                  std::vector<double>* face_areas, bool spline_loops = true,
                                  bool bridges = true);

// The polyline of a curve that is one (degree 1, unit weights, three
// corners or more), as the leader of its faces' crossing; none otherwise.
std::optional<geometry::BsplineCurve<Point3>> polyline_leader(const Curve& curve) {
  std::optional<geometry::BsplineCurve<Point3>> leader;
  if (const auto* b = std::get_if<geometry::BsplineCurve<Point3>>(&curve.kind)) {
    if (b->degree() == 1) leader = *b;
  } else if (const auto* n = std::get_if<geometry::NurbsCurve<core::Vector4>>(&curve.kind)) {
    if (n->degree() == 1) {
      std::vector<Point3> corners;
      for (const core::Vector4& p : n->control_points()) {
        if (p.w != 1.0) return std::nullopt;
        corners.push_back({p.x, p.y, p.z});
      }
      leader = geometry::BsplineCurve<Point3>(n->knot_vec(), std::move(corners));
    }
  }
  if (!leader || leader->control_points().size() < 3 ||
      leader->knot_vec().len() != leader->control_points().size() + 2)
    return std::nullopt;
  return leader;
}

// An edge's nodes along the crossing of its two faces' surfaces, its own
// polyline the leader: the fillet engine ends a round on a box's side with
// a polyline through the points of the round's arc, whose chords stand up
// to r·(1 − cos(π/32)) (4e-3 of a round of 3) off the round, where the
// surfaces themselves meet in the exact arc. None for an edge of another
// curve, or not met by two faces.
std::optional<CurveNodes> crossing_nodes(const topology::Shell& shell, std::uintptr_t id,
                                         double size) {
  std::vector<const topology::Face*> faces;
  std::optional<topology::Edge> found;
  for (const topology::Face& face : shell.faces)
    face.for_each_walked_edge([&](const topology::Edge& edge) {
      if (edge.id().value() != id) return;
      faces.push_back(&face);
      found = edge;
    });
  if (faces.size() != 2 || faces[0] == faces[1]) return std::nullopt;
  const std::optional<geometry::BsplineCurve<Point3>> leader = polyline_leader(found->curve());
  if (!leader) return std::nullopt;
  const Curve crossing(geometry::IntersectionCurve(faces[0]->surface(), faces[1]->surface(), Curve(*leader)));
  CurveNodes nodes = curve_nodes(crossing, size, true);
  if (!nodes.fitted) return std::nullopt;
  return nodes;
}

// The shell's terms about c (none: about the middle of its vertices' box),
// summed over its faces with each face's area turned outward; none where a
// face is not taken or faces inward, or where the loops leave a flux of
// more than kClosure of the area through the shell along x. For a mass
// (`mass`) the rules across the spans are the fine ones (inner_nodes) and
// the loops must close along y and z as well.
std::optional<ShellReference> shell_reference(const topology::Shell& shell, std::optional<Point3> c,
                                              bool mass) {
  bool first = true;
  Point3 lo, hi;
  for (const topology::Face& face : shell.faces)
    face.for_each_walked_edge([&](const topology::Edge& edge) {
      const Point3 p = edge.front().point();
      if (first) {
        lo = hi = p;
        first = false;
      }
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    });
  if (first) {
    // A mass's shell without edges (a whole ball as one face) is sized by
    // its surfaces; its face is integrated from a pole, and the far pole's
    // whole turn bounds it.
    const std::optional<BoundingBox> surfaces =
        mass ? edgeless_shells_box({&shell, 1}) : std::nullopt;
    if (!surfaces) return std::nullopt;
    lo = surfaces->min;
    hi = surfaces->max;
  }
  if (!c) c = Point3{0.5 * (lo.x + hi.x), 0.5 * (lo.y + hi.y), 0.5 * (lo.z + hi.z)};
  return ShellReference{*c, std::max(core::distance(lo, hi), double{kSmallestLength})};
}

std::optional<Terms> later_passes(const topology::Shell& shell, const ShellReference& r,
                                  std::vector<std::uintptr_t> missed,
                                  std::vector<double>* face_areas, bool spline_loops,
                                  bool bridges) {
  Crossings crossings;
  for (;;) {
    // An edge both of whose faces missed it comes twice.
    for (const std::uintptr_t id : missed) {
      if (crossings.contains(id)) continue;
      std::optional<CurveNodes> nodes = crossing_nodes(shell, id, r.size);
      if (!nodes) return std::nullopt;
      crossings.emplace(id, std::move(*nodes));
    }
    missed.clear();
    std::optional<Terms> sum =
        shell_pass(shell, r.c, r.size, true, crossings, missed, face_areas, spline_loops, bridges);
    if (sum || missed.empty()) return sum;
  }
}

// The shell's terms about c (none: about the middle of its vertices' box),
// summed over its faces with each face's area turned outward; none where a
// face is not taken or faces inward, or where the loops leave a flux of
// more than kClosure of the area through the shell along x. For a mass
// (`mass`) the rules across the spans are the fine ones (inner_nodes) and
// the loops must close along y and z as well.
std::optional<Terms> shell_terms(const topology::Shell& shell, std::optional<Point3> c, bool mass,
                                 std::vector<double>* face_areas = nullptr,
                                 bool spline_loops = true, bool bridges = true) {
  const std::optional<ShellReference> r = shell_reference(shell, c, mass);
  if (!r) return std::nullopt;
  // A mass's shell is measured again with every edge a pass missed taken
  // along its crossing, until a pass misses none: the passes stop at the
  // first face refused, on whichever thread, but each edge is missed or
  // not by itself, so the last pass takes the same crossings on any
  // number of threads.
  std::vector<std::uintptr_t> missed;
  std::optional<Terms> sum =
      shell_pass(shell, r->c, r->size, mass, {}, missed, face_areas, spline_loops, bridges);
  if (sum || !mass || missed.empty()) return sum;
  return later_passes(shell, *r, std::move(missed), face_areas, spline_loops, bridges);
}

// Adds to `missed` the face's polyline edges not yet taken along their
// crossing.
void missed_polylines(const topology::Face& face, const Crossings& crossings,
                      std::vector<std::uintptr_t>& missed) {
  face.for_each_walked_edge([&](const topology::Edge& edge) {
    const std::uintptr_t id = edge.id().value();
    if (crossings.contains(id) || std::find(missed.begin(), missed.end(), id) != missed.end())
      return;
    if (edge.curve_handle().read([](const Curve& c) { return polyline_leader(c).has_value(); }))
      missed.push_back(id);
  });
}

// One face's terms of a pass, or what escaped its measure.
struct FaceTerms {
  std::optional<Terms> terms;
  std::exception_ptr escaped;
};

FaceTerms caught_face_terms(const topology::Face& face, const Point3& c, ShellMeasure& m) {
  try {
    return {face_terms(face, c, m), nullptr};
  } catch (...) {
    return {std::nullopt, std::current_exception()};
  }
}

void start_pass(ShellMeasure& m, double size, bool mass, const Crossings& crossings) {
  m.fine = mass;
  m.size = size;
  for (const auto& [id, nodes] : crossings) {
    m.curves.emplace(id, nodes);
    m.crossings.insert(id);
  }
}

// The pass's sum from each face's terms, read in face order as one thread
// would reach them (a face after one the measure does not take counts for
// nothing, not even by an escape), and summed in that order.
std::optional<Terms> summed_pass(const topology::Shell& shell, ShellMeasure& m,
                                 const std::vector<FaceTerms>& terms, const Crossings& crossings,
                                 std::vector<std::uintptr_t>& missed,
                                 std::vector<double>* face_areas);

std::optional<Terms> shell_pass(const topology::Shell& shell, const Point3& c, double size,
                                bool mass, const Crossings& crossings,
                                std::vector<std::uintptr_t>& missed,
                                std::vector<double>* face_areas, bool spline_loops, bool bridges) {
  ShellMeasure m;
  start_pass(m, size, mass, crossings);
  m.spline_loops = spline_loops;
  m.bridges = bridges;
  // Each face's terms are its own, taken on the pool.
  const std::vector<FaceTerms> terms = parallel_map(
      shell.faces.size(), [&](std::size_t i) { return caught_face_terms(shell.faces[i], c, m); });
  return summed_pass(shell, m, terms, crossings, missed, face_areas);
}

std::optional<Terms> summed_pass(const topology::Shell& shell, ShellMeasure& m,
                                 const std::vector<FaceTerms>& terms, const Crossings& crossings,
                                 std::vector<std::uintptr_t>& missed,
                                 std::vector<double>* face_areas) {
  const bool mass = m.fine;
  missed = std::move(m.missed);
  Terms sum;
  std::vector<double> areas;
  areas.reserve(terms.size());
  // A shell with a slender face is held to the same check: its faces lie
  // far from the reference against their own size (a rod's ends 1e5 radii
  // apart), where a cap whose plane misses its edge by even 1e-7 turns the
  // lever of the cap's area by 1e5 times that (8e-7 of a rod of radius 0.1
  // whose cap planes were once fitted that far off), its loops closing all
  // the same.
  bool off_edges = false;
  for (const FaceTerms& t : terms)
    off_edges = off_edges || (t.terms && (t.terms->off_edges || t.terms->slender));
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (terms[i].escaped) std::rethrow_exception(terms[i].escaped);
    const std::optional<Terms>& t = terms[i].terms;
    if (!t) return std::nullopt;
    // Where edges were taken by their nearest feet, every face's flux must
    // come out as its edges' own vector area: a plane bounded by
    // intersection curves that miss it by 8e-6 came out 3.6e-6 off, and its
    // body measured 1.8e-6 low, where the loops closed.
    const double loop_miss = core::magnitude(t->flux - t->loop);
    if (off_edges && !(loop_miss <= kLoopMatch * std::abs(t->area))) {
      // A polyline edge off the face (a round's end carried inward by a
      // shell, read back from a file onto the exact cylinder it lies near)
      // bounds the surface's region by its feet, not its own corners: such
      // edges are taken along their faces' crossing in the next pass.
      if (mass) missed_polylines(shell.faces[i], crossings, missed);
      return std::nullopt;
    }
    // Where every edge lies on its faces, a spline face's mass is still held
    // to its loop by the share the shell's closure allows: a twisted sweep's
    // side cut by a block missed its loop by 3e-5 of its area, which the
    // closure over the whole shell let through as a volume 1e-6 off that
    // moved with the reference point.
    if (mass && m.spline_loops && geometry::is_spline_surface(shell.faces[i].surface()) &&
        !(loop_miss <= kClosure * std::abs(t->area)))
      return std::nullopt;
    // Walked counter-clockwise about the outward normal, the loops of a
    // face whose surface is reversed run clockwise in its parameters.
    const double facing = shell.faces[i].orientation() ? t->area : -t->area;
    if (!(facing > 0.0)) return std::nullopt;
    Terms outward = *t;
    outward.area = facing;
    sum.add(outward, 1.0);
    areas.push_back(facing);
  }
  const double closure = kClosure * sum.area;
  if (!(std::abs(sum.flux.x) <= closure)) return std::nullopt;
  if (mass && !(std::abs(sum.flux.y) <= closure && std::abs(sum.flux.z) <= closure))
    return std::nullopt;
  if (face_areas) *face_areas = std::move(areas);
  return sum;
}

}  // namespace

std::optional<double> shell_flux_volume(const topology::Shell& shell) {
  const std::optional<Terms> sum = shell_terms(shell, std::nullopt, false);
  if (!sum) return std::nullopt;
  return sum->volume();
}

std::optional<FluxMass> shell_flux_mass(const topology::Shell& shell, const Point3& reference,
                                        VertexGaps gaps) {
  const std::optional<Terms> sum =
      shell_terms(shell, reference, true, nullptr, true, gaps == VertexGaps::kBridged);
  if (!sum) return std::nullopt;
  return FluxMass{sum->volume(), sum->area, sum->moment};
}

bool shell_closes_on_its_surfaces(const topology::Shell& shell) {
  return shell_terms(shell, std::nullopt, true, nullptr, false, false).has_value();
}

std::optional<std::vector<double>> shell_flux_face_areas(const topology::Shell& shell) {
  std::vector<double> areas;
  if (!shell_terms(shell, std::nullopt, true, &areas)) return std::nullopt;
  return areas;
}

struct ShellFaceAreas::State {
  explicit State(const topology::Shell& s)
      : shell(s), reference(shell_reference(s, std::nullopt, true)), terms(s.faces.size()) {
    taken = std::make_unique<std::atomic<bool>[]>(s.faces.size());
    if (reference) start_pass(measure, reference->size, true, {});
  }
  const topology::Shell& shell;
  std::optional<ShellReference> reference;
  ShellMeasure measure;
  std::vector<FaceTerms> terms;
  std::unique_ptr<std::atomic<bool>[]> taken;
};

ShellFaceAreas::ShellFaceAreas(const topology::Shell& shell)
    : state_(std::make_unique<State>(shell)) {}

ShellFaceAreas::~ShellFaceAreas() = default;

void ShellFaceAreas::take(std::size_t i) {
  State& s = *state_;
  if (!s.reference || i >= s.terms.size() || s.taken[i].exchange(true)) return;
  s.terms[i] = caught_face_terms(s.shell.faces[i], s.reference->c, s.measure);
}

std::optional<std::vector<double>> ShellFaceAreas::areas() {
  State& s = *state_;
  if (!s.reference) return std::nullopt;
  std::vector<std::size_t> left;
  for (std::size_t i = 0; i < s.terms.size(); ++i)
    if (!s.taken[i].load()) left.push_back(i);
  parallel_for_index(left.size(), [&](std::size_t k) { take(left[k]); });
  std::vector<double> areas;
  std::vector<std::uintptr_t> missed;
  if (summed_pass(s.shell, s.measure, s.terms, {}, missed, &areas)) return areas;
  if (missed.empty() || !later_passes(s.shell, *s.reference, std::move(missed), &areas))
    return std::nullopt;
  return areas;
}

FluxVolumeMemoCounts flux_volume_memo_counts() {
  const base::ShardedMemoCounts counts = memo().counts();
  return {counts.measured, counts.remembered};
}

void clear_flux_volume_memo() { memo().clear(); }

}  // namespace vantorel::kernel::adapter
