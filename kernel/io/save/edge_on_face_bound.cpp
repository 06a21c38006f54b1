#include "kernel/io/save/edge_on_face_bound.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/circle_through.hpp"
#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/io/save/step_surface_entities.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Point3;
using core::Vector3;
using core::Vector4;

// Degrees above this are left to sampling: the products' binomial weights
// and the spans' points grow with it, and no exact edge needs more.
constexpr std::size_t kMaxDegree = 8;
// Curves with more control points are left to sampling too: raising their
// knots costs with the square of their length (a circle has nine).
constexpr std::size_t kMaxPoints = 256;

double binomial(std::size_t n, std::size_t k) {
  double c = 1.0;
  for (std::size_t i = 1; i <= k; ++i) c = c * static_cast<double>(n - k + i) / static_cast<double>(i);
  return c;
}

Vector4 homogeneous(const Point3& p) { return {p.x, p.y, p.z, 1.0}; }
Vector4 homogeneous(const Vector4& h) { return h; }

// The homogeneous control points of the curve's Bézier spans, each span's
// last point the next one's first (p·spans + 1 points); none for a degree
// beyond kMaxDegree, more than kMaxPoints control points, knots that are not
// finite and ascending, a curve that is not clamped at both ends, one whose
// knots do not come out as whole runs of p, or a weight that is not
// positive. Nothing here stops: the curves may come from stored body text.
template <class P>
std::optional<std::vector<Vector4>> bezier_points(const g::BsplineCurve<P>& given, std::size_t& degree) {
  const std::size_t count = given.control_points().size();
  const std::vector<double>& knots = given.knot_vec().as_slice();
  if (count < 2 || count > kMaxPoints || knots.size() <= count) return std::nullopt;
  const std::size_t p = knots.size() - count - 1;
  if (p == 0 || p > kMaxDegree) return std::nullopt;
  for (std::size_t i = 0; i < knots.size(); ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && !(knots[i] >= knots[i - 1]))) return std::nullopt;
  g::BsplineCurve<P> curve = given;
  std::vector<double> inner;
  for (std::size_t i = p + 1; i + p + 1 < knots.size(); ++i)
    if (inner.empty() || knots[i] != inner.back()) inner.push_back(knots[i]);
  for (const double k : inner) {
    const auto& now = curve.knot_vec().as_slice();
    const auto present = static_cast<std::size_t>(std::count(now.begin(), now.end(), k));
    for (std::size_t m = present; m < p; ++m) curve.add_knot(k);
  }
  const std::vector<double>& refined = curve.knot_vec().as_slice();
  const std::size_t n = refined.size();
  for (std::size_t i = 0; i <= p; ++i)
    if (refined[i] != refined[0] || refined[n - 1 - i] != refined[n - 1]) return std::nullopt;
  // Interior runs of exactly p.
  std::size_t i = p + 1;
  while (i + p + 1 < n) {
    for (std::size_t j = 1; j < p; ++j)
      if (refined[i + j] != refined[i]) return std::nullopt;
    if (refined[i + p] == refined[i]) return std::nullopt;
    i += p;
  }
  if (i + p + 1 != n) return std::nullopt;
  std::vector<Vector4> points;
  points.reserve(curve.control_points().size());
  for (const P& c : curve.control_points()) points.push_back(homogeneous(c));
  if (points.size() < p + 1 || (points.size() - 1) % p != 0) return std::nullopt;
  for (const Vector4& h : points)
    if (!(h.w > 0.0) || !std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.z) ||
        !std::isfinite(h.w))
      return std::nullopt;
  degree = p;
  return points;
}

// The point of the Bézier span starting at points[s] at its middle (de
// Casteljau on the homogeneous points).
Point3 span_middle(const std::vector<Vector4>& points, std::size_t s, std::size_t p) {
  std::vector<Vector4> level(points.begin() + static_cast<std::ptrdiff_t>(s),
                             points.begin() + static_cast<std::ptrdiff_t>(s + p + 1));
  for (std::size_t r = p; r > 0; --r)
    for (std::size_t k = 0; k < r; ++k)
      level[k] = {(level[k].x + level[k + 1].x) * 0.5, (level[k].y + level[k + 1].y) * 0.5,
                  (level[k].z + level[k + 1].z) * 0.5, (level[k].w + level[k + 1].w) * 0.5};
  return core::to_point(level[0]);
}

std::optional<std::vector<Vector4>> curve_bezier_points(const g::Curve& curve, std::size_t& degree) {
  if (const auto* line = std::get_if<g::Line<Point3>>(&curve.kind)) {
    degree = 1;
    return std::vector<Vector4>{homogeneous(line->p0), homogeneous(line->p1)};
  }
  if (const auto* b = std::get_if<g::BsplineCurve<Point3>>(&curve.kind)) return bezier_points(*b, degree);
  if (const auto* n = std::get_if<g::NurbsCurve<Vector4>>(&curve.kind))
    return bezier_points(n->non_rationalized(), degree);
  return std::nullopt;
}

Vector3 offset(const Vector4& h, const Point3& a) {
  return {h.x - a.x * h.w, h.y - a.y * h.w, h.z - a.z * h.w};
}

double plane_bound(const std::vector<Vector4>& points, std::size_t p, const PlaneForm& plane) {
  double worst = 0.0;
  for (std::size_t s = 0; s + 1 < points.size(); s += p) {
    double lowest_weight = points[s].w, largest = 0.0;
    for (std::size_t i = s; i <= s + p; ++i) {
      lowest_weight = std::min(lowest_weight, points[i].w);
      largest = std::max(largest, std::abs(core::dot(offset(points[i], plane.origin), plane.normal)));
    }
    worst = std::max(worst, largest / lowest_weight);
  }
  return worst;
}

double cylinder_bound(const std::vector<Vector4>& points, std::size_t p, const Point3& origin,
                      const Vector3& axis, double radius) {
  std::vector<double> weight(2 * p + 1);
  std::vector<double> coefficient(2 * p + 1);
  std::vector<Vector3> d(p + 1);
  double worst = 0.0;
  for (std::size_t s = 0; s + 1 < points.size(); s += p) {
    double lowest_weight = points[s].w;
    for (std::size_t i = 0; i <= p; ++i) {
      d[i] = offset(points[s + i], origin);
      lowest_weight = std::min(lowest_weight, points[s + i].w);
    }
    std::fill(coefficient.begin(), coefficient.end(), 0.0);
    for (std::size_t i = 0; i <= p; ++i)
      for (std::size_t j = 0; j <= p; ++j) {
        const double form = core::dot(d[i], d[j]) - core::dot(d[i], axis) * core::dot(d[j], axis) -
                            radius * radius * points[s + i].w * points[s + j].w;
        coefficient[i + j] += binomial(p, i) * binomial(p, j) / binomial(2 * p, i + j) * form;
      }
    double largest = 0.0;
    for (const double c : coefficient) largest = std::max(largest, std::abs(c));
    worst = std::max(worst, largest / (lowest_weight * lowest_weight * radius));
  }
  return worst;
}

// The circle through three points: centre and radius; none when they are
// in line.
std::optional<std::pair<Point3, double>> circle_through(const Point3& a, const Point3& b, const Point3& c) {
  const std::optional<g::PointsCircle> circle = g::circle_through(a, b, c);
  if (!circle) return std::nullopt;
  return std::pair{circle->centre, circle->radius};
}

// Clamped linear knots: a, a, b, b with a < b, all finite.
bool linear_knots(const g::KnotVec& knots) {
  if (knots.len() != 4) return false;
  const std::vector<double>& k = knots.as_slice();
  return std::isfinite(k[0]) && std::isfinite(k[3]) && k[0] == k[1] && k[1] < k[2] && k[2] == k[3];
}

// A rational surface linear one way (two rows of control points across,
// clamped linear knots) with equal weights across each row, taken for the
// cylinder its first rail lies on.
std::optional<CylinderForm> ruled_cylinder(const g::NurbsSurface& surface) {
  const auto& grid = surface.control_points();
  if (grid.empty() || grid.size() > kMaxPoints) return std::nullopt;
  const bool linear_v = linear_knots(surface.v_knot_vec()) && grid[0].size() == 2;
  const bool linear_u = !linear_v && linear_knots(surface.u_knot_vec()) && grid.size() == 2;
  if (!linear_v && !linear_u) return std::nullopt;
  const std::size_t count = linear_v ? grid.size() : grid[0].size();
  if (count > kMaxPoints) return std::nullopt;
  for (const auto& row : grid)
    if (row.size() != grid[0].size()) return std::nullopt;
  const auto at = [&](std::size_t i, std::size_t side) -> const Vector4& {
    return linear_v ? grid[i][side] : grid[side][i];
  };
  std::vector<Vector4> rail;
  rail.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (at(i, 0).w != at(i, 1).w || !(at(i, 0).w > 0.0)) return std::nullopt;
    rail.push_back(at(i, 0));
  }
  const g::KnotVec& rail_knots = linear_v ? surface.u_knot_vec() : surface.v_knot_vec();
  if (rail_knots.len() <= count) return std::nullopt;
  std::size_t p = 0;
  const auto points = bezier_points(g::BsplineCurve<Vector4>::new_unchecked(rail_knots, rail), p);
  if (!points) return std::nullopt;
  const Vector3 first = core::to_point(at(0, 1)) - core::to_point(at(0, 0));
  const double length = core::magnitude(first);
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  const Vector3 axis = first * (1.0 / length);
  // The rulings' lean off the axis: a point between the rails lies on the
  // ruling through its first rail's point moved at most this far sideways.
  double lean = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const Vector3 e = core::to_point(at(i, 1)) - core::to_point(at(i, 0));
    lean = std::max(lean, core::magnitude(e - core::dot(e, axis) * axis));
  }
  // Three points of the rail apart from one another, a closed rail too.
  const std::size_t spans = (points->size() - 1) / p;
  const auto circle =
      spans < 3 ? circle_through(core::to_point(points->front()), span_middle(*points, 0, p),
                                 core::to_point(points->back()))
                : circle_through(span_middle(*points, 0, p), span_middle(*points, p * (spans / 3), p),
                                 span_middle(*points, p * (2 * spans / 3), p));
  if (!circle || !(circle->second > 0.0)) return std::nullopt;
  const double rail_bound = cylinder_bound(*points, p, circle->first, axis, circle->second);
  if (!std::isfinite(rail_bound) || !std::isfinite(lean)) return std::nullopt;
  return CylinderForm{circle->first, axis, circle->second, rail_bound + lean};
}

}  // namespace

FaceForm face_form(const g::Surface& surface) {
  if (const auto* plane = std::get_if<g::Plane>(&surface.kind)) {
    const Vector3 n = core::cross(plane->p - plane->o, plane->q - plane->o);
    const double length = core::magnitude(n);
    if (!(length > 0.0) || !std::isfinite(length)) return std::monostate{};
    return PlaneForm{plane->o, n * (1.0 / length)};
  }
  if (const auto* nurbs = std::get_if<g::NurbsSurface>(&surface.kind))
    if (std::optional<CylinderForm> cylinder = ruled_cylinder(*nurbs)) return *cylinder;
  // A revolved line written as the cylinder it is: exactly that cylinder.
  if (const auto* revolution = std::get_if<g::RevolutedCurve>(&surface.kind))
    if (const std::optional<CylinderPlacement> c = revolution_as_cylinder(*revolution))
      return CylinderForm{c->location, c->axis, c->radius, 0.0};
  return std::monostate{};
}

std::optional<double> edge_on_face_bound(const g::Curve& curve, const FaceForm& form) {
  if (std::holds_alternative<std::monostate>(form)) return std::nullopt;
  std::size_t p = 0;
  const std::optional<std::vector<Vector4>> points = curve_bezier_points(curve, p);
  if (!points) return std::nullopt;
  double bound = 0.0;
  if (const auto* plane = std::get_if<PlaneForm>(&form)) {
    bound = plane_bound(*points, p, *plane);
  } else {
    const CylinderForm& cylinder = std::get<CylinderForm>(form);
    bound = cylinder_bound(*points, p, cylinder.origin, cylinder.axis, cylinder.radius) +
            cylinder.surface_bound;
  }
  if (!std::isfinite(bound)) return std::nullopt;
  return bound;
}

}  // namespace vantorel::kernel::io::save
