/*
 * Turns a row of planar profiles into a loft plan whose loops correspond segment by segment. For
 * each loop index, one section is taken as the anchor and the others are aligned outwards from it,
 * each to its already aligned neighbour. Where segment counts differ, the loops of all sections
 * are then brought to a common count together. Section centres supply the travel direction used
 * for orientation and the spacing used for the parameters.
 */
#include "kernel/api/skin/loft_sections.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/total_order.hpp"
#include "kernel/api/tolerances.hpp"

namespace vantorel::kernel::api::skin {

namespace {

// Loop 0 is the outer one, so holes count from 1 in messages: "hole 1 of section 2" is holes[0]
// there.
std::string loop_label(std::size_t section, std::size_t loop) {
  if (loop == 0) return "section " + std::to_string(section);
  return "hole " + std::to_string(loop) + " of section " + std::to_string(section);
}

const ProfileLoop& loop_of(const PlanarProfile& section, std::size_t index) {
  return index == 0 ? section.outer : section.holes[index - 1];
}

bool is_circle(const ProfileLoop& loop) { return std::holds_alternative<CircleLoop>(loop); }

// Moves the starting vertex without changing the curve or its direction: r = 1 turns A, B, C into
// B, C, A.
Loop rotated(const Loop& loop, std::size_t r) {
  Loop out;
  out.reserve(loop.size());
  for (std::size_t i = 0; i < loop.size(); ++i) out.push_back(loop[(i + r) % loop.size()]);
  return out;
}

// The rotation that lines the target up with the source: the cheapest one
// when both have the same count, else the target vertex nearest to the
// source's first.
std::size_t alignment(const Loop& source, const Loop& target, bool equal_counts) {
  // Normalised vertices leave out position and size, so a small section far from its neighbour is
  // still matched by shape.
  const std::vector<Vector3> a = normalized_loop_vertices(source);
  const std::vector<Vector3> b = normalized_loop_vertices(target);
  std::size_t best = 0;
  if (equal_counts) {
    double best_cost = rotation_cost(a, b, 0);
    for (std::size_t r = 1; r < b.size(); ++r) {
      const double cost = rotation_cost(a, b, r);
      // A later rotation must be less to win, so on a tie, as symmetric shapes give, the smallest
      // rotation stays.
      if (base::total_order_less(cost, best_cost)) {
        best = r;
        best_cost = cost;
      }
    }
    return best;
  }
  // With unequal counts the vertices have no one-to-one pairing, and rotation_cost would read past
  // the end of a if the target had more. Only the source's first vertex is matched here.
  double nearest = core::magnitude2(b[0] - a[0]);
  for (std::size_t i = 1; i < b.size(); ++i) {
    const double d = core::magnitude2(b[i] - a[0]);
    if (d < nearest) {
      nearest = d;
      best = i;
    }
  }
  return best;
}

base::Result<std::vector<Loop>, std::string> match_counts(std::vector<Loop> loops) {
  const std::size_t clusters =
      cluster_vertex_fractions(loop_vertex_fractions(loops)).means.size();
  std::size_t largest = 0;
  for (const Loop& loop : loops) largest = std::max(largest, loop.size());
  // Resampling cuts the loops at the shared clusters, so it is the costlier choice when these far
  // outnumber the segments. The limit is one and a half times the largest loop: with 8 segments,
  // 13 clusters try the refit (26 > 24) and 12 do not. A failed refit is no error; the loops are
  // resampled instead.
  if (!loops_have_cubics(loops) && 2 * clusters > 3 * largest && loops_are_smooth(loops))
    if (auto refit = refit_loops_with_biarcs(loops)) return std::move(*refit);
  return resample_loops_at_clusters(loops);
}

}  // namespace

// Holes play no part in the centre. A circle gives it directly, without conversion to segments.
base::Result<Point3, std::string> section_centre(const PlanarProfile& section) {
  if (const auto* circle = std::get_if<CircleLoop>(&section.outer))
    return section.plane.point_at(circle->centre);
  auto loop = profile_loop_to_segments(section.plane, section.outer);
  if (!loop) return base::Err(std::move(loop.error()));
  return loop_centre_and_area(*loop).first;
}

base::Result<std::size_t, std::string> section_segment_count(const ProfilePlane& plane,
                                                             const ProfileLoop& loop) {
  // Has to agree with the number of segments a converted circle gets, because equal counts let
  // rotation_cost index both loops alike.
  if (is_circle(loop)) return std::size_t{4};
  auto converted = profile_loop_to_segments(plane, loop);
  if (!converted) return base::Err(std::move(converted.error()));
  return converted->size();
}

std::vector<Vector3> normalized_loop_vertices(const Loop& loop) {
  const Point3 mean = loop_centre_and_area(loop).first;
  std::vector<Vector3> v;
  v.reserve(loop.size());
  double sum = 0.0;
  for (const Segment3& s : loop) {
    v.push_back(segment_point_at(s, 0.0) - mean);
    sum += core::magnitude2(v.back());
  }
  // Root mean square distance of the vertices from the centre. For a square of half side 50 it is
  // 70.71, so the corner (50, 50) becomes (0.707, 0.707), the same as for a half side of 30. The
  // floor below prevents division by zero when all vertices lie on the centre.
  const double rho = std::sqrt(sum / static_cast<double>(loop.size()));
  for (Vector3& x : v) x = x / std::fmax(rho, kDivisionFloor);
  return v;
}

// Needs at least as many entries in a as in b. Entry i of a meets entry i + r of b, the same shift
// that rotated applies, so the cheapest r can be passed straight to it.
double rotation_cost(const std::vector<Vector3>& a, const std::vector<Vector3>& b, std::size_t r) {
  double cost = 0.0;
  const std::size_t m = b.size();
  for (std::size_t i = 0; i < m; ++i) cost += core::magnitude2(a[i] - b[(i + r) % m]);
  return cost;
}

std::vector<SkinStation> stations_from_loops(std::vector<std::vector<Loop>> loops) {
  std::vector<SkinStation> stations;
  stations.reserve(loops.size());
  for (std::vector<Loop>& l : loops) {
    SkinStation station;  // the identity transform: loft loops are placed already
    station.loops = std::move(l);
    stations.push_back(std::move(station));
  }
  return stations;
}

std::vector<bool> section_breaks(std::size_t count, bool ruled) {
  std::vector<bool> breaks(count, ruled);
  // The two ends are breaks even in a smooth loft: 4 sections give true, false, false, true. The
  // check keeps front and back off an empty vector.
  if (count > 0) breaks.front() = breaks.back() = true;
  return breaks;
}

base::Result<SkinPlan, std::string> skin_sections(const std::vector<PlanarProfile>& sections,
                                                  bool ruled) {
  const std::size_t n = sections.size();
  if (n < 2) return base::Err("a loft needs at least 2 sections (got " + std::to_string(n) + ")");
  // Holes are paired across sections by their index, not by position, so equal numbers are
  // required before any loop is looked at.
  const std::size_t holes = sections[0].holes.size();
  for (std::size_t i = 1; i < n; ++i)
    if (sections[i].holes.size() != holes)
      return base::Err("section " + std::to_string(i) + " has " +
                       std::to_string(sections[i].holes.size()) + " hole(s) but section 0 has " +
                       std::to_string(holes) + "; every section needs the same number");

  std::vector<Point3> centres;
  for (const PlanarProfile& section : sections) {
    auto centre = section_centre(section);
    if (!centre) return base::Err(std::move(centre.error()));
    centres.push_back(*centre);
  }
  // The threshold grows with the distance from the origin, as rounding does, and the 1.0 keeps it
  // above zero near it. Only neighbours are compared, since the params are built from the
  // distances between them.
  for (std::size_t i = 1; i < n; ++i)
    if (core::distance(centres[i], centres[i - 1]) <
        (core::magnitude(centres[i].to_vec()) + 1.0) * kSamePositionShare)
      return base::Err("sections " + std::to_string(i - 1) + " and " + std::to_string(i) +
                       " are at the same position");
  // Runs from the previous centre to the next one, and at the first and last section along the
  // single step there. Loops are oriented about this direction rather than their own plane normal,
  // so a section drawn on a flipped plane still runs the same way round.
  auto travel = [&](std::size_t s) {
    return centres[std::min(s + 1, n - 1)] - centres[s == 0 ? 0 : s - 1];
  };

  std::vector<std::vector<Loop>> station_loops(n);
  for (std::size_t l = 0; l <= holes; ++l) {
    const bool outer = l == 0;
    // The anchor is the first section whose loop is not a circle, because a circle has no corner
    // to line others up with. If all are circles, section 0 serves.
    std::size_t k = 0;
    while (k < n && is_circle(loop_of(sections[k], l))) ++k;
    if (k == n) k = 0;

    // Optional because the sections are filled from the anchor outwards, not in index order.
    std::vector<std::optional<Loop>> processed(n);
    {
      auto loop = profile_loop_to_segments(sections[k].plane, loop_of(sections[k], l));
      if (!loop) return base::Err(std::move(loop.error()));
      auto oriented = orient_loop(*loop, travel(k), outer, loop_label(k, l));
      if (!oriented) return base::Err(std::move(oriented.error()));
      processed[k] = std::move(*oriented);
    }
    std::vector<std::size_t> counts;
    for (const PlanarProfile& section : sections) {
      auto count = section_segment_count(section.plane, loop_of(section, l));
      if (!count) return base::Err(std::move(count.error()));
      counts.push_back(*count);
    }
    const bool equal_counts =
        std::all_of(counts.begin(), counts.end(), [&](std::size_t c) { return c == counts[0]; });

    // Each source is finished before it is used. With 5 sections and the anchor at 2 the pairs are
    // (3, 2), (4, 3), (1, 2), (0, 1). The second loop tests before decrementing, so the unsigned
    // index stops at 0.
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (std::size_t t = k + 1; t < n; ++t) order.emplace_back(t, t - 1);
    for (std::size_t t = k; t-- > 0;) order.emplace_back(t, t + 1);
    for (const auto& [target, source] : order) {
      const Loop& from = *processed[source];
      const ProfileLoop& wanted = loop_of(sections[target], l);
      std::optional<Vector3> start;
      // A circle can start anywhere, so it is asked to start in the direction of its neighbour's
      // first vertex and needs no rotation afterwards.
      if (is_circle(wanted))
        start = segment_point_at(from.front(), 0.0) - loop_centre_and_area(from).first;
      auto loop = profile_loop_to_segments(sections[target].plane, wanted, start);
      if (!loop) return base::Err(std::move(loop.error()));
      auto oriented = orient_loop(*loop, travel(target), outer, loop_label(target, l));
      if (!oriented) return base::Err(std::move(oriented.error()));
      Loop result = std::move(*oriented);
      // Rotation comes after orientation: alignment compares vertices in running order, which
      // means nothing while the loops may run in opposite directions.
      if (!is_circle(wanted)) result = rotated(result, alignment(from, result, equal_counts));
      processed[target] = std::move(result);
    }

    std::vector<Loop> collected;
    collected.reserve(n);
    // The anchor and the two runs around it cover every section, so no optional is empty here.
    for (std::optional<Loop>& loop : processed) collected.push_back(std::move(*loop));
    // Matching needs the loops of all sections at once, as the common cuts come from all of them,
    // and it follows alignment so that fractions are measured from corresponding starts.
    if (!equal_counts) {
      auto matched = match_counts(std::move(collected));
      if (!matched) return base::Err(std::move(matched.error()));
      collected = std::move(*matched);
    }
    // Work goes loop by loop but stations hold loops by section; appending in this order keeps the
    // outer loop first and hole l at index l.
    for (std::size_t s = 0; s < n; ++s) station_loops[s].push_back(std::move(collected[s]));
  }

  SkinPlan plan;
  plan.params.push_back(0.0);
  // Running sum of the centre distances: centres at heights 0, 50 and 80 give 0, 50 and 80.
  for (std::size_t i = 1; i < n; ++i)
    plan.params.push_back(plan.params.back() + core::distance(centres[i], centres[i - 1]));
  plan.stations = stations_from_loops(std::move(station_loops));
  plan.breaks = section_breaks(n, ruled);
  plan.closed = false;
  if (auto checked = check_skin_plan(plan); !checked) return base::Err(std::move(checked.error()));
  return plan;
}

}  // namespace vantorel::kernel::api::skin
