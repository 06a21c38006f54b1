// Offset surfaces of faces.
//
// Notation: S(u, v) the surface point, N(u, v) its unit normal (it may be
// undefined), s the face's sign, d the distance; the exact offset point is
// S − s·d·N. The working box [u₀, u₁] × [v₀, v₁] is the face's part of the
// parameter plane; du, dv (1e-7 of the box) probe across knot lines, hᵤ, h_v
// (1e-5 of the box) difference the normal in the fold-over check. A crease is
// a C¹-or-less knot line of a B-spline kind across which N jumps; the grid
// points on it take the mean of the normals on both sides, and next to it
// only the error along N counts. On the profile path C(t) is the profile in
// the revolution's own frame, M the rigid 3 × 3 block of its placement, and a
// world normal N appears in the profile frame as Mᵀ(sN).
#include "kernel/adapter/edits/offset_surface.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/number_text.hpp"
#include "base/total_order.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/offset_fitting.hpp"
#include "kernel/adapter/edits/offset_impl.hpp"
#include "kernel/adapter/edits/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/bspline_interpolation.hpp"
#include "kernel/geometry/circle_through.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using geometry::Surface;
using offset_detail::defined_normal;

using Answer = base::Result<OffsetSurface, std::string>;

constexpr std::size_t kMaxIterations = 24;
constexpr std::size_t kMaxProfileSamples = 256;

std::string face_text(std::uint32_t face) { return "face " + std::to_string(face) + ": "; }

std::string point_text(const Point3& p) {
  return "(" + base::fixed_number(p.x, 3) + ", " + base::fixed_number(p.y, 3) + ", " +
         base::fixed_number(p.z, 3) + ")";
}

OffsetSurface offset_plane(geometry::Plane plane, double sign, double distance) {
  const Vector3 n = core::normalize(core::cross(plane.p - plane.o, plane.q - plane.o));
  const Vector3 shift = n * (sign * distance);
  plane.o -= shift;
  plane.p -= shift;
  plane.q -= shift;
  return {Surface(plane), 0.0, true};
}

// A spline patch whose control points all lie in one plane (a chamfer's
// flat band, a bilinear patch) lies in it: it moves as that plane, which has
// no border. Fitted instead, its moved patch ended where the old one's box
// did, short of the opening it runs into (a chamfered rim 1.9 mm short for
// a wall of 2), and the export wrote it so. The plane is taken at the box's
// middle, its normal the surface's there; none where a control point lies
// off it by more than 1e-10 of the size or the patch's normal turns over
// somewhere on the box.
template <class Spline>
std::optional<geometry::Plane> planar_patch(const Spline& spline, const Surface& surface,
                                            const ParameterBox& box, double size) {
  std::vector<Point3> points;
  for (const auto& row : spline.control_points())
    for (const auto& c : row) {
      if constexpr (std::is_same_v<std::decay_t<decltype(c)>, core::Vector4>) {
        if (!(c.w > 0.0)) return std::nullopt;
        points.push_back(core::to_point(c));
      } else {
        points.push_back(c);
      }
    }
  const double um = (box.u_lo + box.u_hi) / 2.0, vm = (box.v_lo + box.v_hi) / 2.0;
  const std::optional<Vector3> n = defined_normal(surface, um, vm);
  if (!n) return std::nullopt;
  const Point3 o = surface.evaluate(um, vm);
  const double near = kExactOffsetShare * std::max(size, 1.0);
  for (const Point3& p : points)
    if (!(std::abs(core::dot(p - o, *n)) <= near)) return std::nullopt;
  for (int a = 0; a <= 2; ++a)
    for (int b = 0; b <= 2; ++b) {
      const std::optional<Vector3> m =
          defined_normal(surface, box.u_lo + (box.u_hi - box.u_lo) * a / 2,
                         box.v_lo + (box.v_hi - box.v_lo) * b / 2);
      if (!m || !(core::dot(*m, *n) > 0.0)) return std::nullopt;
    }
  Vector3 along = surface.u_derivative(um, vm);
  along = along - *n * core::dot(along, *n);
  if (!(core::magnitude(along) > 0.0)) return std::nullopt;
  along = core::normalize(along);
  return geometry::Plane{o, o + along, o + core::cross(*n, along)};
}

std::optional<geometry::Plane> planar_spline(const Surface& surface, const ParameterBox& box,
                                             double size) {
  if (const auto* s = std::get_if<geometry::BsplineSurface<Point3>>(&surface.kind))
    return planar_patch(*s, surface, box, size);
  if (const auto* s = std::get_if<geometry::NurbsSurface>(&surface.kind))
    return planar_patch(*s, surface, box, size);
  return std::nullopt;
}

// ---------------------------------------------------------------- profile path

// A circular arc profile (a rational curve whose points lie on one circle)
// moved exactly: its control points scaled about the circle's centre by
// (ρ ± d) / ρ, weights kept, which moves every point of the arc along its
// radius and keeps its parameters. Kept only where it matches the exact
// offset points `exact(t)` to 1e-10 of the size at 33 points, so an arc
// whose plane does not hold the axis (its offset leaves the plane) goes on
// to the fitted profile. A round's ring face along a curved edge and a
// turned barrel are such arcs; fitted, their moved faces strayed 2e-5 from
// the exact offset and the body's volume with them.
template <class Exact>
std::optional<OffsetSurface> offset_arc_profile(const geometry::RevolutedCurve& revolution,
                                                double distance, double size, Exact&& exact) {
  const auto* arc = std::get_if<geometry::NurbsCurve<core::Vector4>>(&revolution.entity.curve.kind);
  if (arc == nullptr || arc->degree() != 2) return std::nullopt;
  const auto [t0, t1] = arc->parameter_range();
  if (!(std::isfinite(t0) && std::isfinite(t1) && t1 > t0)) return std::nullopt;
  // Three points apart on any arc, a whole circle too.
  const Point3 a = arc->evaluate(t0), b = arc->evaluate(t0 + (t1 - t0) / 3.0),
               c = arc->evaluate(t0 + 2.0 * (t1 - t0) / 3.0);
  const std::optional<geometry::PointsCircle> circle = geometry::circle_through(a, b, c);
  if (!circle) return std::nullopt;
  const Point3 centre = circle->centre;
  const double radius = circle->radius;
  if (!(radius > 0.0) || !std::isfinite(radius)) return std::nullopt;
  const double near = kExactOffsetShare * std::max(size, 1.0);
  for (const double grow : {-1.0, 1.0}) {
    const double k = (radius + grow * distance) / radius;
    if (!(k > 0.0) || !std::isfinite(k)) continue;
    std::vector<core::Vector4> moved = arc->control_points();
    for (core::Vector4& h : moved) {
      const Point3 p = centre + (core::to_point(h) - centre) * k;
      h = core::Vector4(p.x * h.w, p.y * h.w, p.z * h.w, h.w);
    }
    auto built = geometry::NurbsCurve<core::Vector4>::try_new(arc->knot_vec(), std::move(moved));
    if (!built.has_value()) continue;
    double deviation = 0.0;
    bool ok = true;
    constexpr int kChecks = 32;
    for (int i = 0; i <= kChecks && ok; ++i) {
      const double t = i == kChecks ? t1 : t0 + (t1 - t0) * i / kChecks;
      const std::optional<Point3> target = exact(t);
      if (!target) return std::nullopt;
      deviation = std::max(deviation, core::distance(*target, built.value().evaluate(t)));
      ok = deviation <= near;
    }
    if (!ok) continue;
    geometry::RevolutedCurve result = revolution;
    result.entity.curve = geometry::Curve(std::move(built.value()));
    result.entity.revolution.axis = core::normalize(revolution.entity.revolution.axis);
    result.orientation = true;
    return OffsetSurface{Surface(std::move(result)), deviation, true};
  }
  return std::nullopt;
}

Answer offset_profile(const geometry::RevolutedCurve& revolution, double sign, double distance,
                      double size, std::uint32_t face) {
  const Surface surface(revolution);
  const geometry::Curve& profile = revolution.entity.curve;
  const auto [t0, t1] = profile.parameter_range();
  const auto v_range = surface.parameter_range().second;
  const double v0 =
      v_range.first.is_bounded() && v_range.second.is_bounded() ? v_range.first.value : 0.0;
  const core::Matrix4& m = revolution.transform;
  const Vector3 c0 = m.cols[0].truncate(), c1 = m.cols[1].truncate(), c2 = m.cols[2].truncate();
  const auto profile_image = [&](const Vector3& n) {
    const Vector3 sn = n * sign;
    return Vector3(core::dot(c0, sn), core::dot(c1, sn), core::dot(c2, sn));
  };
  const auto exact_point = [&](double t) -> std::optional<Point3> {
    const std::optional<Vector3> normal = defined_normal(surface, t, v0);
    if (!normal) return std::nullopt;
    return profile.evaluate(t) - profile_image(*normal) * distance;
  };
  if (auto exact = offset_arc_profile(revolution, distance, size, exact_point))
    return std::move(*exact);
  const double tolerance = std::max(kOffsetAcceptShare * size, kOffsetAcceptFloor);

  std::optional<geometry::BsplineCurve<Point3>> fitted;
  double deviation = 0.0;
  for (std::size_t n = 17;; n = 2 * n - 1) {
    std::vector<double> t(n);
    std::vector<Point3> points(n);
    for (std::size_t i = 0; i < n; ++i) {
      t[i] = static_cast<double>(i) * (t1 - t0) / static_cast<double>(n - 1) + t0;
      const std::optional<Vector3> normal = defined_normal(surface, t[i], v0);
      if (!normal) return base::Err(face_text(face) + "normal undefined");
      points[i] = profile.evaluate(t[i]) - profile_image(*normal) * distance;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (core::dot(profile.evaluate(t[i + 1]) - profile.evaluate(t[i]),
                    points[i + 1] - points[i]) < 0.0)
        return base::Err(face_text(face) +
                         "the thickness is larger than the face's radius of curvature (the "
                         "offset folds over)");
    }
    auto curve = geometry::interpolate_bspline_curve(t, points);
    if (!curve.has_value()) return base::Err(std::move(curve.error()));
    deviation = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double tm = (t[i] + t[i + 1]) * 0.5;
      const std::optional<Vector3> normal = defined_normal(surface, tm, v0);
      if (!normal) continue;
      const double d = core::magnitude(profile.evaluate(tm) - profile_image(*normal) * distance -
                                       curve.value().evaluate(tm));
      if (d > deviation) deviation = d;
    }
    fitted.emplace(std::move(curve.value()));
    if (deviation <= tolerance || n > kMaxProfileSamples) break;
  }
  if (deviation > 20.0 * tolerance)
    return base::Err(face_text(face) + "the offset surface could not be approximated (deviation " +
                     base::scientific_number(deviation, 2) + " mm)");
  geometry::RevolutedCurve result = revolution;
  result.entity.curve = geometry::Curve(std::move(*fitted));
  result.entity.revolution.axis = core::normalize(revolution.entity.revolution.axis);
  result.orientation = true;
  return OffsetSurface{Surface(std::move(result)), deviation};
}

// ---------------------------------------------------------------- circular rows

// The centre of the circle an arc lies on, from its clamped ends a and c
// and the direction b − a it leaves a in; none when the three points do
// not span a plane.
std::optional<Point3> arc_centre(const Point3& a, const Point3& b, const Point3& c) {
  const Vector3 t = b - a, w = c - a;
  if (!(core::dot(t, t) > 0.0)) return std::nullopt;
  const Vector3 across = w - t * (core::dot(w, t) / core::dot(t, t));
  const double reach = core::dot(w, across);
  if (!(reach > 0.0)) return std::nullopt;
  return a + across * (core::dot(w, w) / (2.0 * reach));
}

// The centre of a one-span rational quadratic arc (a, b, c, the middle
// weight relative to the ends' w): b + (m − b) / (1 − w²), m the middle of
// a and c. Affine combinations only, so it is also the centre of the
// arc's image under a linear map (a row of a torus's net between the
// spine's control points, which is no circle of its own).
std::optional<Point3> conic_centre(const core::Vector4& a, const core::Vector4& b,
                                   const core::Vector4& c) {
  if (!(a.w > 0.0 && c.w > 0.0)) return std::nullopt;
  const double w = b.w / std::sqrt(a.w * c.w);
  if (!(w > 0.0 && w < 1.0)) return std::nullopt;
  const Point3 pa = core::to_point(a), pb = core::to_point(b), pc = core::to_point(c);
  const Point3 m = pa + (pc - pa) * 0.5;
  return pb + (m - pb) / (1.0 - w * w);
}

// A NURBS surface whose rows along one direction are circular arcs (a
// round's cylinder, or its torus along a circular edge) offset exactly:
// each row scaled about its own centre, the weights kept, which moves every
// point of the arc along its radius; the candidate is kept only where it
// matches the exact offset points on a grid of the box to 1e-10 of the
// size, so a surface of any other build goes on to the fitted offset. A
// fitted spline there measured an open-top enclosure's inner wall 7.9e-6
// low and left other readers of its export further off.
std::optional<OffsetSurface> offset_circular_rows(const geometry::NurbsSurface& nurbs,
                                                  const Surface& surface, double sign,
                                                  double distance, double size,
                                                  const ParameterBox& box) {
  const auto& rows = nurbs.control_points();
  const std::size_t nu = nurbs.n_u(), nv = nurbs.n_v();
  for (const bool along_u : {true, false}) {
    if ((along_u ? nurbs.u_degree() : nurbs.v_degree()) < 2) continue;
    const std::size_t lines = along_u ? nv : nu, length = along_u ? nu : nv;
    if (length < 3) continue;
    const auto at = [&](std::size_t line, std::size_t k) -> const core::Vector4& {
      return along_u ? rows[k][line] : rows[line][k];
    };
    // Each row's centre, one way for every row; a row is scaled about it
    // by (ρ ± d) / ρ, ρ the first row's radius for a one-span arc (a
    // torus's rows between the spine's control points are scaled images
    // of the first) and the row's own radius otherwise.
    const auto centre_of = [&](bool one_span, std::size_t line) -> std::optional<Point3> {
      if (one_span) return conic_centre(at(line, 0), at(line, 1), at(line, 2));
      return arc_centre(core::to_point(at(line, 0)), core::to_point(at(line, 1)),
                        core::to_point(at(line, length - 1)));
    };
    for (const auto& [one_span, grow] : {std::pair{false, -1.0}, std::pair{false, 1.0},
                                         std::pair{true, -1.0}, std::pair{true, 1.0}}) {
      if (one_span && length != 3) continue;
      std::vector<std::vector<core::Vector4>> moved = rows;
      bool ok = true;
      const std::optional<Point3> first = centre_of(one_span, 0);
      const double first_radius = first ? core::distance(core::to_point(at(0, 0)), *first) : 0.0;
      for (std::size_t line = 0; line < lines && ok; ++line) {
        const std::optional<Point3> centre = centre_of(one_span, line);
        if (!centre) {
          ok = false;
          break;
        }
        const double r =
            one_span ? first_radius : core::distance(core::to_point(at(line, 0)), *centre);
        const double k = (r + grow * distance) / r;
        if (!(k > 0.0) || !std::isfinite(k)) {
          ok = false;
          break;
        }
        for (std::size_t i = 0; i < length; ++i) {
          const core::Vector4& h = at(line, i);
          const Point3 p = *centre + (core::to_point(h) - *centre) * k;
          core::Vector4& out = along_u ? moved[i][line] : moved[line][i];
          out = core::Vector4(p.x * h.w, p.y * h.w, p.z * h.w, h.w);
        }
      }
      if (!ok) continue;
      auto built = geometry::NurbsSurface::try_new(nurbs.u_knot_vec(), nurbs.v_knot_vec(), moved);
      if (!built.has_value()) continue;
      const Surface candidate(std::move(built.value()));
      double deviation = 0.0;
      constexpr int kChecks = 12;
      for (int a = 0; a <= kChecks && ok; ++a)
        for (int b = 0; b <= kChecks && ok; ++b) {
          const double u = box.u_lo + (box.u_hi - box.u_lo) * a / kChecks;
          const double v = box.v_lo + (box.v_hi - box.v_lo) * b / kChecks;
          const std::optional<Vector3> n = defined_normal(surface, u, v);
          if (!n) {
            ok = false;
            break;
          }
          const Point3 exact = surface.evaluate(u, v) - *n * (sign * distance);
          deviation = std::max(deviation, core::distance(exact, candidate.evaluate(u, v)));
          if (!(deviation <= kExactOffsetShare * std::max(size, 1.0))) ok = false;
        }
      if (ok) return OffsetSurface{candidate, deviation, true};
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- own basis

// A row of a patch is a round's section where the patch's unit normal
// along it keeps within this of the radius (a fillet's corner patch keeps
// 2e-5 by its rounds).
constexpr double kRadialNormal = 1e-4;

// The Greville points of a clamped knot vector of the degree: the means of
// each run of `degree` knots after the first, one per basis function.
std::vector<double> greville_points(const geometry::KnotVec& knots, std::size_t degree) {
  std::vector<double> points;
  if (degree == 0 || knots.len() < degree + 2) return points;
  for (std::size_t i = 0; i + degree + 1 < knots.len(); ++i) {
    double sum = 0.0;
    for (std::size_t k = 1; k <= degree; ++k) sum += knots[i + k];
    points.push_back(sum / static_cast<double>(degree));
  }
  return points;
}

// The circle a row of the patch runs on (u fixed when `along_v`, else v):
// through its ends and middle, with two more points on it to `near`; none
// for a row that is no arc.
std::optional<geometry::PointsCircle> row_circle(const Surface& surface, bool along_v, double at,
                                                 std::pair<double, double> range, double near) {
  const auto point = [&](double x) {
    const double t = range.first + x * (range.second - range.first);
    return along_v ? surface.evaluate(at, t) : surface.evaluate(t, at);
  };
  const std::optional<geometry::PointsCircle> circle =
      geometry::circle_through(point(0.0), point(0.5), point(1.0));
  if (!circle || !std::isfinite(circle->radius)) return std::nullopt;
  for (const double x : {0.25, 0.75})
    if (!(std::abs(core::distance(point(x), circle->centre) - circle->radius) <= near))
      return std::nullopt;
  return circle;
}

// The same patch with every span of one direction (v when `along_v`)
// halved by knot insertion (Boehm's rule on each line of the net, weights
// carried in the homogeneous points): a space in which a corner patch's
// moved round, whose centres follow a spine the patch's own knots meet only
// to 6e-7 mm at a wall of two thirds of its radius, is met 16 times as
// closely.
template <class Control>
std::optional<geometry::BsplineSurface<Control>> halved_spans(
    const geometry::BsplineSurface<Control>& spline, bool along_v) {
  const auto lerp = [](const Control& a, const Control& b, double t) {
    if constexpr (std::is_same_v<Control, core::Vector4>)
      return core::Vector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                           a.w + (b.w - a.w) * t);
    else
      return a + (b - a) * t;
  };
  const geometry::KnotVec& knots = along_v ? spline.v_knot_vec() : spline.u_knot_vec();
  const std::size_t p = along_v ? spline.v_degree() : spline.u_degree();
  const std::vector<double> old = knots.as_slice();
  std::vector<double> inserted;
  for (std::size_t i = 0; i + 1 < old.size(); ++i)
    if (old[i + 1] > old[i]) inserted.push_back((old[i] + old[i + 1]) / 2.0);
  const auto& net = spline.control_points();
  const std::size_t lines = along_v ? spline.n_u() : spline.n_v();
  std::vector<std::vector<Control>> refined(lines);
  std::vector<double> u_knots;
  for (std::size_t line = 0; line < lines; ++line) {
    std::vector<Control> points;
    const std::size_t length = along_v ? spline.n_v() : spline.n_u();
    for (std::size_t k = 0; k < length; ++k)
      points.push_back(along_v ? net[line][k] : net[k][line]);
    std::vector<double> u = old;
    for (const double t : inserted) {
      std::size_t k = p;
      while (k + 1 < u.size() && u[k + 1] <= t) ++k;
      std::vector<Control> q(points.size() + 1);
      for (std::size_t i = 0; i < q.size(); ++i) {
        if (i + p <= k) {
          q[i] = points[i];
        } else if (i >= k + 1) {
          q[i] = points[i - 1];
        } else {
          const double span = u[i + p] - u[i];
          if (!(span > 0.0)) return std::nullopt;
          q[i] = lerp(points[i - 1], points[i], (t - u[i]) / span);
        }
      }
      u.insert(u.begin() + static_cast<std::ptrdiff_t>(k + 1), t);
      points = std::move(q);
    }
    refined[line] = std::move(points);
    u_knots = std::move(u);
  }
  std::vector<std::vector<Control>> rows;
  if (along_v) {
    rows = std::move(refined);
  } else {
    rows.assign(refined.front().size(), std::vector<Control>(lines));
    for (std::size_t line = 0; line < lines; ++line)
      for (std::size_t k = 0; k < refined[line].size(); ++k) rows[k][line] = refined[line][k];
  }
  auto built = geometry::BsplineSurface<Control>::try_new(
      along_v ? spline.u_knot_vec() : geometry::KnotVec::from_vec(u_knots),
      along_v ? geometry::KnotVec::from_vec(u_knots) : spline.v_knot_vec(), std::move(rows));
  if (!built.has_value()) return std::nullopt;
  return std::move(built.value());
}

// The offset of a spline patch in the patch's own spline space: points of
// the offset, times the patch's weight function W (1 for a B-spline),
// interpolated at the Greville points of both knot vectors with the weights
// kept. Where the patch's rows along one direction are arcs (a round's
// corner patch: the ball's sections about a spine the fillet interpolated)
// each row's points are scaled about its circle's centre, the concentric
// round of the moved radius (the offset of the round the patch carries:
// the exact offset of the patch itself follows its normals, which stray
// 2e-5 near its rounds, so t·2e-5 off it); elsewhere they are the exact
// offset points. A bicubic fit of the corner of rounds 5 and 2 on a drafted
// box stopped at the shell's fit tolerance (4e-6 mm), which left the wall a
// 3e-8 share of its volume off and its inner edges as far from their faces.
// Kept only where it matches those moved points within `tolerance` on a
// grid twice as fine as the control net (the deviation reported) and
// its normal nowhere turns against the patch's (the offset folds over);
// none for other surfaces, or where the box leaves the patch's own range.
template <class Control>
std::optional<OffsetSurface> own_basis_offset(const geometry::BsplineSurface<Control>& spline,
                                              const Surface& surface, double sign, double distance,
                                              const ParameterBox& box, double tolerance,
                                              bool refine) {
  constexpr bool kRational = std::is_same_v<Control, core::Vector4>;
  const geometry::KnotVec& uk = spline.u_knot_vec();
  const geometry::KnotVec& vk = spline.v_knot_vec();
  if (uk.empty() || vk.empty()) return std::nullopt;
  const double u_eps = (uk.back() - uk.front()) * kParameterTolerance;
  const double v_eps = (vk.back() - vk.front()) * kParameterTolerance;
  if (box.u_lo < uk.front() - u_eps || box.u_hi > uk.back() + u_eps ||
      box.v_lo < vk.front() - v_eps || box.v_hi > vk.back() + v_eps)
    return std::nullopt;
  const std::vector<double> us = greville_points(uk, spline.u_degree());
  const std::vector<double> vs = greville_points(vk, spline.v_degree());
  const std::size_t nu = spline.n_u(), nv = spline.n_v();
  if (us.size() != nu || vs.size() != nv) return std::nullopt;
  auto u_basis = spline_interpolation_basis(uk, spline.u_degree(), us);
  auto v_basis = spline_interpolation_basis(vk, spline.v_degree(), vs);
  if (!u_basis.has_value() || !v_basis.has_value()) return std::nullopt;
  const double sd = sign * distance;
  // Per row across u (v fixed at vs[j]) or across v (u fixed at us[i]), its
  // circle when every such row is an arc.
  std::vector<geometry::PointsCircle> circles;
  bool arcs_along_u = true;
  for (const bool along_v : {false, true}) {
    circles.clear();
    const std::vector<double>& at = along_v ? us : vs;
    const std::pair<double, double> range =
        along_v ? std::pair{vk.front(), vk.back()} : std::pair{uk.front(), uk.back()};
    for (const double x : at) {
      const std::optional<geometry::PointsCircle> c =
          row_circle(surface, along_v, x, range, tolerance);
      if (!c) break;
      circles.push_back(*c);
    }
    if (circles.size() == at.size()) {
      arcs_along_u = !along_v;
      break;
    }
    circles.clear();
  }
  // Arcs about a spine: the spine's direction is halved once.
  if (refine && !circles.empty()) {
    const std::optional<geometry::BsplineSurface<Control>> finer =
        halved_spans(spline, arcs_along_u);
    if (!finer) return std::nullopt;
    return own_basis_offset(*finer, surface, sign, distance, box, tolerance, false);
  }
  // The moved point of (u, v): on an arc row the row's point scaled about
  // its centre, kept only where the patch's normal runs along the radius
  // there (the row is the ball's section), else the exact offset point.
  const auto moved = [&](double u, double v,
                         const geometry::PointsCircle* c) -> std::optional<Point3> {
    const std::optional<Vector3> n = defined_normal(surface, u, v);
    if (!n) return std::nullopt;
    const Point3 p = surface.evaluate(u, v);
    if (c == nullptr) return p - *n * sd;
    // The normal leaves the centre on a convex round, so the moved radius
    // is the old one less s·d there.
    const Vector3 radial = (p - c->centre) / c->radius;
    const double out = core::dot(radial, *n) > 0.0 ? 1.0 : -1.0;
    if (!(core::magnitude(radial * out - *n) <= kRadialNormal)) return std::nullopt;
    const double k = (c->radius - out * sd) / c->radius;
    if (!(k > 0.0)) return std::nullopt;
    return c->centre + (p - c->centre) * k;
  };
  const auto data_point = [&](std::size_t i, std::size_t j) -> std::optional<Point3> {
    return moved(us[i], vs[j], circles.empty() ? nullptr : &circles[arcs_along_u ? j : i]);
  };
  // The weighted points, solved along u column by column, then along v row
  // by row.
  std::vector<std::vector<Point3>> middle(nu, std::vector<Point3>(nv));
  std::vector<Point3> column(nu);
  for (std::size_t j = 0; j < nv; ++j) {
    cancel_checkpoint();
    for (std::size_t i = 0; i < nu; ++i) {
      const std::optional<Point3> q = data_point(i, j);
      if (!q) return std::nullopt;
      double w = 1.0;
      if constexpr (kRational) w = spline.evaluate(us[i], vs[j]).w;
      if (!(w > 0.0)) return std::nullopt;
      column[i] = Point3::from_vec(q->to_vec() * w);
    }
    const std::vector<Point3> solved = solve_interpolation(u_basis.value(), column);
    for (std::size_t i = 0; i < nu; ++i) middle[i][j] = solved[i];
  }
  std::vector<std::vector<Control>> rows(nu);
  for (std::size_t i = 0; i < nu; ++i) {
    const std::vector<Point3> solved = solve_interpolation(v_basis.value(), middle[i]);
    for (std::size_t j = 0; j < nv; ++j) {
      if constexpr (kRational) {
        const double w = spline.control_points()[i][j].w;
        rows[i].push_back(core::Vector4(solved[j].x, solved[j].y, solved[j].z, w));
      } else {
        rows[i].push_back(solved[j]);
      }
    }
  }
  std::optional<Surface> candidate;
  if constexpr (kRational) {
    auto built = geometry::NurbsSurface::try_new(uk, vk, std::move(rows));
    if (!built.has_value()) return std::nullopt;
    candidate.emplace(std::move(built.value()));
  } else {
    auto built = geometry::BsplineSurface<Point3>::try_new(uk, vk, std::move(rows));
    if (!built.has_value()) return std::nullopt;
    candidate.emplace(std::move(built.value()));
  }
  double deviation = 0.0;
  const std::size_t cu = 2 * nu, cv = 2 * nv;
  const std::pair<double, double> u_range{uk.front(), uk.back()}, v_range{vk.front(), vk.back()};
  for (std::size_t a = 0; a <= cu; ++a) {
    cancel_checkpoint();
    const double u = box.u_lo + (box.u_hi - box.u_lo) * static_cast<double>(a) / cu;
    std::optional<geometry::PointsCircle> across_v;
    if (!circles.empty() && !arcs_along_u) {
      across_v = row_circle(surface, true, u, v_range, tolerance);
      if (!across_v) return std::nullopt;
    }
    for (std::size_t b = 0; b <= cv; ++b) {
      const double v = box.v_lo + (box.v_hi - box.v_lo) * static_cast<double>(b) / cv;
      std::optional<geometry::PointsCircle> across_u;
      if (!circles.empty() && arcs_along_u) {
        across_u = row_circle(surface, false, v, u_range, tolerance);
        if (!across_u) return std::nullopt;
      }
      const geometry::PointsCircle* c = across_u ? &*across_u : (across_v ? &*across_v : nullptr);
      const std::optional<Vector3> n = defined_normal(surface, u, v);
      if (!n) continue;
      const std::optional<Point3> target = moved(u, v, c);
      if (!target) return std::nullopt;
      deviation = std::max(deviation, core::distance(candidate->evaluate(u, v), *target));
      const std::optional<Vector3> m = defined_normal(*candidate, u, v);
      if (!(deviation <= tolerance) || !m || !(core::dot(*m, *n) > 0.0)) return std::nullopt;
    }
  }
  return OffsetSurface{std::move(*candidate), deviation, false};
}

std::optional<OffsetSurface> offset_in_own_basis(const Surface& surface, double sign,
                                                 double distance, const ParameterBox& box,
                                                 double tolerance) {
  if (const auto* s = std::get_if<geometry::BsplineSurface<Point3>>(&surface.kind))
    return own_basis_offset(*s, surface, sign, distance, box, tolerance, true);
  if (const auto* s = std::get_if<geometry::NurbsSurface>(&surface.kind))
    return own_basis_offset(s->non_rationalized(), surface, sign, distance, box, tolerance, true);
  return std::nullopt;
}

// ---------------------------------------------------------------- fitting path

struct Knots {
  std::vector<double> u_low, v_low;          // at most C¹
  std::vector<double> u_creases, v_creases;  // where the normal jumps
};

template <class Spline>
Knots spline_knots(const Spline& s, const Surface& surface, const ParameterBox& box, double du,
                   double dv) {
  Knots k;
  k.u_low = low_continuity_knots(s.u_knot_vec(), s.u_degree());
  k.v_low = low_continuity_knots(s.v_knot_vec(), s.v_degree());
  k.u_creases = crease_knots(surface, k.u_low, ParameterDirection::U, {box.v_lo, box.v_hi}, du, dv);
  k.v_creases = crease_knots(surface, k.v_low, ParameterDirection::V, {box.u_lo, box.u_hi}, du, dv);
  return k;
}

Knots knots_of(const Surface& surface, const ParameterBox& box, double du, double dv) {
  if (const auto* s = std::get_if<geometry::BsplineSurface<Point3>>(&surface.kind))
    return spline_knots(*s, surface, box, du, dv);
  if (const auto* s = std::get_if<geometry::NurbsSurface>(&surface.kind))
    return spline_knots(*s, surface, box, du, dv);
  return {};
}

// The surface's own range when it is bounded at all four ends.
std::optional<ParameterBox> bounded_range(const Surface& surface) {
  const auto [u, v] = edit_parameter_range(surface);
  if (!u.first.is_bounded() || !u.second.is_bounded() || !v.first.is_bounded() ||
      !v.second.is_bounded())
    return std::nullopt;
  return ParameterBox{u.first.value, u.second.value, v.first.value, v.second.value};
}

bool near_any(std::span<const double> creases, double x, double step) {
  return std::any_of(creases.begin(), creases.end(),
                     [&](double c) { return std::abs(c - x) <= step; });
}

class FittingPath {
 public:
  FittingPath(const Surface& surface, double sign, double distance, double size, std::uint32_t face,
              const ParameterBox& box)
      : surface_(surface),
        sign_(sign),
        distance_(distance),
        size_(size),
        face_(face),
        box_(box),
        du_((box.u_hi - box.u_lo) * 1e-7),
        dv_((box.v_hi - box.v_lo) * 1e-7),
        knots_(knots_of(surface, box, du_, dv_)) {}

  Answer run(double fit_tolerance, double acceptance_tolerance) {
    SampleList us = initial_offset_samples(box_.u_lo, box_.u_hi, knots_.u_low);
    SampleList vs = initial_offset_samples(box_.v_lo, box_.v_hi, knots_.v_low);
    std::optional<geometry::BsplineSurface<Point3>> last;
    double last_deviation = 0.0;
    Point3 last_worst;
    for (std::size_t iteration = 1; iteration <= kMaxIterations; ++iteration) {
      cancel_checkpoint();
      auto grid = offset_grid(us, vs);
      if (!grid.has_value()) return base::Err(std::move(grid.error()));
      if (auto fold = fold_over(us, vs)) return base::Err(std::move(*fold));
      auto fit = fit_offset_surface(us, vs, grid.value());
      if (!fit.has_value()) return base::Err(face_text(face_) + fit.error());
      DeviationContext context{
          surface_, sign_, distance_, fit.value(),       us, vs, knots_.u_creases, knots_.v_creases,
          du_,      dv_,   0.0,       grid.value()[0][0]};
      const IntervalFlags flags = deviation_interval_flags(context, fit_tolerance);
      if (context.max_deviation <= fit_tolerance)
        return OffsetSurface{Surface(std::move(fit.value())), context.max_deviation};
      last.emplace(std::move(fit.value()));
      last_deviation = context.max_deviation;
      last_worst = context.worst;
      const bool u_changed = refine_samples(us, flags.u);
      const bool v_changed = refine_samples(vs, flags.v);
      if (!u_changed && !v_changed) break;
    }
    if (last_deviation > 20.0 * acceptance_tolerance)
      return base::Err(face_text(face_) + "the offset surface could not be approximated near " +
                       point_text(last_worst) + " (deviation " +
                       base::scientific_number(last_deviation, 2) + " mm, tolerance " +
                       base::scientific_number(acceptance_tolerance, 1) + " mm)");
    return OffsetSurface{Surface(std::move(*last)), last_deviation};
  }

 private:
  double clamp_u(double u) const { return std::clamp(u, box_.u_lo, box_.u_hi); }
  double clamp_v(double v) const { return std::clamp(v, box_.v_lo, box_.v_hi); }

  std::string undefined_normal(double u, double v) const {
    return face_text(face_) + "the surface normal is undefined near " +
           point_text(surface_.evaluate(u, v));
  }

  // The exact offset point of a grid sample; on a crease line the mean of
  // the normals on its sides.
  base::Result<Point3, std::string> offset_point(double u, double v) const {
    const bool u_crease = near_any(knots_.u_creases, u, du_);
    const bool v_crease = near_any(knots_.v_creases, v, dv_);
    std::optional<Vector3> n;
    if (!u_crease && !v_crease) {
      n = defined_normal(surface_, u, v);
    } else {
      const double a = u_crease ? du_ : 0.0, b = v_crease ? dv_ : 0.0;
      const std::pair<double, double> at[4] = {
          {u - a, v - b}, {u - a, v + b}, {u + a, v - b}, {u + a, v + b}};
      Vector3 sum;
      bool all = true;
      for (const auto& [x, y] : at) {
        const std::optional<Vector3> side = defined_normal(surface_, clamp_u(x), clamp_v(y));
        if (!side) {
          all = false;
          break;
        }
        sum += *side;
      }
      if (all && core::magnitude(sum) > kVanishingLength) n = sum / core::magnitude(sum);
    }
    if (!n) return base::Err(undefined_normal(u, v));
    return surface_.evaluate(u, v) - *n * (sign_ * distance_);
  }

  base::Result<std::vector<std::vector<Point3>>, std::string> offset_grid(
      const SampleList& us, const SampleList& vs) const {
    std::vector<std::vector<Point3>> grid;
    grid.reserve(us.parameters.size());
    for (const double u : us.parameters) {
      cancel_checkpoint();
      grid.emplace_back();
      grid.back().reserve(vs.parameters.size());
      for (const double v : vs.parameters) {
        auto p = offset_point(u, v);
        if (!p.has_value()) return base::Err(std::move(p.error()));
        grid.back().push_back(p.value());
      }
    }
    return grid;
  }

  // The evaluation positions of one coordinate: beside the first
  // low-continuity knot within two steps, on the side it lies (both sides
  // when on the knot), else the coordinate itself.
  static std::vector<double> beside_knot(double x, std::span<const double> knots, double h,
                                         double lo, double hi) {
    const auto k = std::find_if(knots.begin(), knots.end(),
                                [&](double knot) { return std::abs(knot - x) < 2.0 * h; });
    if (k == knots.end()) return {x};
    const double eps = h * kFineRelative;
    std::vector<double> at;
    if (x <= *k + eps) at.push_back(std::max(*k - 2.0 * h, lo));
    if (x >= *k - eps) at.push_back(std::min(*k + 2.0 * h, hi));
    return at;
  }

  std::string fold_message(const Point3& at, double k) const {
    const double radius =
        std::abs(k) <= kDivisionFloor ? std::numeric_limits<double>::infinity() : 1.0 / std::abs(k);
    return face_text(face_) + "the thickness (" + base::fixed_number(std::abs(distance_), 3) +
           " mm) is larger than the face's radius of curvature (" + base::fixed_number(radius, 3) +
           " mm) near " + point_text(at) + " (the offset folds over)";
  }

  // The fold-over message at the position (u, v), or none.
  std::optional<std::string> fold_at(double u, double v) const {
    const double hu = (box_.u_hi - box_.u_lo) * 1e-5, hv = (box_.v_hi - box_.v_lo) * 1e-5;
    const double sd = sign_ * distance_;
    for (const double u1 : beside_knot(u, knots_.u_low, hu, box_.u_lo, box_.u_hi)) {
      for (const double v1 : beside_knot(v, knots_.v_low, hv, box_.v_lo, box_.v_hi)) {
        const Vector3 su = surface_.u_derivative(u1, v1), sv = surface_.v_derivative(u1, v1);
        const Vector3 cross = core::cross(su, sv);
        if (core::magnitude(cross) <= kRoundingShare * size_ * size_) continue;
        const double up = std::min(u1 + hu, box_.u_hi), um = std::max(u1 - hu, box_.u_lo);
        const double vp = std::min(v1 + hv, box_.v_hi), vm = std::max(v1 - hv, box_.v_lo);
        const std::optional<Vector3> nup = defined_normal(surface_, up, v1);
        if (!nup) continue;
        const std::optional<Vector3> num = defined_normal(surface_, um, v1);
        if (!num) continue;
        const std::optional<Vector3> nvp = defined_normal(surface_, u1, vp);
        if (!nvp) continue;
        const std::optional<Vector3> nvm = defined_normal(surface_, u1, vm);
        if (!nvm) continue;
        const Vector3 nu = (*nup - *num) / std::abs(up - um);
        const Vector3 nv = (*nvp - *nvm) / std::abs(vp - vm);
        const Vector3 su1 = su - nu * sd, sv1 = sv - nv * sd;
        if (core::dot(cross, core::cross(su1, sv1)) >= 0.0) continue;
        const double e = core::dot(su, su), f = core::dot(su, sv), g = core::dot(sv, sv);
        const double l = core::dot(su, nu), m = (core::dot(su, nv) + core::dot(sv, nu)) / 2.0,
                     q = core::dot(sv, nv);
        const double b = e * q + g * l - 2.0 * f * m;
        const double det = e * g - f * f;
        const double disc = std::max(b * b - 4.0 * det * (l * q - m * m), 0.0);
        const double k1 = (b + std::sqrt(disc)) / (2.0 * det);
        const double k2 = (b - std::sqrt(disc)) / (2.0 * det);
        const double k = base::total_order_less(k1 * sd, k2 * sd) ? k2 : k1;
        return fold_message(surface_.evaluate(u, v), k);
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> fold_over(const SampleList& us, const SampleList& vs) const {
    std::vector<std::pair<double, double>> positions;
    for (const double u : us.parameters)
      for (const double v : vs.parameters) positions.emplace_back(u, v);
    for (std::size_t i = 0; i + 1 < us.parameters.size(); ++i)
      for (std::size_t j = 0; j + 1 < vs.parameters.size(); ++j)
        positions.emplace_back((us.parameters[i] + us.parameters[i + 1]) / 2.0,
                               (vs.parameters[j] + vs.parameters[j + 1]) / 2.0);
    const std::optional<ParameterBox> range = bounded_range(surface_);
    const auto inside = [](double x, double lo, double hi) {
      const double w = hi - lo;
      return x >= lo - w * kFineRelative && x <= hi + w * kFineRelative;
    };
    for (std::size_t k = 0; k < positions.size(); ++k) {
      if (k % 256 == 0) cancel_checkpoint();
      const auto [u, v] = positions[k];
      if (range && !(inside(u, range->u_lo, range->u_hi) && inside(v, range->v_lo, range->v_hi)))
        continue;
      if (auto message = fold_at(u, v)) return message;
    }
    return std::nullopt;
  }

  const Surface& surface_;
  double sign_, distance_, size_;
  std::uint32_t face_;
  ParameterBox box_;
  double du_, dv_;
  Knots knots_;
};

}  // namespace

Answer offset_face_surface(Surface surface, double sign, double distance, double size,
                           std::uint32_t face, std::optional<ParameterBox> box,
                           double relative_tolerance, bool own_basis_first) {
  if (const auto* plane = std::get_if<geometry::Plane>(&surface.kind))
    return offset_plane(*plane, sign, distance);
  if (const auto* revolution = std::get_if<geometry::RevolutedCurve>(&surface.kind)) {
    if (revolution->orientation && offset_detail::is_rigid_placement(revolution->transform))
      return offset_profile(*revolution, sign, distance, size, face);
  }
  if (!box) box = bounded_range(surface);
  if (!box) return base::Err(face_text(face) + "unbounded surface cannot be offset");
  if (const std::optional<geometry::Plane> plane = planar_spline(surface, *box, size))
    return offset_plane(*plane, sign, distance);
  if (const auto* nurbs = std::get_if<geometry::NurbsSurface>(&surface.kind))
    if (auto exact = offset_circular_rows(*nurbs, surface, sign, distance, size, *box))
      return std::move(*exact);
  const double fit_tolerance = std::max(size * relative_tolerance, 10.0 * relative_tolerance);
  const double acceptance_tolerance =
      std::max(std::max(kOffsetAcceptShare * size, kOffsetAcceptFloor), fit_tolerance);
  if (own_basis_first)
    if (auto own = offset_in_own_basis(surface, sign, distance, *box, fit_tolerance))
      return std::move(*own);
  return FittingPath(surface, sign, distance, size, face, *box)
      .run(fit_tolerance, acceptance_tolerance);
}

}  // namespace vantorel::kernel::adapter
