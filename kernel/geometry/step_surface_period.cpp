/*
 * Branches at compile time on the stored kind, so no point of the surface is evaluated.
 * periodicity() works out the (u, v) pair, with oriented() applying the flag where it matters;
 * u_period and v_period each take one half of that pair and leave the 2π to the struct's default.
 */
#include "kernel/geometry/step_surface_period.hpp"

#include <type_traits>
#include <utility>
#include <variant>

namespace vantorel::kernel::geometry::step_geometry {
namespace {

// (u periodic, v periodic).
using Periodicity = std::pair<bool, bool>;

// The natural order (flag set) of a placed kind, exchanged when cleared.
Periodicity oriented(Periodicity natural, bool orientation) {
  // The sphere's {true, false} becomes {false, true} here. The torus is periodic both ways, so it
  // can skip the swap.
  if (!orientation) std::swap(natural.first, natural.second);
  return natural;
}

Periodicity periodicity(const Surface& surface) {
  return std::visit(
      [](const auto& kind) -> Periodicity {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, ElementarySurface>) {
          return std::visit(
              [](const auto& e) -> Periodicity {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, Plane>) {
                  return {false, false};
                } else if constexpr (std::is_same_v<E, SphereSurface>) {
                  return oriented({true, false}, e.orientation);  // longitude, latitude
                } else if constexpr (std::is_same_v<E, TorusSurface>) {
                  return {true, true};
                } else {
                  // Reached by any elementary kind not tested above, so a newly added one would
                  // silently be treated as a revolved segment.
                  return oriented({false, true}, e.orientation);  // cylinders and cones
                }
              },
              kind.kind);
        } else if constexpr (std::is_same_v<K, SweptSurface>) {
          if (const auto* extrusion = std::get_if<ExtrusionSurface>(&kind.kind)) {
            return {extrusion->curve.is_periodic(), false};
          }
          const auto& revolution = std::get<RevolutionSurface>(kind.kind);
          // The angle wraps whatever the profile is; the profile decides its own direction.
          return oriented({revolution.entity.curve.is_periodic(), true}, revolution.orientation);
        } else {
          return {false, false};  // B-spline and NURBS surfaces
        }
      },
      surface.kind);
}

}  // namespace

SurfacePeriod u_period(const Surface& surface) { return {periodicity(surface).first}; }

SurfacePeriod v_period(const Surface& surface) { return {periodicity(surface).second}; }

}  // namespace vantorel::kernel::geometry::step_geometry
