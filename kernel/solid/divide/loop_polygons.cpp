#include "kernel/solid/divide/loop_polygons.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "base/checked.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/solid/intersection/boolean_curve.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kPi = std::numbers::pi;
constexpr std::size_t kTrials = 100;

// (u, v) of P from the running hint; the hint follows every answer.
std::optional<Point2> point_uv_with_hint(const geometry::Surface& s, const Point3& p,
                                         std::optional<Point2>& hint,
                                         const BooleanTolerances& tol) {
  if (auto uv = geometry::find_parameter(s, p, hint, kTrials)) {
    hint = uv;
    return uv;
  }
  if (auto uv = geometry::nearest_parameter(s, p, hint, kTrials)) {
    if (core::distance(s.evaluate(uv->x, uv->y), p) <= tol.merge_radius) {
      hint = uv;
      return uv;
    }
  }
  return std::nullopt;
}

// A parameter pair moved into the surface's parameter rectangle where that
// is bounded.
Point2 clamped(const geometry::Surface& s, Point2 uv) {
  const auto [u, v] = s.parameter_range();
  const auto clamp = [](double x, const auto& range) {
    if (range.first.is_bounded() && x < range.first.value) x = range.first.value;
    if (range.second.is_bounded() && x > range.second.value) x = range.second.value;
    return x;
  };
  return {clamp(uv.x, u), clamp(uv.y, v)};
}

// curve_division_points with a model curve's division taken from the
// shared cache where the boolean's edge sampling (or an earlier face here)
// already made it: the key holds the curve, both ends of the range and the
// tolerance in full, and the division is the one sample_edge stores, so a
// hit is these very points. Faces the intersections leave unknown (their
// interior points are asked for) share their edges with their neighbours
// (a ball's four lunes share its four meridians), so each division is
// asked for twice. A line divides into its two ends faster than it is keyed.
std::vector<Point3> remembered_division_points(const BooleanCurve& curve, double tol) {
  const geometry::Curve* model = curve.model();
  if (!model || std::holds_alternative<geometry::Line<Point3>>(model->kind))
    return curve_division_points(curve, tol);
  const auto [t0, t1] = curve.parameter_range();
  return meshing::remembered_curve_division(*model, t0, t1, tol);
}

// Whether the surface at uv matches p within 1e-6 in every coordinate: the
// test the exact-point search puts to its own answers.
bool passes_through(const geometry::Surface& s, const Point2& uv, const Point3& p) {
  const Point3 q = s.evaluate(uv.x, uv.y);
  return std::abs(q.x - p.x) <= kTolerance && std::abs(q.y - p.y) <= kTolerance &&
         std::abs(q.z - p.z) <= kTolerance;
}

// The (u, v) the division gave an edge's `count` points on the spline
// surface s: none unless the edge's curve is an intersection curve with s as
// its surface0 or surface1 and the list has one entry per point.
const std::vector<std::optional<Point2>>* given_parameters(const DivisionParameterMap* given,
                                                           const geometry::Surface& s,
                                                           const WorkingEdge& edge,
                                                           std::size_t count) {
  if (!given) return nullptr;
  const auto found = given->find(edge.id());
  if (found == given->end()) return nullptr;
  const int side = edge.curve_handle().read([&](const BooleanCurve& c) {
    const IntersectionCurve* ic = c.intersection();
    if (!ic) return -1;
    if (same_spline_surface(s, ic->surface0)) return 0;
    if (same_spline_surface(s, ic->surface1)) return 1;
    return -1;
  });
  if (side < 0) return nullptr;
  const auto& list = side == 0 ? found->second.on_surface0 : found->second.on_surface1;
  return list.size() == count ? &list : nullptr;
}

double unwrap(double value, double previous) {
  const double k = std::round((previous - value) / kTwoPi);
  return value + k * kTwoPi;
}

}  // namespace

std::pair<bool, bool> periodic_parameters(const geometry::Surface& surface) {
  return std::visit(
      [](const auto& kind) -> std::pair<bool, bool> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, geometry::RevolutedCurve> ||
                      std::is_same_v<K, geometry::SphericalSurface>) {
          return kind.orientation ? std::pair{false, true} : std::pair{true, false};
        } else if constexpr (std::is_same_v<K, geometry::ToroidalSurface>) {
          return {true, true};
        } else {
          return {false, false};
        }
      },
      surface.kind);
}

bool same_spline_surface(const geometry::Surface& a, const geometry::Surface& b) {
  if (const auto* x = std::get_if<geometry::NurbsSurface>(&a.kind)) {
    const auto* y = std::get_if<geometry::NurbsSurface>(&b.kind);
    return y && *x == *y;
  }
  if (const auto* x = std::get_if<geometry::BsplineSurface<Point3>>(&a.kind)) {
    const auto* y = std::get_if<geometry::BsplineSurface<Point3>>(&b.kind);
    return y && *x == *y;
  }
  return false;
}

std::vector<Point3> curve_division_points(const BooleanCurve& curve, double tol) {
  const auto [t0, t1] = curve.parameter_range();
  return boolean_curve_division(curve, t0, t1, tol).points;
}

std::optional<UvPolygon> loop_uv_polygon(const topology::Shared<geometry::Surface>& surface,
                                         const WorkingWire& loop, PolylineCache& cache,
                                         const BooleanTolerances& tol) {
  return loop_uv_polygon(surface, loop, cache, tol, nullptr);
}

std::optional<UvPolygon> loop_uv_polygon(const topology::Shared<geometry::Surface>& surface,
                                         const WorkingWire& loop, PolylineCache& cache,
                                         const BooleanTolerances& tol, UvStartCache* starts,
                                         const DivisionParameterMap* given) {
  return loop_uv_polygon(surface.get(), loop, cache, tol, starts, given);
}

std::optional<UvPolygon> loop_uv_polygon(const geometry::Surface& s, const WorkingWire& loop,
                                         PolylineCache& cache, const BooleanTolerances& tol,
                                         UvStartCache* starts, const DivisionParameterMap* given,
                                         const PolylineCache* known) {
  // Periodic parameters have many (u, v) per point; there the running hint
  // alone picks among them, as always.
  const auto [pu, pv] = periodic_parameters(s);
  if (pu || pv) starts = nullptr;
  if (loop.empty()) return std::nullopt;
  std::optional<Point2> hint;
  // A plane answers in closed form whatever the start: its frame is
  // inverted once for the whole loop, and no start is made up for it.
  std::optional<geometry::PlaneParameterSearch> plane;
  if (const auto* p = std::get_if<geometry::Plane>(&s.kind)) plane.emplace(*p);
  const auto search = [&](const Point3& p) -> std::optional<Point2> {
    if (plane) {
      if (std::optional<Point2> uv = plane->find(p)) {
        hint = uv;
        return uv;
      }
    }
    return point_uv_with_hint(s, p, hint, tol);
  };
  const std::optional<Point2> first = search(loop.at(0).front().point());
  if (!first) return std::nullopt;
  UvPolygon polygon{*first};
  for (const WorkingEdge& edge : loop) {
    const std::vector<Point3>* points = nullptr;
    if (known)
      if (const auto k = known->find(edge.id()); k != known->end()) points = &k->second;
    if (!points) {
      auto found = cache.find(edge.id());
      if (found == cache.end())
        found = cache.emplace(edge.id(), curve_division_points(edge.curve(), tol.base)).first;
      points = &found->second;
    }
    const std::vector<Point3>& d = *points;
    if (d.size() < 2) continue;
    const std::size_t entry = edge.orientation() ? 0 : d.size() - 1;
    const std::size_t after_entry = edge.orientation() ? 1 : d.size() - 2;
    std::vector<std::optional<Point2>>* known = nullptr;
    bool reuse = false;
    if (starts) {
      auto [slot, added] = starts->try_emplace(edge.id());
      if (added) slot->second.assign(d.size(), std::nullopt);
      if (slot->second.size() == d.size()) {
        known = &slot->second;
        const std::optional<Point2>& at = (*known)[entry];
        const std::optional<Point2>& next = (*known)[after_entry];
        // Only searched points hold an answer: the end a walk enters from is
        // the other walk's last point, never its own first.
        reuse = !added && hint && at && next &&
                core::distance(*at, *hint) <= 0.25 * core::distance(*at, *next);
      }
    }
    // Only where answers are remembered per face: that is, off periodic
    // parameters, whose many (u, v) per point the running hint picks among.
    const std::vector<std::optional<Point2>>* solved =
        starts ? given_parameters(given, s, edge, d.size()) : nullptr;
    std::size_t taken = 0;  // points of this edge already in the polygon
    const auto take = [&](std::size_t k) {
      std::optional<Point2> uv;
      if (reuse && (*known)[k]) {
        // The other walk searched this very point on this very surface, and
        // its answer continues this walk: it is this walk's answer too.
        uv = (*known)[k];
        hint = uv;
      } else if (solved && (*solved)[k] && passes_through(s, *(*solved)[k], d[k])) {
        // The division solved for this very point on this very surface.
        uv = (*solved)[k];
        hint = uv;
      } else if (starts && taken >= 2 && !plane) {
        // Division points follow the curve closely: the next (u, v) lies
        // near the line through the last two, nearer than the last alone.
        const Point2& last = polygon[polygon.size() - 1];
        const Point2& before = polygon[polygon.size() - 2];
        uv = geometry::find_parameter(s, d[k], clamped(s, {2.0 * last.x - before.x, 2.0 * last.y - before.y}),
                                      kTrials);
        if (uv) hint = uv;
      }
      if (!uv) uv = search(d[k]);
      if (!uv) return false;
      polygon.push_back(*uv);
      ++taken;
      if (known) (*known)[k] = uv;
      return true;
    };
    if (edge.orientation()) {
      for (std::size_t k = 1; k < d.size(); ++k)
        if (!take(k)) return std::nullopt;
    } else {
      for (std::size_t k = d.size() - 1; k-- > 0;)
        if (!take(k)) return std::nullopt;
    }
  }
  if ((!pu && !pv) || polygon.size() < 2) return polygon;
  UvPolygon unwrapped{polygon.front()};
  for (std::size_t k = 1; k < polygon.size(); ++k) {
    Point2 p = polygon[k];
    if (pu) p.x = unwrap(p.x, unwrapped.back().x);
    if (pv) p.y = unwrap(p.y, unwrapped.back().y);
    unwrapped.push_back(p);
  }
  // A loop around the surface cannot be unwrapped into a closed polygon.
  if ((pu && std::abs(unwrapped.back().x - unwrapped.front().x) > kPi) ||
      (pv && std::abs(unwrapped.back().y - unwrapped.front().y) > kPi))
    return polygon;
  return unwrapped;
}

double signed_area(const UvPolygon& polygon) {
  double sum = 0.0;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point2& a = polygon[i];
    const Point2& b = polygon[(i + 1) % n];
    sum += (a.x + b.x) * (b.y - a.y);
  }
  return 0.5 * sum;
}

bool loop_area_large_enough(const std::vector<std::vector<UvPolygon>>& groups, std::size_t index,
                            double extra, Point2 at, const geometry::Surface& surface,
                            const BooleanTolerances& tol) {
  const std::vector<UvPolygon>& group = base::checked_at(groups, index);
  const double area = signed_area(base::checked_at(group, 0));
  const Vector3 su = surface.u_derivative(at.x, at.y);
  const Vector3 sv = surface.v_derivative(at.x, at.y);
  const double weighed = core::magnitude(core::cross(su, sv)) * (area + extra);
  return !(tol.area > std::abs(weighed));
}

std::vector<Point2> wire_frame_points(const WorkingWire& wire, const Point3& origin,
                                      const Vector3& u_axis, const Vector3& v_axis, double tol) {
  std::vector<Point2> out;
  for (const WorkingEdge& edge : wire) {
    std::vector<Point3> points = remembered_division_points(edge.curve(), tol);
    if (!edge.orientation()) std::reverse(points.begin(), points.end());
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
      const Vector3 d = points[k] - origin;
      out.push_back({core::dot(d, u_axis), core::dot(d, v_axis)});
    }
  }
  return out;
}

std::optional<std::vector<UvPolygon>> wire_uv_polygons(const std::vector<WorkingWire>& wires,
                                                       const geometry::Surface& surface,
                                                       double tol) {
  std::vector<UvPolygon> out;
  for (const WorkingWire& wire : wires) {
    UvPolygon polygon;
    std::optional<Point2> hint;
    bool contributed = false;
    for (const WorkingEdge& edge : wire) {
      std::vector<Point3> points = remembered_division_points(edge.curve(), tol);
      if (!edge.orientation()) std::reverse(points.begin(), points.end());
      std::size_t from = 0;
      if (contributed) {
        if (points.size() < 2) continue;
        from = 1;
      } else if (points.empty()) {
        continue;
      }
      contributed = true;
      for (std::size_t k = from; k < points.size(); ++k) {
        std::optional<Point2> uv = geometry::find_parameter(surface, points[k], hint, kTrials);
        if (!uv) uv = geometry::nearest_parameter(surface, points[k], hint, kTrials);
        if (!uv) return std::nullopt;
        hint = uv;
        polygon.push_back(*uv);
      }
    }
    if (polygon.size() <= 2) return std::nullopt;
    out.push_back(std::move(polygon));
  }
  return out;
}

}  // namespace vantorel::kernel::solid
