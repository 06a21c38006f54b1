#pragma once
// The point searches of the boundary projection, the closed-direction test
// and the wrap of a found (u, v) into the surface's domain.
//
// Searches, one per pass:
//   first pass (model)       exact search with the hint, then without; then,
//                            only with a size tolerance > 0, the foot-point
//                            iteration from the hint (or a 16-division grid
//                            presearch over a bounded domain), accepted when
//                            finite and within the size tolerance of P
//   strict pass (imported)   exact search with the hint, then without
//   retry / lenient pass     exact with hint, exact without, nearest with
//                            hint, nearest without; the first result wins
// The exact and nearest searches themselves are the surface family's
// (SurfaceSearches): the model surfaces' own, or for imported surfaces
// whatever the caller hands in (an empty function finds nothing).
#include <cstddef>
#include <functional>
#include <optional>

#include "kernel/meshing/boundary_projection.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

// (surface, P, hint, trials) → (u, v).
template <class S>
using SurfaceSearch =
    std::function<std::optional<Point2>(const S&, const Point3&, std::optional<Point2>, std::size_t)>;

template <class S>
struct SurfaceSearches {
  SurfaceSearch<S> exact;
  SurfaceSearch<S> nearest;
};

// geometry::find_parameter and geometry::nearest_parameter.
SurfaceSearches<ModelSurface> model_surface_searches();

enum class PointSearchKind : std::uint8_t {
  kFirstPass,  // find_surface_parameter
  kStrict,     // find_exact_parameter
  kLenient,    // find_or_nearest_parameter
};

struct PointSearchSettings {
  PointSearchKind kind = PointSearchKind::kFirstPass;
  std::size_t trials = 100;
  double size_tolerance = 0.0;  // read by the first pass only
};

template <BoundaryProjectionSurface S>
std::optional<Point2> find_surface_parameter(const PointSearchSettings& settings,
                                             const SurfaceSearches<S>& searches, const S& surface,
                                             const Point3& point, std::optional<Point2> hint);

template <class S>
std::optional<Point2> find_exact_parameter(std::size_t trials, const SurfaceSearches<S>& searches,
                                           const S& surface, const Point3& point,
                                           std::optional<Point2> hint);

template <class S>
std::optional<Point2> find_or_nearest_parameter(std::size_t trials,
                                                const SurfaceSearches<S>& searches,
                                                const S& surface, const Point3& point,
                                                std::optional<Point2> hint);

// The pass's search for `surface`, as the walk takes it. Holds references
// to the surface and the searches: keep both alive.
template <BoundaryProjectionSurface S>
BoundaryPointSearch pass_search(const PointSearchSettings& settings,
                                const SurfaceSearches<S>& searches, const S& surface);

// The directions in which the surface takes the same points along its two
// bounding iso-lines (at 0, ½ and 1 of the other range, within 1e-6 per
// coordinate) without being periodic; both absent unless both directions
// are bounded.
template <TessellationSurface S>
ClosedRanges closed_parameter_ranges(const S& surface);

// Each coordinate through wrap_periodic_coordinate (toward the previous pair
// when there is one); then, in a bounded direction that is not periodic, a
// coordinate on or beyond an end is pulled onto it when that does not move
// the surface point — onto the far end when that lies nearer the previous
// pair and gives the same point (a closed seam). None for a non-finite
// coordinate.
template <TessellationSurface S>
std::optional<Point2> wrap_surface_parameter(const S& surface, const Point2& uv,
                                             std::optional<Point2> previous);

// The same, bound to a surface, as the walk takes it; the surface's domain
// and periodic directions are read once. Holds a reference to the surface.
template <TessellationSurface S>
BoundaryParameterWrap pass_wrap(const S& surface);

#define VANTOREL_BOUNDARY_SEARCH_EXTERN(S)                                                     \
  extern template std::optional<Point2> find_surface_parameter(                               \
      const PointSearchSettings&, const SurfaceSearches<S>&, const S&, const Point3&,         \
      std::optional<Point2>);                                                                 \
  extern template std::optional<Point2> find_exact_parameter(                                 \
      std::size_t, const SurfaceSearches<S>&, const S&, const Point3&, std::optional<Point2>); \
  extern template std::optional<Point2> find_or_nearest_parameter(                            \
      std::size_t, const SurfaceSearches<S>&, const S&, const Point3&, std::optional<Point2>); \
  extern template BoundaryPointSearch pass_search(const PointSearchSettings&,                 \
                                                  const SurfaceSearches<S>&, const S&);       \
  extern template ClosedRanges closed_parameter_ranges(const S&);                             \
  extern template std::optional<Point2> wrap_surface_parameter(const S&, const Point2&,       \
                                                               std::optional<Point2>);        \
  extern template BoundaryParameterWrap pass_wrap(const S&);
VANTOREL_BOUNDARY_SEARCH_EXTERN(ModelSurface)
VANTOREL_BOUNDARY_SEARCH_EXTERN(StepSurface)
#undef VANTOREL_BOUNDARY_SEARCH_EXTERN

}  // namespace vantorel::kernel::meshing
