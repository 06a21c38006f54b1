/*
 * Finds the (u, v) pair of a boundary point on a surface and brings that pair into the surface's
 * domain. pass_search binds one of three search strategies to a surface; each tries the exact
 * search first and returns none when its last resort fails. pass_wrap turns a found pair into the
 * one that continues the previous pair: periodic directions are wrapped first, then bounded ones
 * are snapped to an end if the surface point stays put. closed_parameter_ranges separately reports
 * directions that close without being periodic. The functions share no mutable state, but both
 * bound callables refer to the caller's surface.
 */
#include "kernel/meshing/boundary_search.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/meshing/periodic_seams.hpp"
#include "kernel/meshing/tolerances.hpp"

namespace vantorel::kernel::meshing {
namespace {

// Used only when no hint is given. The grid merely picks a start, so a coarse one is enough: the
// foot-point iteration and the tolerance test still follow.
constexpr std::size_t kPresearchDivisions = 16;

// Compares per coordinate, not by distance, so two points may lie up to √3 times the tolerance
// apart and still match. A NaN coordinate never matches.
bool same_point(const Point3& a, const Point3& b) {
  return std::abs(a.x - b.x) <= kPointTolerance && std::abs(a.y - b.y) <= kPointTolerance &&
         std::abs(a.z - b.z) <= kPointTolerance;
}

// Treats an empty function as a search that finds nothing; calling it would throw
// std::bad_function_call.
template <class S>
std::optional<Point2> run(const SurfaceSearch<S>& search, const S& surface, const Point3& point,
                          std::optional<Point2> hint, std::size_t trials) {
  if (!search) return std::nullopt;
  return search(surface, point, hint, trials);
}

// The strict comparison also rejects an empty or reversed range, so callers can rely on two
// distinct ends.
bool ordered_finite(const ParameterInterval& r) {
  return std::isfinite(r.lo) && std::isfinite(r.hi) && r.lo < r.hi;
}

// The surface point of the wrapped pair, evaluated when a coordinate first
// lies at or beyond an end of its range: every other pair, nearly all of a
// boundary, needs no point at all.
template <TessellationSurface S>
class WrappedPoint {
 public:
  WrappedPoint(const S& surface, const Point2& uv) : surface_(surface), uv_(uv) {}
  const Point3& get() {
    if (!point_) point_ = surface_point(surface_, uv_.x, uv_.y);
    return *point_;
  }
  // Whether the point was asked at exactly these parameters (bit for bit),
  // so that the surface point there is this one without a call.
  bool made_at(double u, double v) const {
    // Bits rather than ==, because -0.0 == 0.0 although a surface evaluation could tell them
    // apart. A mismatch only costs one more evaluation.
    return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(uv_.x) &&
           std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(uv_.y);
  }

 private:
  const S& surface_;
  // A copy, since snap_to_bound changes the caller's pair while the reference point must stay that
  // of the pair as first wrapped.
  Point2 uv_;
  std::optional<Point3> point_;
};

// Pulls coordinate d of `uv` onto an end of its range where that leaves the
// surface point p0 in place.
template <TessellationSurface S>
void snap_to_bound(const S& surface, const std::optional<ParameterInterval>& range, bool periodic,
                   Point2& uv, int d, WrappedPoint<S>& p0, const std::optional<Point2>& previous) {
  if (!range || periodic || !ordered_finite(*range)) return;
  // A reference into uv: assigning x below changes the caller's pair.
  double& x = d == 0 ? uv.x : uv.y;
  double near, far;
  bool beyond;
  // Example for the range [0, 1]: x = -0.2 gives near = 0, far = 1 and beyond = true. An x within
  // the tolerance of 0 gives the same ends but beyond = false, so it may switch to the far end yet
  // is otherwise left exactly as found.
  if (x < range->lo || std::abs(x - range->lo) <= kParameterTolerance) {
    near = range->lo;
    far = range->hi;
    beyond = x < range->lo - kParameterTolerance;
  } else if (x > range->hi || std::abs(x - range->hi) <= kParameterTolerance) {
    near = range->hi;
    far = range->lo;
    beyond = x > range->hi + kParameterTolerance;
  } else {
    return;
  }
  // Reads the other coordinate from uv as it is now, so the v pass evaluates with a u that may
  // already have been snapped.
  const auto at = [&](double c) {
    return d == 0 ? surface_point(surface, c, uv.y) : surface_point(surface, uv.x, c);
  };
  // A coordinate already on its end (a search that stopped there, or the
  // other coordinate's end met first) asks for the very point p0 holds:
  // the same call on the same pair, so the same bits.
  const bool near_is_p0 = d == 0 ? p0.made_at(near, uv.y) : p0.made_at(uv.x, near);
  // If the end is a different surface point, the coordinate stays as it is, even outside its
  // range: keeping the point matters more than landing in the domain.
  if (!same_point(near_is_p0 ? p0.get() : at(near), p0.get())) return;
  if (previous) {
    const double reference = d == 0 ? previous->x : previous->y;
    // On a seam over [0, 2π] with x = 0 and a previous value of 6.0, the far end is about 0.28
    // away and the near end 6.0, so x becomes 2π. A tie keeps the near end. The distance is
    // compared first because it spares a surface evaluation.
    if (std::abs(far - reference) < std::abs(near - reference) && same_point(at(far), p0.get())) {
      x = far;
      return;
    }
  }
  if (beyond) x = near;
}

// What the wrap reads of the surface besides its points: fixed for a
// surface, so a pass takes it once instead of at every point.
struct WrapFrame {
  SurfaceDomain domain;
  // Index 0 is u, index 1 is v, as for the parameter d elsewhere.
  bool periodic[2];
};

template <TessellationSurface S>
WrapFrame wrap_frame(const S& surface) {
  return {surface_domain(surface), {periodic_by_kind(surface, 0), periodic_by_kind(surface, 1)}};
}

template <TessellationSurface S>
std::optional<Point2> wrap_in_frame(const S& surface, const WrapFrame& frame, const Point2& uv,
                                    std::optional<Point2> previous) {
  const SurfaceDomain& domain = frame.domain;
  // With a previous pair, a periodic coordinate continues it: 0.05 after 6.2 becomes 0.05 + 2π.
  const std::optional<double> u = wrap_periodic_coordinate(
      uv.x, previous ? std::optional<double>(previous->x) : std::nullopt, frame.periodic[0],
      kPeriod, domain.u);
  if (!u) return std::nullopt;
  const std::optional<double> v = wrap_periodic_coordinate(
      uv.y, previous ? std::optional<double>(previous->y) : std::nullopt, frame.periodic[1],
      kPeriod, domain.v);
  if (!v) return std::nullopt;
  Point2 out(*u, *v);
  // Both snaps are measured against this one point, so the shifts allowed for u and for v cannot
  // add up.
  WrappedPoint<S> p0(surface, out);
  snap_to_bound(surface, domain.u, frame.periodic[0], out, 0, p0, previous);
  snap_to_bound(surface, domain.v, frame.periodic[1], out, 1, p0, previous);
  return out;
}

}  // namespace

SurfaceSearches<ModelSurface> model_surface_searches() {
  // Exact comes first, nearest second, in the member order of SurfaceSearches. Both have the same
  // type, so a swap would compile and let the strict pass accept points off the surface.
  return {
      [](const ModelSurface& s, const Point3& p, std::optional<Point2> hint, std::size_t trials) {
        return geometry::find_parameter(s, p, hint, trials);
      },
      [](const ModelSurface& s, const Point3& p, std::optional<Point2> hint, std::size_t trials) {
        return geometry::nearest_parameter(s, p, hint, trials);
      },
  };
}

template <BoundaryProjectionSurface S>
std::optional<Point2> find_surface_parameter(const PointSearchSettings& settings,
                                             const SurfaceSearches<S>& searches, const S& surface,
                                             const Point3& point, std::optional<Point2> hint) {
  if (auto found = run(searches.exact, surface, point, hint, settings.trials)) return found;
  if (auto found = run(searches.exact, surface, point, std::nullopt, settings.trials)) return found;
  // Written as a negation so that a NaN tolerance ends here too, like zero and negative ones.
  if (!(settings.size_tolerance > 0.0)) return std::nullopt;
  Point2 start;
  if (hint) {
    start = *hint;
  } else {
    const SurfaceDomain domain = surface_domain(surface);
    // Both ranges are dereferenced below, so an unbounded direction has to leave here.
    if (!domain.bounded()) return std::nullopt;
    const geometry::SampledParameter sampled =
        boundary_sampled_nearest(surface, point, domain.u->lo, domain.u->hi, domain.v->lo,
                                 domain.v->hi, kPresearchDivisions);
    start = {sampled.u, sampled.v};
  }
  const std::optional<geometry::FootPoint> foot =
      boundary_foot_point(surface, point, start, settings.trials);
  if (!foot || !std::isfinite(foot->u) || !std::isfinite(foot->v)) return std::nullopt;
  // The iteration may converge to a foot far from the point, so the distance decides. A point
  // 0.0001 off a unit sphere fails with a tolerance of 1e-5 and passes with 1e-3. The negated test
  // also rejects a NaN distance.
  if (!(core::distance(surface_point(surface, foot->u, foot->v), point) <= settings.size_tolerance))
    return std::nullopt;
  return Point2(foot->u, foot->v);
}

template <class S>
std::optional<Point2> find_exact_parameter(std::size_t trials, const SurfaceSearches<S>& searches,
                                           const S& surface, const Point3& point,
                                           std::optional<Point2> hint) {
  if (auto found = run(searches.exact, surface, point, hint, trials)) return found;
  return run(searches.exact, surface, point, std::nullopt, trials);
}

// The nearest result is accepted without a distance test: for (3, 0, 0.5) and a unit sphere this
// returns a pair where find_exact_parameter returns none.
template <class S>
std::optional<Point2> find_or_nearest_parameter(std::size_t trials,
                                                const SurfaceSearches<S>& searches,
                                                const S& surface, const Point3& point,
                                                std::optional<Point2> hint) {
  if (auto found = run(searches.exact, surface, point, hint, trials)) return found;
  if (auto found = run(searches.exact, surface, point, std::nullopt, trials)) return found;
  if (auto found = run(searches.nearest, surface, point, hint, trials)) return found;
  return run(searches.nearest, surface, point, std::nullopt, trials);
}

template <BoundaryProjectionSurface S>
BoundaryPointSearch pass_search(const PointSearchSettings& settings,
                                const SurfaceSearches<S>& searches, const S& surface) {
  // The settings are copied, but the searches and the surface are held by reference and must
  // outlive the returned function.
  return [settings, &searches, &surface](const Point3& point, std::optional<Point2> hint) {
    switch (settings.kind) {
      case PointSearchKind::kFirstPass:
        return find_surface_parameter(settings, searches, surface, point, hint);
      case PointSearchKind::kStrict:
        return find_exact_parameter(settings.trials, searches, surface, point, hint);
      case PointSearchKind::kLenient:
        break;
    }
    return find_or_nearest_parameter(settings.trials, searches, surface, point, hint);
  };
}

template <TessellationSurface S>
ClosedRanges closed_parameter_ranges(const S& surface) {
  const SurfaceDomain domain = surface_domain(surface);
  if (!domain.bounded()) return {};
  const ParameterInterval u = *domain.u, v = *domain.v;
  if (!ordered_finite(u) || !ordered_finite(v)) return {};
  const auto closes = [&](int d) {
    // Periodic directions are left out because wrapping already handles them by their period.
    if (periodic_by_kind(surface, d)) return false;
    // Only the two ends and the middle of the other range are compared, so closure is sampled, not
    // proved; the first mismatch settles it.
    for (double t : {0.0, 0.5, 1.0}) {
      const bool same =
          d == 0 ? same_point(surface_point(surface, u.lo, v.lo + (v.hi - v.lo) * t),
                              surface_point(surface, u.hi, v.lo + (v.hi - v.lo) * t))
                 : same_point(surface_point(surface, u.lo + (u.hi - u.lo) * t, v.lo),
                              surface_point(surface, u.lo + (u.hi - u.lo) * t, v.hi));
      if (!same) return false;
    }
    return true;
  };
  ClosedRanges out;
  if (closes(0)) out.u = u;
  if (closes(1)) out.v = v;
  return out;
}

template <TessellationSurface S>
std::optional<Point2> wrap_surface_parameter(const S& surface, const Point2& uv,
                                             std::optional<Point2> previous) {
  // Reads the frame anew on every call; for many points on one surface, pass_wrap reads it once.
  return wrap_in_frame(surface, wrap_frame(surface), uv, previous);
}

template <TessellationSurface S>
BoundaryParameterWrap pass_wrap(const S& surface) {
  // The frame is captured by value when the wrap is made, so a later change to the surface's
  // domain would go unnoticed, while its points are still evaluated live.
  return [&surface, frame = wrap_frame(surface)](const Point2& uv, std::optional<Point2> previous) {
    return wrap_in_frame(surface, frame, uv, previous);
  };
}

// The template bodies live in this source file, so other units link against these instances. The
// list must match the extern declarations in the header: a new surface type or function template
// needs an entry in both.
#define VANTOREL_BOUNDARY_SEARCH_INSTANCES(S)                                                   \
  template std::optional<Point2> find_surface_parameter(const PointSearchSettings&,            \
                                                        const SurfaceSearches<S>&, const S&,   \
                                                        const Point3&, std::optional<Point2>); \
  template std::optional<Point2> find_exact_parameter(                                         \
      std::size_t, const SurfaceSearches<S>&, const S&, const Point3&, std::optional<Point2>); \
  template std::optional<Point2> find_or_nearest_parameter(                                    \
      std::size_t, const SurfaceSearches<S>&, const S&, const Point3&, std::optional<Point2>); \
  template BoundaryPointSearch pass_search(const PointSearchSettings&, const SurfaceSearches<S>&, \
                                           const S&);                                          \
  template ClosedRanges closed_parameter_ranges(const S&);                                     \
  template std::optional<Point2> wrap_surface_parameter(const S&, const Point2&,               \
                                                        std::optional<Point2>);                \
  template BoundaryParameterWrap pass_wrap(const S&);
VANTOREL_BOUNDARY_SEARCH_INSTANCES(ModelSurface)
VANTOREL_BOUNDARY_SEARCH_INSTANCES(StepSurface)
#undef VANTOREL_BOUNDARY_SEARCH_INSTANCES

}  // namespace vantorel::kernel::meshing
