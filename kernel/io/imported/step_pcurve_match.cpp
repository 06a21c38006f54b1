// Notation for the conic images: s₀ … s₄ the sample parameters (quarters of
// the conic's range), Pᵢ the conic's points there, (uᵢ, vᵢ) their (u, v) on
// the surface; A = (u₀, v₀), B = (u₄, v₄), d = B − A, and λ the position of a
// sample's (u, v) along d (0 at A, 1 at B).
#include "kernel/io/imported/step_pcurve_match.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "kernel/geometry/step_surface_search.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io {
namespace {

namespace sg = geometry::step_geometry;
using core::Matrix3;
using core::Matrix4;
using core::Point2;
using core::Point3;
using core::Vector2;
using core::Vector3;
using geometry::Line;
using geometry::Plane;
using geometry::UvCurve;

// The exact-point search's budget per conic sample.
constexpr std::size_t kConicSampleTrials = 30;
constexpr double kTurn = 2.0 * std::numbers::pi;

// Compares coordinate by coordinate, so two points may be up to √3 times the tolerance apart and
// still count as close.
bool close(const Point3& a, const Point3& b) {
  for (std::size_t i = 0; i < 3; ++i) {
    // Written as a negated ≤ so that a NaN coordinate counts as not close.
    if (!(std::abs(a[i] - b[i]) <= kPointTolerance)) return false;
  }
  return true;
}

double at_fraction(const std::pair<double, double>& range, double f) {
  return range.first + f * (range.second - range.first);
}

// The result points into `surface` and must not outlive it; null means any other kind of surface.
const Plane* as_plane(const sg::Surface& surface) {
  const auto* elementary = std::get_if<sg::ElementarySurface>(&surface.kind);
  return elementary == nullptr ? nullptr : std::get_if<Plane>(&elementary->kind);
}

// (u, v) of X − o = u·(p − o) + v·(q − o) + w·n.
Point2 plane_parameters(const Plane& plane, const Point3& x) {
  // The component along n is dropped, so a point off the plane still gets parameters. Callers have
  // to evaluate them back and compare with the point to notice the offset.
  const Vector3 c = geometry::plane_coordinates(plane, x);
  return Point2(c.x, c.y);
}

std::optional<sg::StepParameterCurve> line_image(const Line<Point3>& line, const Plane& plane,
                                                 const sg::Surface& surface) {
  const UvCurve image(
      Line<Point2>{plane_parameters(plane, line.p0), plane_parameters(plane, line.p1)});
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const Point2 uv = image.evaluate(t);
    if (!close(surface.evaluate(uv.x, uv.y), line.p0 + (line.p1 - line.p0) * t))
      return std::nullopt;
  }
  return sg::StepParameterCurve(image, surface);
}

// Whether the surface repeats every 2π in u and in v.
std::pair<bool, bool> periodic_directions(const sg::Surface& surface) {
  // The orientation flag exchanges u and v. A sphere turns in u when it is set, a cylinder or cone
  // in v; a torus turns in both either way.
  const auto elementary = [](const sg::ElementarySurface& e) -> std::pair<bool, bool> {
    if (const auto* s = std::get_if<sg::SphereSurface>(&e.kind))
      return {s->orientation, !s->orientation};
    if (const auto* s = std::get_if<sg::CylinderSurface>(&e.kind))
      return {!s->orientation, s->orientation};
    if (const auto* s = std::get_if<sg::ConeSurface>(&e.kind))
      return {!s->orientation, s->orientation};
    if (std::holds_alternative<sg::TorusSurface>(e.kind)) return {true, true};
    return {false, false};
  };
  // An extrusion can repeat only along its curve, which is u. A revolution repeats in its angle in
  // any case, and in the other direction when its profile is periodic.
  const auto swept = [](const sg::SweptSurface& w) -> std::pair<bool, bool> {
    if (const auto* s = std::get_if<sg::ExtrusionSurface>(&w.kind))
      return {s->curve.is_periodic(), false};
    const auto& r = std::get<sg::RevolutionSurface>(w.kind);
    const bool profile = r.entity.curve.is_periodic();
    return r.orientation ? std::pair{profile, true} : std::pair{true, profile};
  };
  if (const auto* e = std::get_if<sg::ElementarySurface>(&surface.kind)) return elementary(*e);
  if (const auto* w = std::get_if<sg::SweptSurface>(&surface.kind)) return swept(*w);
  return {false, false};
}

// An ellipse on a curved surface as a straight (u, v) segment A → B.
std::optional<sg::StepParameterCurve> ellipse_segment(const std::array<Point3, 5>& points,
                                                      const sg::Surface& surface) {
  std::array<Point2, 5> uv{};
  for (std::size_t i = 0; i < uv.size(); ++i) {
    // Starting from the previous sample's parameters guides the search along the curve; the first
    // sample has nothing to start from.
    const std::optional<Point2> hint = i == 0 ? std::nullopt : std::optional<Point2>(uv[i - 1]);
    const std::optional<Point2> found =
        sg::find_parameter(surface, points[i], hint, kConicSampleTrials);
    if (!found) return std::nullopt;
    uv[i] = *found;
  }
  // Consecutive samples on one sheet of each periodic direction.
  const auto [u_periodic, v_periodic] = periodic_directions(surface);
  // Must run in order, since each sample is moved next to its already corrected predecessor.
  // Angles 0, π/2, π, −π/2, 0 of a full circle become 0, π/2, π, 3π/2, 2π.
  for (std::size_t i = 1; i < uv.size(); ++i) {
    if (u_periodic) uv[i].x = geometry::turned_toward(uv[i].x, uv[i - 1].x);
    if (v_periodic) uv[i].y = geometry::turned_toward(uv[i].y, uv[i - 1].y);
  }
  const Point2 a = uv[0], b = uv[4];
  // Coinciding ends leave no direction d and would make the division by d2 below meaningless. A
  // full circle round a cylinder passes, because unwrapping has put its ends 2π apart.
  if (std::abs(a.x - b.x) <= kPointTolerance && std::abs(a.y - b.y) <= kPointTolerance)
    return std::nullopt;
  const Vector2 d = b - a;
  const double d2 = core::dot(d, d);
  for (std::size_t i = 0; i < uv.size(); ++i) {
    const double lambda = core::dot(uv[i] - a, d) / d2;
    // λ need not be the sample's quarter: the segment has to follow the ellipse's path, not its
    // speed. The negated test also refuses NaN.
    if (!(lambda >= -kSegmentFractionTolerance && lambda <= 1.000001)) return std::nullopt;
    const Point2 foot = a + d * std::clamp(lambda, 0.0, 1.0);
    const Vector2 off = uv[i] - foot;
    if (!(core::dot(off, off) <= kSegmentOffsetSquaredTolerance)) return std::nullopt;
    // A small (u, v) offset can be a large distance in space: 1e-6 radians at radius 1000 is 1e-3.
    // So the foot on the segment is also compared as a point.
    if (!close(surface.evaluate(foot.x, foot.y), points[i])) return std::nullopt;
  }
  return sg::StepParameterCurve(UvCurve(Line<Point2>{a, b}), surface);
}

}  // namespace

bool same_surface(const sg::Surface& a, const sg::Surface& b) {
  if (a == b) return true;
  const auto [au, av] = a.parameter_range();
  const auto [bu, bv] = b.parameter_range();
  // An infinite end has no value to take fractions of, so unbounded surfaces match by structural
  // equality alone.
  for (const geometry::ParameterBounds* bounds : {&au, &av, &bu, &bv}) {
    if (!bounds->first.is_bounded() || !bounds->second.is_bounded()) return false;
  }
  const std::pair a_u(au.first.value, au.second.value), a_v(av.first.value, av.second.value);
  const std::pair b_u(bu.first.value, bu.second.value), b_v(bv.first.value, bv.second.value);
  constexpr std::array<std::pair<double, double>, 5> kFractions = {
      {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {0.5, 0.5}}};
  // Fractions pair up points even when the two ranges differ in length, but exchanged or reversed
  // parameters put different points at the same corner.
  for (const auto& [s, r] : kFractions) {
    const Point3 pa = a.evaluate(at_fraction(a_u, s), at_fraction(a_v, r));
    const Point3 pb = b.evaluate(at_fraction(b_u, s), at_fraction(b_v, r));
    if (!close(pa, pb)) return false;
  }
  return true;
}

// The result points into curve.associated_geometry and is valid only while that list is unchanged.
// When several entries fit, their order decides.
const sg::AssociatedGeometry* find_matching_pcurve(const sg::SurfaceCurve& curve,
                                                   const sg::Surface& target) {
  for (const sg::AssociatedGeometry& entry : curve.associated_geometry) {
    if (!entry.pcurve) continue;
    if (!(entry.surface.get() == target) && !same_surface(entry.surface.get(), target)) continue;
    const std::pair<double, double> pcurve_range = entry.pcurve->parameter_range();
    const std::pair<double, double> space_range = curve.curve_3d->parameter_range();
    bool matches = true;
    // Each curve is read at fractions of its own range, so a pcurve over [0, 1] can pair with an
    // arc over [0, π]. An open pcurve running the other way fails at the start.
    for (double f : {0.0, 0.5, 1.0}) {
      const Point2 uv = entry.pcurve->evaluate(at_fraction(pcurve_range, f));
      // Evaluated on the target, not on the entry's surface: the two may be parametrised over
      // different ranges, and the pcurve has to be right for the target.
      const Point3 on_surface = target.evaluate(uv.x, uv.y);
      const Point3 on_curve = curve.curve_3d->evaluate(at_fraction(space_range, f));
      // Squared distances: the bound of about 1e-8 allows 1e-4 in space, looser than the check in
      // close().
      if (!(core::distance2(on_surface, on_curve) <= kMatchDistanceSquared)) {
        matches = false;
        break;
      }
    }
    if (matches) return &entry;
  }
  return nullptr;
}

// Subtracting o turns the images of the two unit points into directions, hence their third
// component 0 against 1 for the position. A placement scaling by 0.5 and centred at (2, 1, 0), on
// the plane with unit x and y axes, gives (0.5, 0, 0), (0, 0.5, 0), (2, 1, 1).
Matrix3 plane_conic_transform(const Matrix4& m, const Plane& plane) {
  const Point2 o = plane_parameters(plane, core::transform_point(m, Point3(0, 0, 0)));
  const Vector2 x = plane_parameters(plane, core::transform_point(m, Point3(1, 0, 0))) - o;
  const Vector2 y = plane_parameters(plane, core::transform_point(m, Point3(0, 1, 0))) - o;
  return Matrix3::from_cols(Vector3(x.x, x.y, 0.0), Vector3(y.x, y.y, 0.0), Vector3(o.x, o.y, 1.0));
}

std::optional<sg::StepParameterCurve> conic_parameter_curve_on(const sg::Conic& conic,
                                                               const sg::Surface& surface) {
  const auto [t0, t1] = conic.entity.range;
  const std::array<double, 5> samples = {t0, (3.0 * t0 + t1) / 4.0, (t0 + t1) / 2.0,
                                         (t0 + 3.0 * t1) / 4.0, t1};
  const sg::Curve curve(conic);
  std::array<Point3, 5> points{};
  for (std::size_t i = 0; i < samples.size(); ++i) points[i] = curve.evaluate(samples[i]);

  if (const Plane* plane = as_plane(surface)) {
    // Kind, range and orientation carry over, so image and conic share their parameter and can be
    // compared at the same samples. A conic that leaves the plane fails that comparison.
    const UvCurve image(geometry::UvConic{
        conic.entity, plane_conic_transform(conic.transform, *plane), conic.orientation});
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const Point2 uv = image.evaluate(samples[i]);
      if (!close(surface.evaluate(uv.x, uv.y), points[i])) return std::nullopt;
    }
    return sg::StepParameterCurve(image, surface);
  }
  if (conic.entity.curve != sg::ConicKind::Ellipse) return std::nullopt;
  return ellipse_segment(points, surface);
}

std::optional<sg::StepParameterCurve> parameter_curve_on(const sg::Curve& curve,
                                                         const sg::Surface& surface) {
  // Surface and intersection curves hand on their space curve or leader; a
  // loop, since files nest them.
  const sg::Curve* c = &curve;
  // Each pass returns or moves c one level down to a curve held inside `curve`, while `surface`
  // stays the same, so every nested level is tested against the original face.
  while (true) {
    if (const auto* line = std::get_if<Line<Point3>>(&c->kind)) {
      const Plane* plane = as_plane(surface);
      if (plane == nullptr) return std::nullopt;
      return line_image(*line, *plane, surface);
    }
    if (const auto* conic = std::get_if<sg::Conic>(&c->kind))
      return conic_parameter_curve_on(*conic, surface);
    if (const auto* pcurve = std::get_if<sg::StepParameterCurve>(&c->kind)) {
      if (!same_surface(*pcurve->surface, surface)) return std::nullopt;
      return *pcurve;
    }
    if (const auto* wrapper = std::get_if<sg::SurfaceCurve>(&c->kind)) {
      if (const sg::AssociatedGeometry* entry = find_matching_pcurve(*wrapper, surface))
        return sg::StepParameterCurve(*entry->pcurve, *entry->surface);
      // On a curved surface the space curve is not tried, so a latitude arc that would have an
      // image as a bare conic gives none when wrapped without a matching pcurve.
      if (as_plane(surface) == nullptr) return std::nullopt;
      c = &*wrapper->curve_3d;
      continue;
    }
    if (const auto* intersection = std::get_if<sg::IntersectionCurve>(&c->kind)) {
      // Lying on one of the two surfaces is enough to go on; a leader that is a line or conic is
      // still sampled against `surface` in a later pass.
      if (!same_surface(*intersection->surface0, surface) &&
          !same_surface(*intersection->surface1, surface))
        return std::nullopt;
      c = &*intersection->leader;
      continue;
    }
    return std::nullopt;  // polylines and spline curves
  }
}

}  // namespace vantorel::kernel::io
