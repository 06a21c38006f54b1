#include "kernel/io/save/written_edges.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <variant>

#include "base/panic.hpp"
#include "kernel/geometry/bounded_nearest.hpp"
#include "kernel/geometry/bspline_interpolation.hpp"
#include "kernel/geometry/circle_through.hpp"
#include "kernel/geometry/intersection_curve.hpp"
#include "kernel/geometry/intersection_point_check.hpp"
#include "kernel/geometry/processor.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/io/save/edge_on_face_bound.hpp"
#include "kernel/io/save/step_surface_entities.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Point3;
using core::Vector3;
using topology::CompressedEdgeIndex;
using topology::CompressedFace;
using topology::CompressedShell;

// Points per edge at which its distance from a face is measured.
constexpr int kDeviationSamples = 50;
// An edge shown in closed form to lie this close to a face (a thousandth of
// the uncertainty) is not measured against it: it cannot raise the figure.
constexpr double kProvenOnFace = 1e-3 * kUncertainty;
// A rebuilt curve aims at a tenth of the uncertainty (or at half again the
// distance its vertices keep from the faces, which no curve through them can
// beat): the file then declares the uncertainty itself, and our own reader,
// which takes the curve for the edge, reads sloped plates with rounded hole
// mouths back within about 1e-11 of their volume.
constexpr double kRefitAim = 0.1 * kUncertainty;
// Spans of the first and of the finest rebuilt curve: a closed edge needs a
// few to be a curve at all, and the finest bounds the file (1027 points).
constexpr std::size_t kFirstRefitSpans = 16;
constexpr std::size_t kMostRefitSpans = 1024;
// Points of the crossing taken for a circle or a line when they lie this
// close to it (a hundredth of the uncertainty).
constexpr double kExactFormTolerance = 1e-2 * kUncertainty;
// A crossing point is taken for the edge's only while it lies this many
// times the model curve's own deviation from the curve's point (plus the
// uncertainty): farther away the search ran onto another branch.
constexpr double kCrossingReach = 4.0;

// Only a curve that follows its faces to this fraction of its own length is
// rebuilt: one farther off is no drawing of the crossing but another curve
// (a degenerate or misplaced one), written as it is, or refused.
constexpr double kLooseFollow = 1e-2;

// The faces must cross at least at this angle's sine wherever the edge is
// rebuilt: faces that meet tangentially (a round on its neighbours) touch
// along a band, where a point δ along one lies only about δ²/r off the
// other, and the search would draw the edge anywhere in it.
constexpr double kLeastCrossingSine = 0.05;

// A surface turned from a circle in a plane through its axis (a ring, or a
// ball or dome where the circle's centre lies on the axis), in world
// coordinates: the point at distance ρ from the axis and h along it lies
// |hypot(ρ − radial, h − along) − radius| from it, `radial` the centre's
// distance from the axis on the profile's side (negative across it).
struct TurnedCircle {
  Point3 origin;
  Vector3 axis;  // unit
  double radial = 0.0, along = 0.0, radius = 0.0;
};

// Points of the profile checked against the circle through three of them,
// and how close they must lie (relative to the circle's size).
constexpr int kProfileChecks = 9;
constexpr double kProfileOnCircle = 1e-12;

std::optional<TurnedCircle> turned_circle(const g::Surface& surface) {
  const auto* turned = std::get_if<g::RevolutedCurve>(&surface.kind);
  if (turned == nullptr || !g::is_similarity(turned->transform)) return std::nullopt;
  const g::Curve& profile = turned->entity.curve;
  if (!std::holds_alternative<g::NurbsCurve<core::Vector4>>(profile.kind)) return std::nullopt;
  const auto [t0, t1] = profile.parameter_range();
  if (!std::isfinite(t0) || !std::isfinite(t1) || !(t1 > t0)) return std::nullopt;
  const core::Matrix4& m = turned->transform;
  const auto at = [&](double f) {
    return core::transform_point(m, profile.evaluate(t0 + (t1 - t0) * f));
  };
  // Three points apart on any arc, a whole circle too.
  const Point3 a = at(0.0), b = at(1.0 / 3.0), c = at(2.0 / 3.0);
  const std::optional<g::PointsCircle> circle = g::circle_through(a, b, c);
  if (!circle) return std::nullopt;
  const Point3 centre = circle->centre;
  const double radius = circle->radius;
  const Point3 origin = core::transform_point(m, turned->entity.revolution.origin);
  const Vector3 axis = core::normalize(core::transform_vector(m, turned->entity.revolution.axis));
  const double scale = radius + core::distance(centre, origin);
  // The circle's plane holds the axis.
  const Vector3 normal = circle->normal;
  if (std::abs(core::dot(normal, axis)) > kProfileOnCircle ||
      std::abs(core::dot(origin - centre, normal)) > kProfileOnCircle * scale)
    return std::nullopt;
  for (int k = 1; k < kProfileChecks; ++k)
    if (std::abs(core::distance(at(static_cast<double>(k) / kProfileChecks), centre) - radius) >
        kProfileOnCircle * scale)
      return std::nullopt;
  // The centre's distance from the axis is signed, positive on the
  // profile's side: a barrel's arc bulges from a centre across the axis,
  // and against the mirrored circle its own points measured up to twice
  // that distance off. A profile on both sides of the axis is left to the
  // search.
  const Vector3 d = centre - origin;
  const double along = core::dot(d, axis);
  Vector3 side;
  for (const Point3& p : {a, b, c}) {
    const Vector3 r = (p - origin) - axis * core::dot(p - origin, axis);
    if (core::magnitude(r) > core::magnitude(side)) side = r;
  }
  if (!(core::magnitude(side) > 0.0)) return std::nullopt;
  const Vector3 unit_side = core::normalize(side);
  for (int k = 0; k <= kProfileChecks; ++k)
    if (core::dot(at(static_cast<double>(k) / kProfileChecks) - origin, unit_side) <
        -kProfileOnCircle * scale)
      return std::nullopt;
  const double radial = core::dot(d - axis * along, unit_side);
  return TurnedCircle{origin, axis, radial, along, radius};
}

// The foot of the last search along a curve.
struct Foot {
  std::optional<core::Point2> uv;
  bool searched = false;  // set once the distance came from the search
};

// The distance of `p` from the surface: closed form on a plane, on a
// sphere written as one, on a surface known for a cylinder and on a turned
// circle, else the bounded nearest-point search; none where the search
// finds nothing. The search settles poorly on a sphere beside its poles,
// where a boolean may have turned them (a cut edge within 1e-7 of the
// sphere was found 1.6 mm off it, and the file declared that uncertainty),
// and slowly on turned circles (a ring's export took 0.6 s).
//
// Where the search runs and `foot` holds a foot, it starts there in place of
// the grid over the whole surface, and `foot` takes the new one.
std::optional<double> surface_distance(const g::Surface& surface, const FaceForm& form,
                                       const std::optional<TurnedCircle>& turned, const Point3& p,
                                       Foot* foot = nullptr) {
  if (turned) {
    const Vector3 d = p - turned->origin;
    const double h = core::dot(d, turned->axis);
    const double rho = core::magnitude(d - turned->axis * h);
    return std::abs(std::hypot(rho - turned->radial, h - turned->along) - turned->radius);
  }
  if (const auto* plane = std::get_if<g::Plane>(&surface.kind)) {
    const Vector3 n = core::cross(plane->p - plane->o, plane->q - plane->o);
    const double length = core::magnitude(n);
    if (!(length > 0.0)) return std::nullopt;
    return std::abs(core::dot(p - plane->o, n)) / length;
  }
  if (const auto* sphere = std::get_if<g::SphericalSurface>(&surface.kind);
      sphere && g::is_similarity(sphere->transform)) {
    // The centre and radius the file's SPHERICAL_SURFACE carries.
    const Point3 centre = core::transform_point(sphere->transform, sphere->entity.center);
    const double radius = sphere->entity.radius * core::magnitude(sphere->transform.cols[0]);
    return std::abs(core::distance(p, centre) - radius);
  }
  if (const auto* torus = std::get_if<g::ToroidalSurface>(&surface.kind);
      torus && g::is_similarity(torus->transform)) {
    // The ring the file's TOROIDAL_SURFACE carries (a spline face written as
    // one, analytic_faces.hpp).
    const core::Matrix4& m = torus->transform;
    const double scale = core::magnitude(m.cols[0]);
    const Point3 centre = core::transform_point(m, torus->entity.center);
    const Vector3 axis = core::normalize(m.cols[2].truncate());
    const Vector3 d = p - centre;
    const double h = core::dot(d, axis);
    const double rho = core::magnitude(d - axis * h);
    return std::abs(std::hypot(rho - torus->entity.large_radius * scale, h) -
                    torus->entity.small_radius * scale);
  }
  // Only a surface shown to lie on its cylinder is measured on it: the
  // bound is added to every distance, and a ruled loft's side taken for the
  // cylinder through three points of its rail lies hundreds of millimetres
  // off it by that bound, which the file would then declare.
  if (const auto* cylinder = std::get_if<CylinderForm>(&form);
      cylinder && cylinder->surface_bound <= kProvenOnFace) {
    const Vector3 d = p - cylinder->origin;
    const Vector3 radial = d - cylinder->axis * core::dot(d, cylinder->axis);
    return std::abs(core::magnitude(radial) - cylinder->radius) + cylinder->surface_bound;
  }
  if (const auto* revolution = std::get_if<g::RevolutedCurve>(&surface.kind)) {
    // A straight profile is written as the cylinder or cone it turns, which
    // runs on past the profile's ends: measured on that entity.
    if (const std::optional<CylinderPlacement> c = revolution_as_cylinder(*revolution)) {
      const Vector3 d = p - c->location;
      return std::abs(core::magnitude(d - c->axis * core::dot(d, c->axis)) - c->radius);
    }
    if (const std::optional<ConePlacement> c = revolution_as_cone(*revolution)) {
      const Vector3 d = p - c->location;
      const double h = core::dot(d, c->axis);
      const double rho = core::magnitude(d - c->axis * h);
      return std::abs(rho - (c->radius + h * std::tan(c->semi_angle))) * std::cos(c->semi_angle);
    }
  }
  const std::optional<core::Point2> uv = foot != nullptr && foot->uv
                                             ? g::bounded_nearest_parameter(surface, p, *foot->uv)
                                             : g::bounded_nearest_parameter(surface, p);
  if (foot != nullptr) *foot = {uv, true};
  if (!uv) return std::nullopt;
  return core::distance(surface.evaluate(uv->x, uv->y), p);
}

// What a reader takes for the edge: an intersection curve's leader.
const g::Curve& read_curve(const g::Curve& curve) {
  const g::Curve* written = &curve;
  while (const auto* intersection = std::get_if<g::IntersectionCurve>(&written->kind))
    written = &intersection->leader.get();
  return *written;
}

struct Face {
  const g::Surface* surface;
  const FaceForm* form;
  const std::optional<TurnedCircle>* turned;
};

// The parameters at which a curve is measured: `samples` evenly spaced, and
// the middle of every knot span of a spline, where a curve fitted through
// points strays most from a surface fitted apart from it (a shelled loft's
// rail, 125 spans, measured 1.75e-6 off its face between the 50 even
// samples, which found 1e-6), up to kMostSpanMiddles of them.
constexpr std::size_t kMostSpanMiddles = 2048;

std::vector<double> even_parameters(double t0, double t1, int samples) {
  std::vector<double> ts;
  ts.reserve(static_cast<std::size_t>(samples));
  for (int k = 0; k < samples; ++k)
    ts.push_back(k + 1 == samples ? t1 : t0 + (t1 - t0) * k / (samples - 1));
  return ts;
}

std::vector<double> measured_parameters(const g::Curve& curve, double t0, double t1, int samples) {
  std::vector<double> ts = even_parameters(t0, t1, samples);
  const std::vector<double>* knots = nullptr;
  if (const auto* b = std::get_if<g::BsplineCurve<Point3>>(&curve.kind))
    knots = &b->knot_vec().as_slice();
  else if (const auto* n = std::get_if<g::NurbsCurve<core::Vector4>>(&curve.kind))
    knots = &n->knot_vec().as_slice();
  if (knots != nullptr && knots->size() <= kMostSpanMiddles + 1) {
    for (std::size_t i = 0; i + 1 < knots->size(); ++i) {
      const double a = std::max((*knots)[i], t0), b = std::min((*knots)[i + 1], t1);
      if (b > a) ts.push_back(0.5 * (a + b));
    }
  }
  std::sort(ts.begin(), ts.end());
  ts.erase(std::unique(ts.begin(), ts.end()), ts.end());
  return ts;
}

// Local largest distances refined, the largest first, and the golden-section
// steps each takes between the neighbouring measured parameters.
constexpr std::size_t kRefinedPeaks = 8;
constexpr int kGoldenSteps = 12;
// Searches over the whole surface that confirm the largest distance.
constexpr int kConfirmations = 4;

struct Measured {
  double t;
  double d;
  Foot foot;
};

// d(curve, F) over the faces at the measured parameters (0 where none is
// measured), each search started from the foot of the point before; a
// curve proven on a face in closed form is not sampled there. The largest
// local distances are then sought between their neighbours, and the largest
// found is measured again from the grid: a run of feet may have settled on
// a farther foot than the surface's nearest.
double deviation(const g::Curve& curve, std::span<const Face> faces, int samples) {
  const auto [t0, t1] = curve.parameter_range();
  if (!std::isfinite(t0) || !std::isfinite(t1)) return 0.0;
  double worst = 0.0;
  std::vector<double> spread, even;
  std::vector<Measured> run;
  for (const Face& face : faces) {
    const std::optional<double> bound = edge_on_face_bound(curve, *face.form);
    if (bound && *bound <= kProvenOnFace) continue;
    // A line on a plane is on it where its ends are.
    const bool straight = std::holds_alternative<g::Line<Point3>>(curve.kind) &&
                          std::holds_alternative<g::Plane>(face.surface->kind);
    if (straight) {
      for (const double t : {t0, t1})
        if (const auto d =
                surface_distance(*face.surface, *face.form, *face.turned, curve.evaluate(t));
            d && std::isfinite(*d))
          worst = std::max(worst, *d);
      continue;
    }
    const auto at = [&](double t, Foot foot) {
      const std::optional<double> d =
          surface_distance(*face.surface, *face.form, *face.turned, curve.evaluate(t), &foot);
      return Measured{t, d && std::isfinite(*d) ? *d : -1.0, foot};
    };
    // Faces measured in closed form keep the even samples: their edges are
    // exact curves or ones rebuilt through the crossing, which the rebuild
    // measures between its points.
    run.clear();
    run.push_back(at(t0, {}));
    const bool searched = run.back().foot.searched;
    if (searched && spread.empty()) spread = measured_parameters(curve, t0, t1, samples);
    if (!searched && even.empty()) even = even_parameters(t0, t1, samples);
    Foot foot = run.back().foot;
    for (const double t : searched ? spread : even) {
      if (t == t0) continue;
      run.push_back(at(t, foot));
      if (run.back().foot.uv) foot = run.back().foot;
    }
    if (!searched) {
      for (const Measured& m : run) worst = std::max(worst, m.d);
      continue;
    }
    // The peaks: measured points at least as far as their neighbours.
    std::vector<std::size_t> peaks;
    for (std::size_t i = 0; i < run.size(); ++i)
      if (run[i].d > 0.0 && (i == 0 || run[i].d >= run[i - 1].d) &&
          (i + 1 == run.size() || run[i].d >= run[i + 1].d))
        peaks.push_back(i);
    std::sort(peaks.begin(), peaks.end(),
              [&](std::size_t a, std::size_t b) { return run[a].d > run[b].d; });
    if (peaks.size() > kRefinedPeaks) peaks.resize(kRefinedPeaks);
    const std::size_t measured = run.size();
    for (const std::size_t i : peaks) {
      // Golden-section search for the largest distance between the
      // neighbours.
      constexpr double kRatio = 0.6180339887498949;
      double a = run[i > 0 ? i - 1 : i].t, b = run[i + 1 < measured ? i + 1 : i].t;
      const Foot start = run[i].foot;
      Measured c = at(b - kRatio * (b - a), start), e = at(a + kRatio * (b - a), start);
      for (int step = 0; step < kGoldenSteps && b > a; ++step) {
        if (c.d >= e.d) {
          b = e.t;
          e = c;
          c = at(b - kRatio * (b - a), start);
        } else {
          a = c.t;
          c = e;
          e = at(a + kRatio * (b - a), start);
        }
        run.push_back(c.d >= e.d ? c : e);
      }
    }
    // The largest, confirmed by a search over the whole surface; once the
    // confirmed one stays the largest it is the face's figure. Every
    // distance found is one to a point of the surface, so one left
    // unconfirmed can only overstate the figure.
    for (int check = 0; check < kConfirmations; ++check) {
      const auto largest = std::max_element(
          run.begin(), run.end(), [](const Measured& x, const Measured& y) { return x.d < y.d; });
      if (!(largest->d > 0.0)) break;
      const std::optional<double> d =
          surface_distance(*face.surface, *face.form, *face.turned, curve.evaluate(largest->t));
      const double confirmed = d && std::isfinite(*d) ? std::min(*d, largest->d) : largest->d;
      const bool kept = confirmed >= largest->d;
      largest->d = confirmed;
      if (kept) break;
    }
    for (const Measured& m : run) worst = std::max(worst, m.d);
  }
  return worst;
}

// ------------------------------------------------ rebuilding a straying edge

// A few Newton steps on S₀(a) − S₁(b) = 0 with the point kept in the plane
// through `near` normal to n₀ × n₁ (a = (u₀, v₀), b = (u₁, v₁)): the general
// search stops once its steps fall below 1e-6 in the parameters, which
// leaves its points up to a few 1e-6 off a torus, and so would every curve
// fitted through them. Returns the point on S₀, or the start where a step
// cannot be solved.
constexpr int kPolishSteps = 4;

g::IntersectionPoint polished(const g::Surface& s0, const g::Surface& s1, g::IntersectionPoint x,
                              const Point3& near) {
  for (int step = 0; step < kPolishSteps; ++step) {
    const Point3 p0 = s0.evaluate(x.parameter0.x, x.parameter0.y);
    const Point3 p1 = s1.evaluate(x.parameter1.x, x.parameter1.y);
    const Vector3 a_u = s0.u_derivative(x.parameter0.x, x.parameter0.y);
    const Vector3 a_v = s0.v_derivative(x.parameter0.x, x.parameter0.y);
    const Vector3 b_u = s1.u_derivative(x.parameter1.x, x.parameter1.y);
    const Vector3 b_v = s1.v_derivative(x.parameter1.x, x.parameter1.y);
    const Vector3 tangent = core::cross(core::cross(a_u, a_v), core::cross(b_u, b_v));
    const auto d = g::plane_held_newton_step(p0, a_u, a_v, p1, b_u, b_v, tangent, near);
    if (!d) return x;
    const auto [du0, dv0, du1, dv1] = *d;
    x.parameter0 = {x.parameter0.x + du0, x.parameter0.y + dv0};
    x.parameter1 = {x.parameter1.x + du1, x.parameter1.y + dv1};
  }
  x.point = s0.evaluate(x.parameter0.x, x.parameter0.y);
  return x;
}

// |n₀ × n₁| at a point of both surfaces.
double crossing_sine(const g::Surface& s0, const g::Surface& s1, const g::IntersectionPoint& x) {
  const Vector3 n0 = core::cross(s0.u_derivative(x.parameter0.x, x.parameter0.y),
                                 s0.v_derivative(x.parameter0.x, x.parameter0.y));
  const Vector3 n1 = core::cross(s1.u_derivative(x.parameter1.x, x.parameter1.y),
                                 s1.v_derivative(x.parameter1.x, x.parameter1.y));
  const double scale = core::magnitude(n0) * core::magnitude(n1);
  return scale > 0.0 ? core::magnitude(core::cross(n0, n1)) / scale : 0.0;
}

// The points of the two surfaces' crossing nearest to the model curve's
// points at `ts`, the ends the edge's vertices; none where a search fails,
// runs off (see kCrossingReach) or the faces meet too flatly.
std::optional<std::vector<Point3>> crossing_points(const g::Curve& curve, const Face (&faces)[2],
                                                   std::span<const double> ts, const Point3& start,
                                                   const Point3& end, double reach) {
  std::vector<Point3> points;
  points.reserve(ts.size());
  std::optional<core::Point2> hint0, hint1;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    if (i == 0 || i + 1 == ts.size()) {
      points.push_back(i == 0 ? start : end);
      continue;
    }
    const Point3 near = curve.evaluate(ts[i]);
    auto found = g::nearest_intersection_point(*faces[0].surface, *faces[1].surface, near,
                                               g::kIntersectionTrials, hint0, hint1);
    if (found) found = polished(*faces[0].surface, *faces[1].surface, *found, near);
    if (!found || !(core::distance(found->point, near) <= reach)) return std::nullopt;
    if (!(crossing_sine(*faces[0].surface, *faces[1].surface, *found) >= kLeastCrossingSine))
      return std::nullopt;
    hint0 = found->parameter0;
    hint1 = found->parameter1;
    points.push_back(found->point);
  }
  return points;
}

double distance_from_line(const Point3& p, const Point3& a, const Vector3& unit) {
  const Vector3 d = p - a;
  return core::magnitude(d - unit * core::dot(d, unit));
}

// The line or circular arc through `points` in their order, where every
// inner one lies within kExactFormTolerance of it and the ends (the edge's
// vertices, which the arc is pinned to) within `ends`.
std::optional<g::Curve> exact_form(const std::vector<Point3>& points, double ends) {
  const std::size_t n = points.size();
  if (n < 5) return std::nullopt;
  const Point3& a = points.front();
  const Point3& b = points.back();
  const auto inner = [&](auto&& near) {
    return std::all_of(points.begin() + 1, points.end() - 1, near);
  };
  // The line through the second and the last but one point.
  const double span = core::distance(points[1], points[n - 2]);
  if (span > 0.0) {
    const Vector3 unit = (points[n - 2] - points[1]) / span;
    const auto off = [&](const Point3& p) { return distance_from_line(p, points[1], unit); };
    if (off(a) <= ends && off(b) <= ends &&
        inner([&](const Point3& p) { return off(p) <= kExactFormTolerance; }))
      return g::Curve(g::Line<Point3>{a, b});
  }
  // The circle through points a quarter, half and three quarters of the way.
  const std::optional<g::PointsCircle> circle =
      g::circle_through(points[n / 4], points[n / 2], points[3 * n / 4]);
  if (!circle) return std::nullopt;
  const Point3 centre = circle->centre;
  const double radius = circle->radius;
  const Vector3 normal = circle->normal;
  const auto within = [&](const Point3& x, double tolerance) {
    return std::abs(core::distance(x, centre) - radius) <= tolerance &&
           std::abs(core::dot(x - centre, normal)) <= tolerance;
  };
  const bool round = within(a, ends) && within(b, ends) &&
                     inner([&](const Point3& x) { return within(x, kExactFormTolerance); });
  const bool closed = core::distance(a, b) <= ends;
  if (!round || !(radius > 0.0)) return std::nullopt;
  // The points run counter-clockwise about `normal`, from a.
  const Vector3 x = core::normalize((a - centre) - normal * core::dot(a - centre, normal));
  const Vector3 y = core::cross(normal, x);
  double angle = 2.0 * std::numbers::pi;
  if (!closed) {
    angle = std::atan2(core::dot(b - centre, y), core::dot(b - centre, x));
    if (angle <= 0.0) angle += 2.0 * std::numbers::pi;
  }
  const core::Matrix4 placement = core::Matrix4::from_cols(
      {x.x * radius, x.y * radius, x.z * radius, 0.0},
      {y.x * radius, y.y * radius, y.z * radius, 0.0}, {normal.x, normal.y, normal.z, 0.0},
      {centre.x, centre.y, centre.z, 1.0});
  g::Curve arc = g::transformed(g::Curve(g::unit_circle_arc(0.0, angle)), placement);
  // Its ends exactly at the vertices, as the edge's are.
  if (auto* nurbs = std::get_if<g::NurbsCurve<core::Vector4>>(&arc.kind)) {
    auto control = nurbs->control_points();
    const auto set = [](core::Vector4& h, const Point3& at) {
      h = core::Vector4(at.x * h.w, at.y * h.w, at.z * h.w, h.w);
    };
    set(control.front(), a);
    set(control.back(), b);
    arc = g::Curve(g::NurbsCurve<core::Vector4>(nurbs->knot_vec(), std::move(control)));
  }
  return arc;
}

// A curve through the two faces' crossing in place of `curve`, and its
// deviation, where one nearer both faces than the model's is found; none
// otherwise.
struct Refit {
  g::Curve curve;
  double deviation;
};

std::optional<Refit> refit(const g::Curve& curve, const Face (&faces)[2], const Point3& start,
                           const Point3& end, double was) {
  const auto [t0, t1] = curve.parameter_range();
  if (!std::isfinite(t0) || !std::isfinite(t1) || !(t1 > t0)) return std::nullopt;
  double length = 0.0;
  for (int k = 1; k < kDeviationSamples; ++k)
    length += core::distance(curve.evaluate(t0 + (t1 - t0) * k / (kDeviationSamples - 1)),
                             curve.evaluate(t0 + (t1 - t0) * (k - 1) / (kDeviationSamples - 1)));
  if (!(was <= kLooseFollow * length)) return std::nullopt;
  const double reach = kCrossingReach * was + kUncertainty;
  // The ends are the edge's vertices, which the boolean may have left a few
  // 1e-7 off a face: no curve through them comes closer there.
  double ends = 0.0;
  for (const Face& face : faces)
    for (const Point3& p : {start, end})
      if (const auto d = surface_distance(*face.surface, *face.form, *face.turned, p))
        ends = std::max(ends, *d);
  const double aim = std::max(kRefitAim, 1.5 * ends);
  for (std::size_t spans = kFirstRefitSpans; spans <= kMostRefitSpans; spans *= 2) {
    std::vector<double> ts(spans + 1);
    for (std::size_t i = 0; i <= spans; ++i)
      ts[i] =
          i == spans ? t1 : t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(spans);
    const auto points = crossing_points(curve, faces, ts, start, end, reach);
    if (!points) return std::nullopt;
    std::optional<g::Curve> rebuilt =
        exact_form(*points, std::max(kExactFormTolerance, 2.0 * ends));
    if (!rebuilt) {
      // Parameters by chord length over the model's range: a point of an
      // intersection curve lies in its leader's normal plane, which turns
      // at once at a polyline leader's corners, so the points do not follow
      // the leader's parameter smoothly, and a curve through them at it
      // would swing between them.
      std::vector<double> along(points->size(), 0.0);
      for (std::size_t i = 1; i < points->size(); ++i)
        along[i] = along[i - 1] + core::distance((*points)[i], (*points)[i - 1]);
      if (!(along.back() > 0.0)) return std::nullopt;
      const double total = along.back();
      for (std::size_t i = 0; i < along.size(); ++i)
        along[i] = i + 1 == along.size() ? t1 : t0 + (t1 - t0) * along[i] / total;
      auto fitted = g::interpolate_bspline_curve(along, *points);
      if (!fitted) return std::nullopt;
      rebuilt = g::Curve(std::move(fitted).value());
    }
    // Measured between the points it passes through, where it strays most.
    const double d = deviation(*rebuilt, faces, static_cast<int>(2 * spans + 1));
    if (d <= aim || spans * 2 > kMostRefitSpans) {
      if (!(d < was)) return std::nullopt;
      return Refit{std::move(*rebuilt), d};
    }
  }
  return std::nullopt;
}

}  // namespace

WrittenEdges written_edges(const CompressedShell& shell,
                           std::span<const std::optional<g::Surface>> surfaces) {
  std::vector<const g::Surface*> written;
  written.reserve(shell.faces.size());
  for (std::size_t f = 0; f < shell.faces.size(); ++f)
    written.push_back(f < surfaces.size() && surfaces[f] ? &*surfaces[f] : &shell.faces[f].surface);
  std::vector<FaceForm> forms;
  forms.reserve(shell.faces.size());
  std::vector<std::optional<TurnedCircle>> turned;
  turned.reserve(shell.faces.size());
  for (const g::Surface* surface : written) {
    forms.push_back(face_form(*surface));
    turned.push_back(turned_circle(*surface));
  }
  std::vector<std::vector<std::size_t>> faces_of(shell.edges.size());
  for (std::size_t f = 0; f < shell.faces.size(); ++f)
    for (const auto& wire : shell.faces[f].boundaries)
      for (const CompressedEdgeIndex& use : wire)
        if (use.index < faces_of.size() &&
            std::find(faces_of[use.index].begin(), faces_of[use.index].end(), f) ==
                faces_of[use.index].end())
          faces_of[use.index].push_back(f);
  WrittenEdges out;
  std::vector<Face> faces;
  for (std::size_t e = 0; e < shell.edges.size(); ++e) {
    faces.clear();
    for (const std::size_t f : faces_of[e]) faces.push_back({written[f], &forms[f], &turned[f]});
    const g::Curve& model = shell.edges[e].curve;
    double d = deviation(read_curve(model), faces, kDeviationSamples);
    const auto [first, second] = shell.edges[e].vertices;
    if (d > kUncertainty && faces.size() == 2 && first < shell.vertices.size() &&
        second < shell.vertices.size()) {
      const Face pair[2] = {faces[0], faces[1]};
      // A search that stops on geometry it cannot follow leaves the edge as
      // the model has it: the file is written as it was before.
      std::optional<Refit> better;
      try {
        better = refit(model, pair, shell.vertices[first], shell.vertices[second], d);
      } catch (const base::KernelPanic&) {
        better.reset();
      }
      if (better) {
        // Held only once an edge is rebuilt: most shells keep every curve.
        out.replaced.resize(shell.edges.size());
        out.replaced[e] = std::move(better->curve);
        d = better->deviation;
      }
    }
    out.deviation = std::max(out.deviation, d);
  }
  return out;
}

}  // namespace vantorel::kernel::io::save
