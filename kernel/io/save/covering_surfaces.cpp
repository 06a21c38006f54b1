#include "kernel/io/save/covering_surfaces.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/placement_inverse.hpp"
#include "kernel/io/save/step_surface_entities.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Point3;
using core::Vector3;
using core::Vector4;
using topology::CompressedEdgeIndex;
using topology::CompressedShell;

// Points of each edge at which the face's reach along the profile is found.
constexpr int kEdgeSamples = 16;
// Foot-point steps on the profile's continuation.
constexpr int kFootSteps = 40;
// A point counts as past an end when it lies this far beyond it along the
// end tangent, relative to the profile's size (far inside the file's
// uncertainty, so that faces ending on their profile's ends are written as
// before); the extension then runs on by this share of itself, so that the
// patch's border clears the edge.
constexpr double kPastEnd = 1e-9;
constexpr double kOverrun = 1e-2;
// Points of the profile among which a point past an end must lie nearest to
// that end: a point beyond the tangent of a long arc's end may lie beside
// the arc's other part, which no continuation should reach.
constexpr int kProfileSamples = 32;
// Bisection steps that find where a continuation reaches the axis: enough
// to halve any parameter range down to its last bit.
constexpr int kAxisBisections = 200;

// The blossom f(a₁, …, a_p) of the polynomial piece on span [U_k, U_{k+1}]
// (de Boor's steps with a_r at level r).
Vector4 blossom(const std::vector<double>& u, const std::vector<Vector4>& q, std::size_t p,
                std::size_t k, const std::vector<double>& args) {
  std::vector<Vector4> d(q.begin() + static_cast<std::ptrdiff_t>(k - p),
                         q.begin() + static_cast<std::ptrdiff_t>(k + 1));
  for (std::size_t r = 1; r <= p; ++r)
    for (std::size_t j = p; j >= r; --j) {
      const std::size_t i = k - p + j;
      const double alpha = (args[r - 1] - u[i]) / (u[i + p + 1 - r] - u[i]);
      d[j] = d[j - 1] * (1.0 - alpha) + d[j] * alpha;
    }
  return d[p];
}

// A profile point in the meridian plane: distance from the axis, height
// along it (both in the revolution's own frame).
struct Meridian {
  double radial = 0.0, height = 0.0;
};

struct Axis {
  Point3 origin;
  Vector3 unit;

  Meridian of(const Point3& p) const {
    const Vector3 d = p - origin;
    const double h = core::dot(d, unit);
    return {core::magnitude(d - unit * h), h};
  }
  // The meridian image of a profile tangent at p.
  Meridian tangent(const Point3& p, const Vector3& t) const {
    const Vector3 d = p - origin;
    const Vector3 radial = d - unit * core::dot(d, unit);
    const double rho = core::magnitude(radial);
    return {rho > 0.0 ? core::dot(radial, t) / rho : 0.0, core::dot(unit, t)};
  }
};

double dot(const Meridian& a, const Meridian& b) {
  return a.radial * b.radial + a.height * b.height;
}
Meridian minus(const Meridian& a, const Meridian& b) {
  return {a.radial - b.radial, a.height - b.height};
}

// The profile parameter past the end `at` (towards `outward`, ±1) whose
// meridian point is the foot of `m`, found on the profile's continuation;
// none where the steps do not settle within one profile length past it.
std::optional<double> foot_past(const g::NurbsCurve<Vector4>& profile, const Axis& axis,
                                const Meridian& m, double at, double outward, double length) {
  double t = at;
  for (int step = 0; step < kFootSteps; ++step) {
    const auto [p, d] = profile.evaluate_with_derivative(t);
    const Meridian tangent = axis.tangent(p, d);
    const double speed = dot(tangent, tangent);
    if (!(speed > 0.0)) return std::nullopt;
    const double dt = dot(minus(m, axis.of(p)), tangent) / speed;
    t += dt;
    if (!std::isfinite(t) || (t - at) * outward > length) return std::nullopt;
    if (std::abs(dt) <= 1e-14 * length) break;
  }
  return t;
}

// Where the profile's continuation from `at` (its end point `from`, off the
// axis) to `to` first reaches the axis, found by bisection on its signed
// distance from the axis in the end's meridian plane; none where it stays
// on the end's side.
std::optional<double> axis_crossing(const g::NurbsCurve<Vector4>& profile, const Axis& axis,
                                    const Point3& from, double at, double to) {
  const Vector3 d = from - axis.origin;
  const Vector3 radial = d - axis.unit * core::dot(d, axis.unit);
  const double rho = core::magnitude(radial);
  if (!(rho > 0.0)) return std::nullopt;
  const Vector3 side = radial / rho;
  const auto signed_radial = [&](double t) {
    return core::dot(profile.evaluate(t) - axis.origin, side);
  };
  if (!(signed_radial(to) <= 0.0)) return std::nullopt;
  double inside = at, outside = to;
  for (int step = 0; step < kAxisBisections; ++step) {
    const double mid = 0.5 * (inside + outside);
    if (mid == inside || mid == outside) break;
    (signed_radial(mid) > 0.0 ? inside : outside) = mid;
  }
  return outside;
}

std::optional<g::Surface> covering_revolution(const CompressedShell& shell,
                                              const topology::CompressedFace& face,
                                              const g::RevolutedCurve& revolution) {
  if (revolution_as_cylinder(revolution) || revolution_as_cone(revolution)) return std::nullopt;
  const std::optional<g::NurbsCurve<Vector4>> profile = g::curve_to_nurbs(revolution.entity.curve);
  if (!profile) return std::nullopt;
  const std::optional<core::Matrix4> inverse = g::placement_inverse(revolution.transform);
  if (!inverse) return std::nullopt;
  const double axis_length = core::magnitude(revolution.entity.revolution.axis);
  if (!(axis_length > 0.0)) return std::nullopt;
  const Axis axis{revolution.entity.revolution.origin,
                  revolution.entity.revolution.axis / axis_length};
  const auto [t0, t1] = profile->parameter_range();
  if (!(std::isfinite(t0) && std::isfinite(t1) && t1 > t0)) return std::nullopt;
  const double length = t1 - t0;

  struct End {
    double at, outward;
    Point3 point;
    Meridian meridian, direction;  // direction: the unit outward tangent
    bool usable = false;
    double reach;  // the farthest foot parameter found past it
  };
  End ends[2] = {{t0, -1.0, {}, {}, {}, false, t0}, {t1, 1.0, {}, {}, {}, false, t1}};
  double size = 0.0;
  for (End& end : ends) {
    const auto [p, d] = profile->evaluate_with_derivative(end.at);
    end.point = p;
    end.meridian = axis.of(p);
    const Meridian t = axis.tangent(p, d * end.outward);
    const double speed = std::sqrt(dot(t, t));
    // An end on the axis is a pole: nothing lies past it.
    end.usable = end.meridian.radial > 0.0 && speed > 0.0;
    if (end.usable) end.direction = {t.radial / speed, t.height / speed};
    size = std::max(size, std::abs(end.meridian.radial) + std::abs(end.meridian.height));
  }
  if (!ends[0].usable && !ends[1].usable) return std::nullopt;
  const double past = kPastEnd * std::max(size, 1.0);
  // A closed profile (a ring's whole tube) has no ends to run past.
  if (core::distance(ends[0].point, ends[1].point) <= past) return std::nullopt;
  std::vector<Meridian> samples;
  for (int k = 0; k <= kProfileSamples; ++k)
    samples.push_back(
        axis.of(profile->evaluate(k == kProfileSamples ? t1 : t0 + length * k / kProfileSamples)));
  // Whether the end sample (0 or the last) is the one nearest m.
  const auto nearest_to_end = [&](const Meridian& m, bool last) {
    const std::size_t end = last ? samples.size() - 1 : 0;
    const Meridian d = minus(m, samples[end]);
    const double to_end = dot(d, d);
    for (std::size_t k = 0; k < samples.size(); ++k) {
      const Meridian e = minus(m, samples[k]);
      if (k != end && dot(e, e) < to_end) return false;
    }
    return true;
  };

  for (const auto& wire : face.boundaries)
    for (const CompressedEdgeIndex& use : wire) {
      if (use.index >= shell.edges.size()) continue;
      const g::Curve& curve = shell.edges[use.index].curve;
      const auto [a, b] = curve.parameter_range();
      if (!(std::isfinite(a) && std::isfinite(b))) continue;
      for (int k = 0; k <= kEdgeSamples; ++k) {
        const double s = k == kEdgeSamples ? b : a + (b - a) * k / kEdgeSamples;
        const Meridian m = axis.of(core::transform_point(*inverse, curve.evaluate(s)));
        for (End& end : ends) {
          if (!end.usable || !(dot(minus(m, end.meridian), end.direction) > past) ||
              !nearest_to_end(m, end.outward > 0.0))
            continue;
          const std::optional<double> foot =
              foot_past(*profile, axis, m, end.at, end.outward, length);
          if (!foot) return std::nullopt;
          if ((*foot - end.reach) * end.outward > 0.0) end.reach = *foot;
        }
      }
    }
  double lo = ends[0].reach - kOverrun * (ends[0].at - ends[0].reach);
  double hi = ends[1].reach + kOverrun * (ends[1].reach - ends[1].at);
  // A face that reaches the axis past an end (a shelled ball's inner wall
  // running up to the pole where the opening touches it) is written with
  // its profile ending on the axis, a pole at the patch's border: run on
  // past it, the patch would fold through the axis and put the pole inside
  // its own domain, which readers trim wrongly (a cap went missing).
  for (std::size_t k = 0; k < 2; ++k) {
    const End& end = ends[k];
    double& bound = k == 0 ? lo : hi;
    if (!end.usable || !((bound - end.at) * end.outward > 0.0)) continue;
    if (const std::optional<double> pole = axis_crossing(*profile, axis, end.point, end.at, bound))
      bound = *pole;
  }
  if (!(lo < t0) && !(hi > t1)) return std::nullopt;
  std::optional<g::NurbsCurve<Vector4>> extended =
      extended_nurbs_curve(*profile, std::min(lo, t0), std::max(hi, t1));
  if (!extended) return std::nullopt;
  g::RevolutedCurve covering = revolution;
  covering.entity.curve = g::Curve(std::move(*extended));
  return g::Surface(std::move(covering));
}

}  // namespace

std::optional<g::NurbsCurve<Vector4>> extended_nurbs_curve(const g::NurbsCurve<Vector4>& curve,
                                                           double t0, double t1) {
  const std::size_t p = curve.degree();
  const std::vector<double>& u = curve.knot_vec().as_slice();
  const std::vector<Vector4>& q = curve.control_points();
  const std::size_t n = q.size();
  if (p == 0 || n <= p || u.size() != n + p + 1 || !curve.knot_vec().is_clamped(p))
    return std::nullopt;
  if (!(t0 <= u.front() && t1 >= u.back())) return std::nullopt;
  std::vector<double> knots = u;
  std::vector<Vector4> points = q;
  if (t1 > u.back()) {
    for (std::size_t i = n; i <= n + p; ++i) knots[i] = t1;
    // The last span's polynomial, its end control points taken at the new
    // end knots.
    std::size_t k = n - 1;
    while (k > p && !(u[k] < u[k + 1])) --k;
    for (std::size_t i = n - p; i < n; ++i) {
      std::vector<double> args(knots.begin() + static_cast<std::ptrdiff_t>(i + 1),
                               knots.begin() + static_cast<std::ptrdiff_t>(i + p + 1));
      points[i] = blossom(u, q, p, k, args);
    }
  }
  if (t0 < u.front()) {
    const std::vector<Vector4> back_extended = points;
    const std::vector<double> back_knots = knots;
    for (std::size_t i = 0; i <= p; ++i) knots[i] = t0;
    std::size_t k = p;
    while (k + 1 < n && !(back_knots[k] < back_knots[k + 1])) ++k;
    for (std::size_t i = 0; i < p; ++i) {
      std::vector<double> args(knots.begin() + static_cast<std::ptrdiff_t>(i + 1),
                               knots.begin() + static_cast<std::ptrdiff_t>(i + p + 1));
      points[i] = blossom(back_knots, back_extended, p, k, args);
    }
  }
  for (const Vector4& h : points)
    if (!(h.w > 0.0) || !std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.z))
      return std::nullopt;
  auto built =
      g::NurbsCurve<Vector4>::try_new(g::KnotVec::from_vec(std::move(knots)), std::move(points));
  if (!built.has_value()) return std::nullopt;
  return std::move(built.value());
}

std::vector<std::optional<g::Surface>> covering_surfaces(const CompressedShell& shell) {
  std::vector<std::optional<g::Surface>> out;
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    const auto* revolution = std::get_if<g::RevolutedCurve>(&shell.faces[f].surface.kind);
    if (revolution == nullptr) continue;
    std::optional<g::Surface> covering = covering_revolution(shell, shell.faces[f], *revolution);
    if (!covering) continue;
    out.resize(shell.faces.size());
    out[f] = std::move(covering);
  }
  return out;
}

}  // namespace vantorel::kernel::io::save
