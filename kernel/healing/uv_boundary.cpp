// Face boundaries in the (u, v) plane: by projecting whole edge curves (with
// the per-face cache and a whole-period shift that makes each use start where
// the previous one ended), else by locating every 3-D sample on the surface
// in turn, each search seeded with the previous answer and each periodic
// coordinate unwrapped against its predecessor.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "base/total_order.hpp"
#include "kernel/core/overloaded.hpp"
#include "kernel/geometry/curve_domain_projection.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/healing/closed_face_impl.hpp"
#include "kernel/healing/tolerances.hpp"

namespace vantorel::kernel::healing::closed_face {

namespace {

// The period of one direction (u when `in_u`) of a spline surface whose two
// boundary curves across it coincide: nine samples along the other
// direction within 1e-9 of the surface's size, the surface reaching more
// than 1e-6 away from them on the way (no collapsed direction).
std::optional<double> closed_period(const topology::Surface& surface, bool in_u) {
  const auto [ur, vr] = surface.parameter_range();
  if (!ur.first.is_bounded() || !ur.second.is_bounded() || !vr.first.is_bounded() ||
      !vr.second.is_bounded())
    return std::nullopt;
  const auto [a0, a1] = in_u ? std::pair{ur.first.value, ur.second.value}
                             : std::pair{vr.first.value, vr.second.value};
  const auto [b0, b1] = in_u ? std::pair{vr.first.value, vr.second.value}
                             : std::pair{ur.first.value, ur.second.value};
  if (!(a1 - a0 > kShortestPeriod)) return std::nullopt;
  const auto at = [&](double a, double b) {
    return in_u ? surface.evaluate(a, b) : surface.evaluate(b, a);
  };
  double size = 0.0, gap = 0.0;
  for (int k = 0; k <= 8; ++k) {
    const double b = b0 + (b1 - b0) * k / 8.0;
    const Point3 low = at(a0, b), high = at(a1, b), middle = at(0.5 * (a0 + a1), b);
    size = std::max(size, core::distance(low, middle));
    gap = std::max(gap, core::distance(low, high));
  }
  if (!std::isfinite(gap) || !(size > kPointTolerance) ||
      gap > kClosedGapShare * std::max(1.0, size))
    return std::nullopt;
  return a1 - a0;
}

SurfacePeriods spline_periods(const topology::Surface& surface) {
  SurfacePeriods out;
  if (const std::optional<double> p = closed_period(surface, true)) {
    out.u = true;
    out.u_period = *p;
  }
  if (const std::optional<double> p = closed_period(surface, false)) {
    out.v = true;
    out.v_period = *p;
  }
  return out;
}

}  // namespace

SurfacePeriods surface_periods(const topology::Surface& surface) {
  if (std::holds_alternative<geometry::BsplineSurface<Point3>>(surface.kind) ||
      std::holds_alternative<geometry::NurbsSurface>(surface.kind))
    return spline_periods(surface);
  return std::visit(core::Overloaded{
                        [](const geometry::RevolutedCurve& s) {
                          return SurfacePeriods{!s.orientation, s.orientation};
                        },
                        [](const geometry::SphericalSurface& s) {
                          return SurfacePeriods{!s.orientation, s.orientation};
                        },
                        [](const geometry::ToroidalSurface&) { return SurfacePeriods{true, true}; },
                        [](const auto&) { return SurfacePeriods{}; },
                    },
                    surface.kind);
}

namespace {

double unwrap(double x, double previous, double period) {
  static constexpr double kSteps[5] = {-2.0, -1.0, 0.0, 1.0, 2.0};
  double best = x;
  double best_gap = 0.0;
  bool first = true;
  for (double k : kSteps) {
    const double c = x + k * period;
    const double gap = std::abs(c - previous);
    if (first || base::total_order_less(gap, best_gap)) {
      best = c;
      best_gap = gap;
      first = false;
    }
  }
  return best;
}

// A sample on a spline surface's seam lies on both of its sides, and the
// projection keeps whichever side its search meets first: an edge that
// starts on the seam may have its first point a period away from the rest
// (a circle's first point at u = 1, the others from 0.03 on), and the loop
// it is part of then no longer closes. A point more than half a period from
// its predecessor is moved by whole periods next to it, so that the
// polyline runs on one side: the samples of one edge lie far closer
// together. Two points are the ends of an exact straight image, which may
// run over a whole period, and are kept.
void unwrap_polyline(UvPolyline& points, SurfacePeriods periods) {
  if (points.size() < 3) return;
  const auto nearer = [](double x, double previous, double period) {
    return std::abs(x - previous) > 0.5 * period ? unwrap(x, previous, period) : x;
  };
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (periods.u) points[i].x = nearer(points[i].x, points[i - 1].x, periods.u_period);
    if (periods.v) points[i].y = nearer(points[i].y, points[i - 1].y, periods.v_period);
  }
}

}  // namespace

std::vector<std::pair<double, double>> periodic_shift_candidates(SurfacePeriods periods) {
  static constexpr double kSteps[5] = {-2.0, -1.0, 0.0, 1.0, 2.0};
  std::vector<double> du{0.0}, dv{0.0};
  if (periods.u) {
    du.clear();
    for (double k : kSteps) du.push_back(k * periods.u_period);
  }
  if (periods.v) {
    dv.clear();
    for (double k : kSteps) dv.push_back(k * periods.v_period);
  }
  std::vector<std::pair<double, double>> out;
  for (double a : du)
    for (double b : dv) out.emplace_back(a, b);
  return out;
}

Point2 nearest_translate(Point2 end, Point2 start, SurfacePeriods periods) {
  Point2 best = end;
  bool first = true;
  double best_key = 0.0;
  for (const auto& [du, dv] : periodic_shift_candidates(periods)) {
    const Point2 p(end.x + du, end.y + dv);
    const double key = core::magnitude2(p - start);
    if (first || base::total_order_less(key, best_key)) {
      best = p;
      best_key = key;
      first = false;
    }
  }
  return best;
}

std::optional<FaceUv> face_boundary_by_projection(std::size_t face, const std::vector<Loop>& loops,
                                                  const topology::Surface& surface,
                                                  const CompressedShell& shell, double tolerance,
                                                  UvPolylineCache& cache) {
  const SurfacePeriods periods = surface_periods(surface);
  std::optional<Point2> previous;
  FaceUv out;
  for (const Loop& loop : loops) {
    WireUv wire;
    for (const CompressedEdgeIndex& use : loop) {
      const UvKey key{face, use.index, use.orientation};
      auto it = cache.find(key);
      if (it == cache.end())
        it = cache
                 .emplace(key, geometry::project_curve_to_domain(shell.edges[use.index].curve,
                                                                 surface, tolerance))
                 .first;
      if (!it->second) return std::nullopt;
      UvPolyline copy = *it->second;
      unwrap_polyline(copy, periods);
      if (!use.orientation) std::reverse(copy.begin(), copy.end());
      if (!copy.empty()) {
        if (previous) {
          const Point2 moved = nearest_translate(copy.front(), *previous, periods);
          const core::Vector2 shift = moved - copy.front();
          for (Point2& p : copy) p = p + shift;
        }
        previous = copy.back();
      }
      wire.push_back(std::move(copy));
    }
    out.push_back(std::move(wire));
  }
  return out;
}

std::optional<Point2> locate_on_surface(const topology::Surface& surface, const Point3& point,
                                        std::optional<Point2> hint) {
  if (auto uv = geometry::find_parameter(surface, point, hint, 100)) return uv;
  if (auto uv = geometry::find_parameter(surface, point, std::nullopt, 100)) return uv;
  if (auto uv = geometry::nearest_parameter(surface, point, hint, 100)) return uv;
  return geometry::nearest_parameter(surface, point, std::nullopt, 100);
}

void normalize_uv_loop(std::vector<Point2>& points, const topology::Surface& surface) {
  if (points.empty()) return;
  const SurfacePeriods periods = surface_periods(surface);
  double mu = 0.0, mv = 0.0;
  for (const Point2& p : points) {
    mu += p.x;
    mv += p.y;
  }
  mu /= static_cast<double>(points.size());
  mv /= static_cast<double>(points.size());
  const auto [ur, vr] = surface.parameter_range();
  if (periods.u && ur.first.is_bounded() && ur.second.is_bounded()) {
    const double shift = std::floor((mu - ur.first.value) / periods.u_period) * periods.u_period;
    for (Point2& p : points) p.x -= shift;
  }
  if (periods.v && vr.first.is_bounded() && vr.second.is_bounded()) {
    const double shift = std::floor((mv - vr.first.value) / periods.v_period) * periods.v_period;
    for (Point2& p : points) p.y -= shift;
  }
}

std::optional<FaceUv> face_boundary_by_search(const std::vector<Loop>& loops,
                                              const topology::Surface& surface,
                                              const EdgePolylines& edge_polylines) {
  const SurfacePeriods periods = surface_periods(surface);
  FaceUv out;
  for (const Loop& loop : loops) {
    if (loop.empty()) return std::nullopt;
    std::vector<std::vector<Point3>> samples;
    for (const CompressedEdgeIndex& use : loop) {
      std::vector<Point3> copy = edge_polylines.at(use.index);
      if (!use.orientation) std::reverse(copy.begin(), copy.end());
      samples.push_back(std::move(copy));
    }
    std::vector<Point3> sequence = samples[0];
    for (std::size_t k = 1; k < samples.size(); ++k) {
      if (samples[k].size() < 2) break;
      sequence.insert(sequence.end(), samples[k].begin() + 1, samples[k].end());
    }
    std::vector<Point2> uv;
    std::optional<Point2> previous;
    for (const Point3& p : sequence) {
      std::optional<Point2> found = locate_on_surface(surface, p, previous);
      if (!found) return std::nullopt;
      if (previous) {
        if (periods.u) found->x = unwrap(found->x, previous->x, periods.u_period);
        if (periods.v) found->y = unwrap(found->y, previous->y, periods.v_period);
      }
      previous = *found;
      uv.push_back(*found);
    }
    normalize_uv_loop(uv, surface);
    // Cut back into one polyline per use, joints shared. The invariant of
    // at least two samples per edge makes the counts add up; a shortfall
    // (the sequence ended early) fails the face instead of reading past it.
    WireUv wire;
    std::size_t next = 1;
    Point2 running = uv.front();
    for (const std::vector<Point3>& s : samples) {
      const std::size_t take = s.empty() ? 0 : s.size() - 1;
      if (next + take > uv.size()) return std::nullopt;
      UvPolyline poly{running};
      poly.insert(poly.end(), uv.begin() + static_cast<std::ptrdiff_t>(next),
                  uv.begin() + static_cast<std::ptrdiff_t>(next + take));
      next += take;
      running = poly.back();
      wire.push_back(std::move(poly));
    }
    out.push_back(std::move(wire));
  }
  return out;
}

std::optional<FaceUv> face_uv_loops(Work& work, std::size_t face, const std::vector<Loop>& loops) {
  if (loops.empty()) return FaceUv{};
  const topology::Surface& surface = work.shell.faces[face].surface;
  if (auto uv = face_boundary_by_projection(face, loops, surface, work.shell, work.tolerance,
                                            work.cache))
    return uv;
  return face_boundary_by_search(loops, surface, work.edge_polylines);
}

}  // namespace vantorel::kernel::healing::closed_face
