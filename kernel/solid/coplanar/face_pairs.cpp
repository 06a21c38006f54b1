#include "kernel/solid/coplanar/face_pairs.hpp"

#include <cmath>
#include <vector>

#include "base/checked.hpp"
#include "kernel/solid/coplanar/coplanar_impl.hpp"
#include "kernel/solid/coplanar/split_steps.hpp"

namespace vantorel::kernel::solid {

using core::Point2;
using core::Vector2;
using topology::PlaneLoop;

namespace {

constexpr double kParallelNormals = 1e-7;
constexpr double kParallelSegments = 1e-14;
constexpr double kSegmentEndMargin = 1e-6;

bool clear_of(std::span<const PlaneLoop> loops, const Point2& q, double tol) {
  return !coplanar_detail::near_loops(loops, q, tol);
}

// A probe point of `own` inside both regions and at least tol from both
// boundaries.
bool probes_overlap(std::span<const PlaneLoop> own, std::span<const PlaneLoop> other, double tol) {
  for (const Point2& q : region_sample_points(own, tol)) {
    if (!coplanar_detail::inside_even_odd(own, q) || !clear_of(own, q, tol)) continue;
    if (!other.empty() && coplanar_detail::inside_even_odd(other, q) && clear_of(other, q, tol))
      return true;
  }
  return false;
}

bool strictly_inside_segment(double s) {
  return s > kSegmentEndMargin && s < 1.0 - kSegmentEndMargin;
}

bool boundaries_cross(std::span<const PlaneLoop> la, std::span<const PlaneLoop> lb) {
  const auto segments_b = loop_segments(lb);
  for (const auto& [a0, a1] : loop_segments(la)) {
    const Vector2 da = a1 - a0;
    for (const auto& [b0, b1] : segments_b) {
      const Vector2 db = b1 - b0;
      const double c = core::cross(da, db);
      if (core::magnitude(da) * kParallelSegments * core::magnitude(db) > std::abs(c)) continue;
      const Vector2 r = b0 - a0;
      const double s = core::cross(r, db) / c;
      const double t = core::cross(r, da) / c;
      if (s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0 && strictly_inside_segment(s) &&
          strictly_inside_segment(t))
        return true;
    }
  }
  return false;
}

bool is_coplanar_pair(const PairSearchContext& context, std::size_t i, std::size_t j) {
  const std::optional<FacePlane>& pa = base::checked_at(context.planes_a, i);
  const std::optional<FacePlane>& pb = base::checked_at(context.planes_b, j);
  if (!pa || !pb) return false;
  if (!(core::magnitude(core::cross(pa->normal, pb->normal)) < kParallelNormals)) return false;
  if (!(std::abs(core::dot(pb->origin - pa->origin, pa->normal)) < context.tol)) return false;
  const PlaneFrame frame = PlaneFrame::of(*pa);
  const std::vector<PlaneLoop> la =
      face_loops_in_frame(base::checked_at(context.faces_a, i), frame, context.tol);
  const std::vector<PlaneLoop> lb =
      face_loops_in_frame(base::checked_at(context.faces_b, j), frame, context.tol);
  return probes_overlap(la, lb, context.tol) || probes_overlap(lb, la, context.tol) ||
         boundaries_cross(la, lb);
}

}  // namespace

std::optional<CoplanarPair> find_coplanar_pair(const PairSearchContext& context,
                                               PairSearchState& state) {
  while (state.j < state.end) {
    const std::size_t j = state.j++;
    if (is_coplanar_pair(context, state.i, j)) return CoplanarPair{state.i, j};
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::solid
