/*
 * Sorts a face's boundary polylines into closed and open ones, closes the open ones where it can
 * and hands over the loops with their final directions. Each polyline is first repaired or cut at
 * a periodic seam where needed, and whatever cannot become a loop is counted as lost. The
 * directions the loops have after closing decide whether the domain rectangle is added, so that
 * test must come before orient_loops, which would turn the largest hole into an outer loop. One
 * point cache serves all segments inserted during a build.
 */
#include "kernel/meshing/boundary_loops.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/meshing/seam_closing.hpp"
#include "kernel/meshing/surface_point_cache.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

double uv_distance2(const mesh::BoundaryPoint& a, const mesh::BoundaryPoint& b) {
  const double du = a.u - b.u, dv = a.v - b.v;
  return du * du + dv * dv;
}

void append(Polyline& to, const Polyline& from) { to.insert(to.end(), from.begin(), from.end()); }

Point2 uv_of(const mesh::BoundaryPoint& p) { return {p.u, p.v}; }

template <TessellationSurface S>
Polyline join_pair(Polyline a, Polyline b, const S& surface, mesh::SurfacePointCache& cache,
                   double tolerance) {
  // Both are sums of squared joint lengths: the first for b run backwards (a's end to b's end),
  // the second for b as given. With a from (0,0) to (1,0) and b from (0,1) to (1,1) they are 2 and
  // 4, so b is reversed; a near tie leaves it as it is.
  const double kept = uv_distance2(a.back(), b.back()) + uv_distance2(b.front(), a.front());
  const double crossed = uv_distance2(a.back(), b.front()) + uv_distance2(b.back(), a.front());
  if (kept + kParameterTolerance2 < crossed) std::reverse(b.begin(), b.end());
  Polyline loop = std::move(a);
  append(loop, divide_parameter_segment(surface, uv_of(loop.back()), uv_of(b.front()), tolerance, cache));
  append(loop, b);
  append(loop, divide_parameter_segment(surface, uv_of(b.back()), uv_of(loop.front()), tolerance, cache));
  return loop;
}

template <TessellationSurface S>
Polyline domain_rectangle(const S& surface, const ParameterInterval& u, const ParameterInterval& v,
                          mesh::SurfacePointCache& cache, double tolerance) {
  const std::array<Point2, 5> corners{Point2(u.lo, v.lo), Point2(u.hi, v.lo), Point2(u.hi, v.hi),
                                      Point2(u.lo, v.hi), Point2(u.lo, v.lo)};
  Polyline loop;
  for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
    const mesh::BoundaryPoint a = get_or_evaluate(cache, surface, corners[k].x, corners[k].y);
    const mesh::BoundaryPoint b =
        get_or_evaluate(cache, surface, corners[k + 1].x, corners[k + 1].y);
    append(loop, divide_parameter_segment(surface, uv_of(a), uv_of(b), tolerance, cache));
  }
  return loop;
}

}  // namespace

std::optional<Polyline> close_uv_polyline(Polyline polyline) {
  Polyline kept;
  kept.reserve(polyline.size() + 1);
  // Compares with the last kept vertex, not the last one read, so tiny steps cannot add up unseen:
  // of u = 0, 6e-7, 1.2e-6 at equal v the middle one goes and the third stays.
  for (const mesh::BoundaryPoint& p : polyline)
    if (kept.empty() || std::abs(p.u - kept.back().u) > kParameterTolerance ||
        std::abs(p.v - kept.back().v) > kParameterTolerance)
      kept.push_back(p);
  if (kept.empty()) return std::nullopt;
  if (std::abs(kept.front().u - kept.back().u) > kParameterTolerance ||
      std::abs(kept.front().v - kept.back().v) > kParameterTolerance)
    kept.push_back(kept.front());
  return kept;
}

double doubled_signed_area(const Polyline& loop) {
  if (loop.size() < 2) return 0.0;
  double area = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const mesh::BoundaryPoint& a = loop[i];
    const mesh::BoundaryPoint& b = loop[(i + 1) % loop.size()];
    // For the counter-clockwise unit square only the edge from (1,0) to (1,1) adds anything, 1 ·
    // (1 + 1) = 2, twice the area. A repeated closing vertex adds zero.
    area += (b.v - a.v) * (a.u + b.u);
  }
  return area;
}

void orient_loops(std::vector<Polyline>& loops) {
  if (loops.empty()) return;
  std::size_t outer = 0;
  double held = std::abs(doubled_signed_area(loops[0]));
  for (std::size_t i = 1; i < loops.size(); ++i) {
    const double a = std::abs(doubled_signed_area(loops[i]));
    if (!(a < held)) {
      outer = i;
      held = a;
    }
  }
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const double area = doubled_signed_area(loops[i]);
    const bool reverse = i == outer ? !(area > 0.0) : area > 0.0;
    if (reverse) std::reverse(loops[i].begin(), loops[i].end());
  }
}

template <TessellationSurface S>
std::optional<mesh::PolyBoundary> build_poly_boundary(std::vector<Polyline> polylines,
                                                      const S& surface, double tolerance) {
  mesh::SurfacePointCache cache;
  std::vector<Polyline> closed, open;
  std::size_t lost = 0;
  for (Polyline& p : polylines) {
    if (p.empty()) {
      ++lost;
      continue;
    }
    if (p.size() >= 4 && ends_agree(p) && !full_turn_loop_direction(p, surface))
      p = repair_seam_crossing(std::move(p), surface);
    if (const std::optional<int> d = full_turn_loop_direction(p, surface)) {
      open.push_back(cut_full_turn_loop(std::move(p), *d, surface));
    } else if (std::sqrt(uv_distance2(p.front(), p.back())) < 0.001) {
      // A lone vertex can also get here, its gap being zero; it leaves an empty polyline, which is
      // counted as lost below.
      p.pop_back();
      closed.push_back(std::move(p));
    } else {
      open.push_back(std::move(p));
    }
  }
  // std::erase_if calls this once per element, so the count stays exact. It must run before
  // open.size() picks the way of closing.
  const auto too_short = [&](const Polyline& p) {
    if (p.size() >= 2) return false;
    ++lost;
    return true;
  };
  std::erase_if(closed, too_short);
  std::erase_if(open, too_short);

  if (open.size() == 1) {
    if (std::optional<Polyline> loop =
            close_single_polyline(std::move(open[0]), surface, cache, tolerance)) {
      closed.push_back(std::move(*loop));
    } else {
      ++lost;
    }
  } else if (open.size() == 2) {
    prepare_polyline_pair(open[0], open[1], surface);
    closed.push_back(join_pair(std::move(open[0]), std::move(open[1]), surface, cache, tolerance));
  } else {
    lost += open.size();
  }

  // A lone loop is taken as the outer one whichever way it came. Left clockwise, it would pass for
  // a hole and gain the domain rectangle.
  if (closed.size() == 1 && !(doubled_signed_area(closed[0]) > 0.0))
    std::reverse(closed[0].begin(), closed[0].end());
  const bool counter_clockwise = std::any_of(closed.begin(), closed.end(), [](const Polyline& l) {
    return doubled_signed_area(l) > 0.0;
  });
  if (!counter_clockwise) {
    if (lost > 0) return std::nullopt;
    const SurfaceDomain domain = surface_domain(surface);
    if (domain.bounded())
      closed.push_back(domain_rectangle(surface, *domain.u, *domain.v, cache, tolerance));
  }
  orient_loops(closed);
  return mesh::PolyBoundary(std::move(closed));
}

// The template's body is visible only in this source file, so another surface type needs its own
// instance here.
template std::optional<mesh::PolyBoundary> build_poly_boundary(std::vector<Polyline>,
                                                               const ModelSurface&, double);
template std::optional<mesh::PolyBoundary> build_poly_boundary(std::vector<Polyline>,
                                                               const StepSurface&, double);

}  // namespace vantorel::kernel::meshing
