#include "kernel/solid/coplanar/face_pairs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "base/checked.hpp"
#include "kernel/solid/coplanar/coplanar_impl.hpp"
#include "kernel/solid/coplanar/split_steps.hpp"
#include "kernel/solid/intersection/tolerances.hpp"

namespace vantorel::kernel::solid {

using core::Point2;
using core::Vector2;
using topology::PlaneLoop;

namespace {

bool clear_of(std::span<const PlaneLoop> loops, const Point2& q, double tol) {
  return !coplanar_detail::near_loops(loops, q, tol);
}

// A probe point of `own` inside both regions and at least tol from both
// boundaries.
bool probes_overlap(std::span<const PlaneLoop> own, std::span<const PlaneLoop> other,
                    const BooleanTolerances& tol) {
  for (const Point2& q : region_sample_points(own, tol)) {
    if (!coplanar_detail::inside_even_odd(own, q) || !clear_of(own, q, tol.base)) continue;
    if (!other.empty() && coplanar_detail::inside_even_odd(other, q) &&
        clear_of(other, q, tol.base))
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

// Probes across the common region: from a quarter, the middle and three
// quarters of every boundary segment of either face, along both of its
// normals, the midpoints between the segment and each boundary it meets in
// turn. Two faces placed against each other can share a strip narrower than
// the offset of the probes beside their edges, bounded on both long sides by
// edges that run side by side and so never cross (blocks that overlap a
// little with side faces in common planes): a midpoint across the strip lies
// in it, as far from both boundaries as anything there can.
constexpr std::array<double, 3> kAcrossFractions{0.25, 0.5, 0.75};

enum class Across { kApart, kOverlap, kUnresolved };

struct Box {
  Point2 lo, hi;
};

// Sides of a strip that run parallel, as straight edges side by side do.
// The slivers between two divisions of one curved boundary (a pin's circle
// in a hole's, divided at other points) are not such a strip: their sides
// meet at an angle of a few thousandths at least, the angle of a chord of a
// curve divided at tol within the normalized operands (kParallelSides).

bool parallel_sides(const std::pair<Point2, Point2>& a, const std::pair<Point2, Point2>& b) {
  const Vector2 da = a.second - a.first, db = b.second - b.first;
  return std::abs(core::cross(da, db)) < kParallelSides * core::magnitude(da) * core::magnitude(db);
}

Box loops_box(std::span<const PlaneLoop> loops) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  Box box{{inf, inf}, {-inf, -inf}};
  for (const PlaneLoop& loop : loops)
    for (const Point2& p : loop) {
      box.lo = Point2(std::min(box.lo.x, p.x), std::min(box.lo.y, p.y));
      box.hi = Point2(std::max(box.hi.x, p.x), std::max(box.hi.y, p.y));
    }
  return box;
}

// kOverlap at the first midpoint inside both faces and at least tol from
// both boundaries; kUnresolved when none is, but a strip between parallel
// sides, narrower than 2·tol and wider than 2·coincident, lies inside both
// (an overlap this tolerance cannot cut out, and would lose); else kApart.
Across across_probes(std::span<const PlaneLoop> la, std::span<const PlaneLoop> lb,
                     const BooleanTolerances& tolerances, double coincident) {
  const double tol = tolerances.base;
  // Only where both faces' boxes meet can a common region lie: rays are cast
  // from the segments that reach into it, so a face of many holes beside a
  // small partner costs little more than the partner.
  const Box box_a = loops_box(la), box_b = loops_box(lb);
  const Box common{Point2(std::max(box_a.lo.x, box_b.lo.x) - tol, std::max(box_a.lo.y, box_b.lo.y) - tol),
                   Point2(std::min(box_a.hi.x, box_b.hi.x) + tol, std::min(box_a.hi.y, box_b.hi.y) + tol)};
  if (!(common.lo.x <= common.hi.x && common.lo.y <= common.hi.y)) return Across::kApart;
  std::vector<std::pair<Point2, Point2>> segments = loop_segments(la);
  const std::vector<std::pair<Point2, Point2>> segments_b = loop_segments(lb);
  segments.insert(segments.end(), segments_b.begin(), segments_b.end());
  const auto inside_both = [&](const Point2& q) {
    return coplanar_detail::inside_even_odd(la, q) && coplanar_detail::inside_even_odd(lb, q);
  };
  Across found = Across::kApart;
  std::vector<std::pair<double, std::size_t>> hits;  // distance along the ray, segment met
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const auto& [s0, s1] = segments[k];
    const Vector2 along = s1 - s0;
    const double length = core::magnitude(along);
    if (!(length > tol)) continue;
    if (std::max(s0.x, s1.x) < common.lo.x || std::min(s0.x, s1.x) > common.hi.x ||
        std::max(s0.y, s1.y) < common.lo.y || std::min(s0.y, s1.y) > common.hi.y)
      continue;
    for (const double side : {1.0, -1.0}) {
      const Vector2 normal = Vector2(-along.y, along.x) * (side / length);
      for (const double f : kAcrossFractions) {
        const Point2 origin = s0 + along * f;
        hits.clear();
        for (std::size_t m = 0; m < segments.size(); ++m) {
          if (m == k) continue;
          const auto& [b0, b1] = segments[m];
          const Vector2 db = b1 - b0;
          const double c = core::cross(normal, db);
          if (core::magnitude(db) * kParallelSegments > std::abs(c)) continue;
          const Vector2 r = b0 - origin;
          const double t = core::cross(r, db) / c;      // along the normal
          const double u = core::cross(r, normal) / c;  // along the segment met
          if (t > 0.0 && u >= 0.0 && u <= 1.0) hits.emplace_back(t, m);
        }
        std::sort(hits.begin(), hits.end());
        double from = 0.0;
        std::size_t from_segment = k;
        for (const auto& [t, m] : hits) {
          const double width = t - from;
          const Point2 q = origin + normal * ((from + t) / 2.0);
          const bool sides_parallel = parallel_sides(segments[from_segment], segments[m]);
          from = t;
          from_segment = m;
          if (width >= tolerances.probe_width) {
            if (inside_both(q) && clear_of(la, q, tol) && clear_of(lb, q, tol)) return Across::kOverlap;
          } else if (width > 2.0 * coincident && sides_parallel && inside_both(q)) {
            found = Across::kUnresolved;
          }
        }
      }
    }
  }
  return found;
}

bool is_coplanar_pair(const PairSearchContext& context, std::size_t i, std::size_t j, bool& unresolved) {
  const std::optional<FacePlane>& pa = base::checked_at(context.planes_a, i);
  const std::optional<FacePlane>& pb = base::checked_at(context.planes_b, j);
  if (!pa || !pb) return false;
  if (!(core::magnitude(core::cross(pa->normal, pb->normal)) < kParallelNormals)) return false;
  if (!(std::abs(core::dot(pb->origin - pa->origin, pa->normal)) < context.tol.base)) return false;
  const PlaneFrame frame = PlaneFrame::of(*pa);
  const std::vector<PlaneLoop> la =
      face_loops_in_frame(base::checked_at(context.faces_a, i), frame, context.tol.base);
  const std::vector<PlaneLoop> lb =
      face_loops_in_frame(base::checked_at(context.faces_b, j), frame, context.tol.base);
  if (probes_overlap(la, lb, context.tol) || probes_overlap(lb, la, context.tol) || boundaries_cross(la, lb))
    return true;
  const Across across = across_probes(la, lb, context.tol, context.coincident);
  if (across == Across::kUnresolved) unresolved = true;
  return across == Across::kOverlap;
}

}  // namespace

double coincident_length(std::span<const topology::Face> faces_a,
                         std::span<const topology::Face> faces_b, const BooleanTolerances& tol) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  core::Point3 lo(inf, inf, inf), hi(-inf, -inf, -inf);
  for (const std::span<const topology::Face> faces : {faces_a, faces_b})
    for (const topology::Face& face : faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire)
          for (const core::Point3& p : {edge.vertices().first.point(), edge.vertices().second.point()}) {
            lo = core::Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = core::Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
          }
  const double diagonal = lo.x <= hi.x ? core::distance(lo, hi) : 0.0;
  return std::min(tol.coincident, kCoincidentShareOfSize * diagonal);
}

std::optional<CoplanarPair> find_coplanar_pair(const PairSearchContext& context,
                                               PairSearchState& state) {
  while (state.j < state.end) {
    const std::size_t j = state.j++;
    if (is_coplanar_pair(context, state.i, j, state.unresolved)) return CoplanarPair{state.i, j};
  }
  return std::nullopt;
}

}  // namespace vantorel::kernel::solid
