/*
 * Computes a unit normal for a NURBS surface in two stages. Both public overloads first normalise
 * the raw cross product and differ in where the first derivatives come from: the surface, or the
 * caller's table. When that product is too short to give a direction, both hand over to one
 * averaging routine that evaluates the surface again nearby, which is why the table overload still
 * takes the surface and its parameters.
 */
#include "kernel/geometry/surface_normal.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/geometry/point_search_impl.hpp"
#include "kernel/geometry/rational_jet_impl.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr double kZeroLength2 = 1e-12;
constexpr double kOffset = 1e-4;
// An offset shorter than this after clamping ran into the domain's edge.
constexpr double kCutOff = 5e-5;

using point_search_detail::check_clamp_range;

Vector3 raw_normal(const NurbsSurface& surface, double u, double v) {
  const auto jet = rational_jet::first_jet(surface, u, v);
  return cross(jet.su, jet.sv);
}

// first_jet's partials from its own table, so the product is raw_normal's.
Vector3 raw_normal(const Vector4 (&table)[4]) {
  // Entry 2 holds the u derivative and entry 1 the v derivative; exchanging them would reverse the
  // normal.
  return cross(rational_jet::quotient_first(table[0], table[2]),
               rational_jet::quotient_first(table[0], table[1]));
}

// The normal where the product normal at (u, v) vanishes: the mean of the
// neighbours' (see the header).
Vector3 averaged_normal(const NurbsSurface& surface, double u, double v) {
  const double u_min = surface.u_knot_vec().front(), u_max = surface.u_knot_vec().back();
  const double v_min = surface.v_knot_vec().front(), v_max = surface.v_knot_vec().back();
  // Must precede the clamping: on a reversed range the min/max pairs below would quietly return
  // one of the ends.
  check_clamp_range(u_min, u_max);
  check_clamp_range(v_min, v_max);
  constexpr double kOffsets[4][2] = {
      {kOffset, 0.0}, {-kOffset, 0.0}, {0.0, kOffset}, {0.0, -kOffset}};
  Vector3 sum;
  std::size_t count = 0;
  for (const auto& offset : kOffsets) {
    const double u2 = std::min(u_max, std::max(u_min, u + offset[0]));
    const double v2 = std::min(v_max, std::max(v_min, v + offset[1]));
    // With u 2e-5 below u_max, the +u offset shrinks to 2e-5 and is skipped, while -u still moves
    // the full 1e-4.
    if (std::abs(u2 - u) < kCutOff && std::abs(v2 - v) < kCutOff) continue;
    const Vector3 n2 = raw_normal(surface, u2, v2);
    if (magnitude2(n2) > kZeroLength2) {
      sum += n2 / magnitude(n2);
      ++count;
    }
  }
  if (count == 0) return {0.0, 0.0, 1.0};
  const Vector3 mean = sum / static_cast<double>(count);
  // Unit vectors that disagree have a mean shorter than 1, e.g. (1, 0, 0) and (0, 1, 0) give
  // length 0.707, hence the second normalisation.
  return mean * (1.0 / std::sqrt(magnitude2(mean)));
}

}  // namespace

Vector3 normal(const NurbsSurface& surface, double u, double v) {
  const Vector3 n = raw_normal(surface, u, v);
  if (magnitude2(n) > kZeroLength2) return n / magnitude(n);
  return averaged_normal(surface, u, v);
}

Vector3 normal(const NurbsSurface& surface, double u, double v, const Vector4 (&table)[4]) {
  const Vector3 n = raw_normal(table);
  if (magnitude2(n) > kZeroLength2) return n / magnitude(n);
  return averaged_normal(surface, u, v);
}

}  // namespace vantorel::kernel::geometry
