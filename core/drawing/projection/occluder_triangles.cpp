// Step 1 of the projection: the occluders, the scene's triangles seen in
// the view where they may hide a point whose visibility is asked.
//
// Notation as in projection.hpp: a triangle's corners p0, p1, p2 are seen
// at the view points a, b, c with their depths; in a section view, d0 is the
// cut's depth and s = p·D − d0 of a corner, and what has s < 0 is cut away.
// area2 is twice the view triangle's area.
//
// Invariants: a triangle seen edge-on (area2 ≤ tiny2, or not a number)
// gives no occluder, so every occluder has det ≠ 0; a cut triangle gives
// at most two; the list is the one a walk over the triangles in scene order
// makes, however the pool divides the work.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/drawing/projection/occlusion.hpp"
#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/tolerances.hpp"
#include "kernel/cancel/parallel.hpp"

namespace vantorel::core::drawing::projection::detail {

// emit(make) where the view triangle of p0, p1, p2 may hide an asked
// point (asks(min, max) answers that of its view box); make() gives its
// occluder (a pass that only counts them makes none).
template <typename Emit, typename Asks>
void add_occluder(const Emit& emit, const Point3& p0, const Point3& p1, const Point3& p2,
                  const Frame& f, const Asks& asks) {
  const Point2 a = f.view(p0), b = f.view(p1), c = f.view(p2);
  const double area2 = std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
  // Seen edge-on (or not a number): occludes nothing.
  if (!(area2 > f.tiny2)) return;
  const ViewBox box = occluder_box(a, b, c);
  if (!asks(box.min, box.max)) return;
  emit([&] {
    OccluderTriangle t = make_occluder(a, b, c, f.depth(p0), f.depth(p1), f.depth(p2));
    // A facet lies within one meshing tolerance of its face, measured along
    // its normal n; seen at the facing |n·D| = area2 / |(p1 − p0) × (p2 − p0)|
    // that is tolerance / |n·D| of depth. Whatever lies no deeper behind a
    // steep facet is on the face it stands for (the sharp edge of a face seen
    // almost edge-on, over which the facets' chords reach), not behind it.
    t.facet_slack = f.tolerance * magnitude(cross(p1 - p0, p2 - p0)) / area2;
    return t;
  });
}

// emit(make) for the triangle (or, cut at the section depth d0, each piece
// of it behind the cut, at most two) where it may hide an asked point.
template <typename Emit, typename Asks>
void occluders_of(const Triangle3& tri, const Frame& f, std::optional<double> d0, const Asks& asks,
                  const Emit& emit) {
  if (!d0) {
    add_occluder(emit, tri[0], tri[1], tri[2], f, asks);
    return;
  }
  const double s[3] = {f.depth(tri[0]) - *d0, f.depth(tri[1]) - *d0, f.depth(tri[2]) - *d0};
  const bool keep[3] = {s[0] >= 0.0, s[1] >= 0.0, s[2] >= 0.0};
  if (keep[0] && keep[1] && keep[2]) {
    add_occluder(emit, tri[0], tri[1], tri[2], f, asks);
    return;
  }
  if (!keep[0] && !keep[1] && !keep[2]) return;
  std::array<Point3, 4> poly;
  std::size_t n = 0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    if (keep[i]) poly[n++] = tri[i];
    if (keep[i] != keep[j]) poly[n++] = lerp(tri[i], tri[j], s[i] / (s[i] - s[j]));
  }
  for (std::size_t k = 1; k + 1 < n; ++k)
    add_occluder(emit, poly[0], poly[k], poly[k + 1], f, asks);
}

// The occluders of the scene's triangles that may hide an asked point. The
// triangles that give any are listed first (their numbers, and which of
// their pieces the asked cells keep) and then made into occluders in a list
// of the right size: a view may keep hundreds of thousands, and a list
// grown by doubling held up to twice their room (and both lists at each
// growth). The second pass reads the first one's answers instead of asking
// the cells again: the pieces and their boxes come out the same.
//
// Both passes run on the pool over runs of consecutive triangles, each run
// writing its own part of the list: the list is the one a walk in order
// makes, and a view of many holes no longer asks its cells on one thread
// while the pool stands idle.
OccluderList occluder_triangles(const ProjectionScene& scene, const Frame& f,
                                std::optional<double> d0, const AskedCells& asked) {
  struct Run {
    std::vector<std::size_t> giving;
    std::vector<std::uint8_t>
        kept;  // of each giving triangle, a bit for each piece asked about, in order
    std::size_t count = 0;
  };
  const std::size_t total = scene.triangles.size();
  const std::size_t runs = (total + kOccluderTrianglesPerRun - 1) / kOccluderTrianglesPerRun;
  std::vector<Run> found = kernel::parallel_map(runs, [&](std::size_t r) {
    Run run;
    std::size_t ordinal = r * kOccluderTrianglesPerRun;
    const std::size_t end = std::min(total, ordinal + kOccluderTrianglesPerRun);
    scene.triangles.each_in(ordinal, end, [&](const Triangle3& tri) {
      std::uint8_t bits = 0, bit = 1;
      const auto asks = [&](const Point2& min, const Point2& max) {
        const bool ask = asked.may_ask_within(min, max);
        if (ask) bits |= bit;
        bit = static_cast<std::uint8_t>(bit << 1);
        return ask;
      };
      occluders_of(tri, f, d0, asks, [&](const auto&) { ++run.count; });
      if (bits != 0) {
        run.giving.push_back(ordinal);
        run.kept.push_back(bits);
      }
      ++ordinal;
    });
    return run;
  });
  std::vector<std::size_t> offsets(runs + 1, 0);
  for (std::size_t r = 0; r < runs; ++r) offsets[r + 1] = offsets[r] + found[r].count;
  // Sized without writing an item: each is written once, on the pool.
  OccluderList out(offsets[runs]);
  kernel::parallel_for_index(runs, [&](std::size_t r) {
    const Run& run = found[r];
    std::size_t next = 0, at = offsets[r];
    scene.triangles.each_of(run.giving, [&](const Triangle3& tri) {
      const std::uint8_t bits = run.kept[next++];
      std::uint8_t bit = 1;
      const auto asks = [&](const Point2&, const Point2&) {
        const bool ask = (bits & bit) != 0;
        bit = static_cast<std::uint8_t>(bit << 1);
        return ask;
      };
      occluders_of(tri, f, d0, asks, [&](const auto& make) { out[at++] = make(); });
    });
  });
  return out;
}

}  // namespace vantorel::core::drawing::projection::detail
