// Tolerances, with S = max(size, 1): W = 1e-7·S (on a section plane; vertex
// snapping), join 1e-6·S (gaps inside a guide), A = 1e-4·S (guide crossing
// to outline), 2A (final rail check), and per guide 1e-9·max(L, 1) to merge
// crossing parameters of a guide of length L.
#include "kernel/api/skin/boundary_plan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "base/numerics.hpp"
#include "base/panic.hpp"
#include "base/total_order.hpp"
#include "kernel/api/skin/loft_sections.hpp"
#include "kernel/api/skin/loop_matching.hpp"
#include "kernel/api/tolerances.hpp"

namespace vantorel::kernel::api::skin {

namespace {

std::string guide_text(std::size_t g) { return "guide " + std::to_string(g); }

Vector3 unit_normal(const ProfilePlane& plane) {
  const double length = core::magnitude(plane.normal);
  if (!std::isfinite(length) || length <= kTinyLength) return {0, 0, 1};
  return plane.normal / length;
}

// The direction follows the winding of the loop. An area vector that is not finite or nearly zero
// gives nullopt, which the planners report as a section that encloses no area.
std::optional<Vector3> unit_area(const Loop& loop) {
  const Vector3 a = loop_centre_and_area(loop).second;
  const double length = core::magnitude(a);
  if (!(std::isfinite(length) && length > kTinyLength)) return std::nullopt;
  return a / length;
}

// The guide parameters where it meets the plane (o, n), merged within
// `merge`, in ascending order.
std::vector<double> plane_crossings(const Chain& guide, const std::vector<double>& breaks,
                                    const Point3& o, const Vector3& n, double w, double merge) {
  const double total = breaks.back();
  auto distance = [&](double s) {
    return core::dot(chain_point_at(guide, breaks, std::clamp(s, 0.0, total)) - o, n);
  };
  std::vector<double> found;
  // The first parameter found stands for later ones within merge of it, so a breakpoint, visited
  // as the end of one segment and the start of the next, is recorded once.
  auto record = [&](double s) {
    for (double f : found)
      if (std::abs(f - s) <= merge) return;
    found.push_back(s);
  };
  // Each segment is scanned in 64 equal steps. A sample within w is itself a crossing, even if the
  // guide only touches the plane there; a change of sign between samples is narrowed by bisection.
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const double s0 = breaks[i], s1 = breaks[i + 1];
    double prev_s = s0, prev_d = distance(s0);
    if (std::abs(prev_d) <= w) record(s0);
    for (int step = 1; step <= 64; ++step) {
      const double s = s0 + step * (s1 - s0) / 64.0;
      const double d = distance(s);
      if (std::abs(d) <= w) {
        record(s);
      } else if (std::abs(prev_d) > w && prev_d * d < 0.0) {
        // Both ends lie farther than w from the plane, on opposite sides; a step that starts or
        // ends on the plane has already recorded its crossing.
        double lo = prev_s, hi = s;
        for (int k = 0; k < 100; ++k) {
          const double mid = (lo + hi) / 2.0;
          if (distance(mid) * prev_d > 0.0)
            lo = mid;
          else
            hi = mid;
        }
        record((lo + hi) / 2.0);
      }
      prev_s = s;
      prev_d = d;
    }
  }
  std::sort(found.begin(), found.end(), base::total_order_less);
  return found;
}

// Takes the segments from `from` up to but not including `to`, wrapping past the end: with m = 5,
// from = 3 and to = 1 the count is (5 + 1 - 3) % 5 = 3, giving segments 3, 4 and 0. Equal ends
// would count 0, so a lone guide sets whole to get the full loop.
Loop loop_span(const Loop& loop, std::size_t from, std::size_t to, bool whole) {
  const std::size_t m = loop.size();
  const std::size_t count = whole ? m : (m + to - from) % m;
  Loop span;
  span.reserve(count);
  for (std::size_t i = 0; i < count; ++i) span.push_back(loop[(from + i) % m]);
  return span;
}

base::Result<BoundaryPlan, std::string> plan_without_guides(
    const std::vector<PlanarProfile>& sections) {
  auto skin = skin_sections(sections, false);
  if (!skin) return base::Err(std::move(skin.error()));
  BoundaryPlan plan;
  std::vector<Loop> all;
  for (SkinStation& station : skin->stations) {
    // The copy has to come before the loops are moved into the plan.
    for (const Loop& loop : station.loops) all.push_back(loop);
    plan.sections.push_back(std::move(station.loops));
  }
  plan.params = std::move(skin->params);
  for (std::size_t k = 0; k < plan.sections.size(); ++k) {
    const auto normal = unit_area(plan.sections[k].front());
    if (!normal) return base::Err("section " + std::to_string(k) + " encloses no area");
    plan.normals.push_back(*normal);
  }
  plan.size = loops_size(all);
  return plan;
}

// Works in stages that each need the one before: orient the outlines, find where the guides cross
// them, cut them there, check the guides' order around them, then match the spans between
// neighbouring guides so that the sections correspond segment by segment.
base::Result<BoundaryPlan, std::string> plan_with_guides(const std::vector<PlanarProfile>& sections,
                                                         const std::vector<Chain>& guides) {
  const std::size_t n = sections.size();
  for (std::size_t k = 0; k < n; ++k)
    if (!sections[k].holes.empty())
      return base::Err("guides work with single-loop sections, but section " + std::to_string(k) +
                       " has " + std::to_string(sections[k].holes.size()) + " hole(s)");
  std::vector<Loop> loops;
  for (const PlanarProfile& section : sections) {
    auto loop = profile_loop_to_segments(section.plane, section.outer);
    if (!loop) return base::Err(std::move(loop.error()));
    loops.push_back(std::move(*loop));
  }
  std::vector<Point3> centres;
  for (const Loop& loop : loops) centres.push_back(loop_centre_and_area(loop).first);
  for (std::size_t k = 1; k < n; ++k)
    if (core::distance(centres[k], centres[k - 1]) <
        kSamePositionShare * (core::magnitude(centres[k].to_vec()) + 1.0))
      return base::Err("sections " + std::to_string(k - 1) + " and " + std::to_string(k) +
                       " are at the same position");
  for (std::size_t k = 0; k < n; ++k) {
    // Inner sections use the line between both neighbours' centres, the end ones their single
    // neighbour: with n = 3 the travels are c1 - c0, c2 - c0 and c2 - c1.
    const Vector3 travel = centres[std::min(k + 1, n - 1)] - centres[k == 0 ? 0 : k - 1];
    auto oriented = orient_loop(loops[k], travel, true, "section " + std::to_string(k));
    if (!oriented) return base::Err(std::move(oriented.error()));
    loops[k] = std::move(*oriented);
  }
  BoundaryPlan plan;
  plan.size = loops_size(loops);
  // Models smaller than 1 use the tolerances of size 1, so these do not shrink further; plan.size
  // itself stays as measured.
  const double s = std::max(plan.size, 1.0);
  const double w = kSectionPlaneShare * s, join = 10.0 * std::max(double{kMinSnap}, w),
               outline = kOutlineShare * s;

  const std::size_t g_count = guides.size();
  std::vector<std::vector<Point3>> guide_points(n);
  std::vector<GuideRail> rails;
  for (std::size_t g = 0; g < g_count; ++g) {
    const Chain& guide = guides[g];
    if (guide.empty()) return base::Err(guide_text(g) + " has no curve");
    for (std::size_t i = 0; i + 1 < guide.size(); ++i)
      if (core::distance(segment_point_at(guide[i], 1.0), segment_point_at(guide[i + 1], 0.0)) >
          join)
        return base::Err(guide_text(g) + " is not one connected chain of curves");
    const std::vector<double> breaks = chain_breakpoints(guide);
    const double length = breaks.back();
    // Every position along the guide is found by its length.
    if (!std::isfinite(length)) return base::Err(guide_text(g) + " has no finite length");
    const double merge = kCrossingMergeShare * std::max(length, 1.0);
    std::vector<double> r(n);
    std::vector<Point3> p(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::vector<double> crossings = plane_crossings(
          guide, breaks, sections[k].plane.origin, unit_normal(sections[k].plane), w, merge);
      const std::string lead = guide_text(g) + " does not intersect section " + std::to_string(k);
      if (crossings.empty())
        return base::Err(lead +
                         ": it never reaches the section plane (extend it to touch every section)");
      // A guide may cross the plane several times; the crossing nearest the outline wins, and the
      // strict comparison keeps the smallest parameter on a tie.
      double best = std::numeric_limits<double>::infinity();
      double best_s = crossings.front();
      for (double c : crossings) {
        const double d = std::get<2>(nearest_on_chain(loops[k], chain_point_at(guide, breaks, c)));
        if (d < best) {
          best = d;
          best_s = c;
        }
      }
      if (!(best <= outline))
        return base::Err(lead + ": it crosses the section plane " + base::fixed_number(best, 4) +
                         " mm away from the outline (it must pass through the outline)");
      r[k] = best_s;
      p[k] = chain_point_at(guide, breaks, best_s);
    }
    // Strict comparisons: two neighbouring sections met at one parameter clear both flags, and the
    // guide is refused.
    bool rising = true, falling = true;
    for (std::size_t k = 1; k < n; ++k) {
      rising = rising && r[k - 1] < r[k];
      falling = falling && r[k - 1] > r[k];
    }
    GuideRail rail;
    rail.chain = guide;
    if (!rising) {
      if (!falling)
        return base::Err(guide_text(g) +
                         " must run from the first section to the last, crossing the sections in "
                         "order");
      // The points in p stay valid and only their parameters are mirrored: with length 10,
      // crossings at 9, 5 and 1 become 1, 5 and 9. The bound of 0 absorbs rounding.
      rail.chain = reverse_chain(guide);
      for (double& x : r) x = std::max(length - x, 0.0);
    }
    rail.params = r;
    for (std::size_t k = 0; k < n; ++k) guide_points[k].push_back(p[k]);
    rails.push_back(std::move(rail));
  }

  std::vector<Loop> split(n);
  std::vector<std::vector<std::size_t>> vertex(n);
  for (std::size_t k = 0; k < n; ++k) {
    // vertex[k][g] is the index of the segment in split[k] that starts where guide g meets section
    // k.
    std::tie(split[k], vertex[k]) = insert_guide_vertices(loops[k], guide_points[k], w);
    // Guides that share one vertex would leave an empty span between them and no definite order.
    for (std::size_t a = 0; a < g_count; ++a)
      for (std::size_t b = a + 1; b < g_count; ++b)
        if (vertex[k][a] == vertex[k][b])
          return base::Err("guides " + std::to_string(a) + " and " + std::to_string(b) +
                           " meet section " + std::to_string(k) + " at the same point");
  }
  auto order_at = [&](std::size_t k) {
    std::vector<std::size_t> order(g_count);
    for (std::size_t g = 0; g < g_count; ++g) order[g] = g;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return vertex[k][a] < vertex[k][b]; });
    return order;
  };
  const std::vector<std::size_t> reference = order_at(0);
  for (std::size_t k = 1; k < n; ++k) {
    std::vector<std::size_t> order = order_at(k);
    // An outline may start anywhere, so only the cyclic order counts: against a reference of 0, 2,
    // 1 an order of 2, 1, 0 rotates to a match, while 0, 1, 2 is refused. This needs loops that
    // are already oriented alike, or the order would read backwards.
    std::rotate(order.begin(), std::find(order.begin(), order.end(), reference[0]), order.end());
    if (order != reference)
      return base::Err("the guides meet section " + std::to_string(k) +
                       " in a different order around the outline than section 0 (guides must not "
                       "cross each other)");
  }

  std::vector<Loop> final_loops(n);
  for (std::size_t j = 0; j < g_count; ++j) {
    const std::size_t a = reference[j], b = reference[(j + 1) % g_count];
    std::vector<Loop> spans;
    for (std::size_t k = 0; k < n; ++k) {
      spans.push_back(loop_span(split[k], vertex[k][a], vertex[k][b], g_count == 1));
      if (spans.back().empty())
        return base::Err("guides meet section " + std::to_string(k) + " at the same point");
    }
    const bool equal = std::all_of(spans.begin(), spans.end(),
                                   [&](const Loop& span) { return span.size() == spans[0].size(); });
    // Spans with equal segment counts are kept as they are. Otherwise they are resampled together,
    // because the one vertex index of a rail has to fit every section.
    if (!equal) {
      auto matched = resample_loops_at_clusters(spans);
      if (!matched) return base::Err(std::move(matched.error()));
      spans = std::move(*matched);
    }
    // Read before the spans are appended, the size is the index where the span of guide a begins.
    // With spans of 4, 2 and 3 segments after guides 0, 2 and 1, their vertices are 0, 4 and 6.
    rails[a].vertex = final_loops[0].size();
    for (std::size_t k = 0; k < n; ++k)
      final_loops[k].insert(final_loops[k].end(), spans[k].begin(), spans[k].end());
  }

  // Parameters are running distances between section centres: gaps of 10 and 5 give 0, 10 and 15.
  plan.params.push_back(0.0);
  for (std::size_t k = 1; k < n; ++k)
    plan.params.push_back(plan.params.back() + core::distance(centres[k], centres[k - 1]));
  for (std::size_t k = 0; k < n; ++k) {
    const auto normal = unit_area(final_loops[k]);
    if (!normal) return base::Err("section " + std::to_string(k) + " encloses no area");
    plan.normals.push_back(*normal);
  }
  // Checks the steps above as a whole: after snapping, reversing and resampling, a rail at its
  // parameter must still meet its vertex. Breakpoints are computed anew because rail.chain may be
  // the reversed guide.
  for (const GuideRail& rail : rails) {
    const std::vector<double> breaks = chain_breakpoints(rail.chain);
    for (std::size_t k = 0; k < n; ++k) {
      const Loop& loop = final_loops[k];
      const double d = core::distance(chain_point_at(rail.chain, breaks, rail.params[k]),
                                      segment_point_at(base::checked_at(loop, rail.vertex), 0.0));
      if (d > 2.0 * outline)
        return base::Err("internal: guide vertex of section " + std::to_string(k) + " is " +
                         base::scientific_number(d, 3) + " mm off the guide");
    }
  }
  plan.rails = std::move(rails);
  for (Loop& loop : final_loops) plan.sections.push_back({std::move(loop)});
  return plan;
}

}  // namespace

// Holds one entry more than the chain has segments: lengths 3 and 4 give 0, 3, 7, and an empty
// chain gives just 0.
std::vector<double> chain_breakpoints(const Chain& chain) {
  std::vector<double> b{0.0};
  for (const Segment3& s : chain) b.push_back(b.back() + segment_length(s));
  return b;
}

// Returns the segment's index and the fraction of its length. With b = 0, 3, 7, s = 5 gives
// segment 1 at 0.5; s = 3 gives segment 1 at 0, because a shared breakpoint belongs to the segment
// it starts; s = 7 gives segment 1 at 1, the index being held to the last segment.
std::pair<std::size_t, double> locate_on_chain(const std::vector<double>& b, double s) {
  const double total = b.back();
  // The negated comparison also catches a total that is not a number; fewer than two entries means
  // the chain has no segment.
  if (!(total >= 0.0) || b.size() < 2) base::panic("chain length is not a non-negative number");
  s = std::clamp(s, 0.0, total);
  std::size_t i =
      static_cast<std::size_t>(std::upper_bound(b.begin(), b.end(), s) - b.begin()) - 1;
  i = std::min(i, b.size() - 2);
  const double span = b[i + 1] - b[i];
  return {i, span > 0.0 ? std::clamp((s - b[i]) / span, 0.0, 1.0) : 0.0};
}

Point3 chain_point_at(const Chain& chain, const std::vector<double>& b, double s) {
  const auto [i, t] = locate_on_chain(b, s);
  return segment_point_at(base::checked_at(chain, i), t);
}

Vector3 chain_tangent_at(const Chain& chain, const std::vector<double>& b, double s) {
  const auto [i, t] = locate_on_chain(b, s);
  const Segment3& segment = base::checked_at(chain, i);
  auto unit = [](const Vector3& d) -> std::optional<Vector3> {
    const double length = core::magnitude(d);
    if (!std::isfinite(length) || length <= kTinyLength) return std::nullopt;
    return d / length;
  };
  if (const auto* line = std::get_if<LineSegment>(&segment))
    return unit(line->end - line->start).value_or(Vector3(1, 0, 0));
  if (const auto* arc = std::get_if<ArcSegment>(&segment)) {
    const auto f = arc_through_three_points(arc->start, arc->mid, arc->end);
    if (!f) return {1, 0, 0};
    // Derivative of x cos(a) + y sin(a) at a = t * angle, without the radius; at t = 0 it is
    // y_axis.
    return f->y_axis * std::cos(t * f->angle) - f->x_axis * std::sin(t * f->angle);
  }
  // The difference reaches 1e-6 to either side and becomes one-sided at the ends of the segment.
  const auto d = unit(segment_point_at(segment, std::min(t + 1e-6, 1.0)) -
                      segment_point_at(segment, std::max(t - 1e-6, 0.0)));
  return d ? *d : segment_end_tangent(segment).first;
}

std::tuple<std::size_t, double, double> nearest_on_chain(const Chain& chain, const Point3& point) {
  std::size_t best_index = 0;
  double best_t = 0.0, best_d = std::numeric_limits<double>::infinity();
  bool first = true;
  for (std::size_t j = 0; j < chain.size(); ++j) {
    const Segment3& segment = chain[j];
    auto dist = [&](double t) { return core::distance(segment_point_at(segment, t), point); };
    double t_star = 0.0, d_star = std::numeric_limits<double>::infinity();
    // The coarse samples choose which dip of the distance to refine, since a golden-section search
    // settles on one minimum within its bracket.
    for (int i = 0; i <= 64; ++i) {
      const double t = i / 64.0, d = dist(t);
      if (d < d_star) {
        d_star = d;
        t_star = t;
      }
    }
    const double lo = std::max(t_star - 1.0 / 64.0, 0.0), hi = std::min(t_star + 1.0 / 64.0, 1.0);
    const base::GoldenSearch search{.extreme = base::Extreme::kMinimum,
                                    .tie = base::GoldenTie::kUpperPoint,
                                    .points = base::GoldenPoints::kCarried,
                                    .steps = 80};
    const base::GoldenBracket g = base::golden_section(dist, lo, hi, search);
    const double refined = (g.lo + g.hi) / 2.0, refined_d = dist(refined);
    // The refined point counts only if it beats the best sample, so refinement cannot worsen the
    // answer.
    const double t = refined_d < d_star ? refined : t_star;
    const double d = std::min(refined_d, d_star);
    if (first || d < best_d) {
      best_index = j;
      best_t = t;
      best_d = d;
      first = false;
    }
  }
  return {best_index, best_t, best_d};
}

double loops_size(const std::vector<Loop>& loops) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
  for (const Loop& loop : loops)
    for (const Segment3& segment : loop)
      for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const Point3 p = segment_point_at(segment, t);
        for (int k = 0; k < 3; ++k) {
          // Coordinates that are not numbers are skipped; an axis with none left keeps hi below lo
          // and drops out of the sum.
          if (std::isnan(p[k])) continue;
          lo[k] = std::min(lo[k], p[k]);
          hi[k] = std::max(hi[k], p[k]);
        }
      }
  double sum = 0.0;
  for (int k = 0; k < 3; ++k)
    if (hi[k] >= lo[k]) sum += (hi[k] - lo[k]) * (hi[k] - lo[k]);
  return std::max(std::sqrt(sum), double{kMinLoopsSize});
}

Chain reverse_chain(const Chain& chain) {
  Chain out;
  out.reserve(chain.size());
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) out.push_back(reversed(*it));
  return out;
}

// Cuts the loop so that each point gets a vertex at the nearest place on the loop, and returns,
// per point, the index of the segment starting there.
std::pair<Loop, std::vector<std::size_t>> insert_guide_vertices(const Loop& loop,
                                                               const std::vector<Point3>& points,
                                                               double snap) {
  const std::size_t m = loop.size();
  struct Record {
    std::size_t segment;
    double t;
    std::size_t guide;
  };
  std::vector<Record> records;
  for (std::size_t g = 0; g < points.size(); ++g) {
    const auto [j, t, distance] = nearest_on_chain(loop, points[g]);
    (void)distance;
    const double length =
        std::max(segment_length(base::checked_at(loop, j)), double{kDivisionFloor});
    // Closeness is judged as a length, not a fraction: on a segment of length 20 with snap 0.01, t
    // = 0.0004 is 0.008 from the start and snaps to it, while t = 0.9996 snaps to the start of the
    // next segment, wrapping from the last to segment 0.
    if (t * length <= snap)
      records.push_back({j, 0.0, g});
    else if (t >= 1.0 || (1.0 - t) * length <= snap)
      records.push_back({(j + 1) % m, 0.0, g});
    else
      records.push_back({j, t, g});
  }
  // The sweep below passes through the records once and cuts from start to end, so it needs them
  // by segment, then by parameter.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    if (a.segment != b.segment) return a.segment < b.segment;
    return base::total_order_less(a.t, b.t);
  });
  Loop split;
  std::vector<std::size_t> vertex(points.size(), 0);
  std::size_t next = 0;
  for (std::size_t j = 0; j < m; ++j) {
    Segment3 rest = loop[j];
    double f = 0.0;
    for (; next < records.size() && records[next].segment == j; ++next) {
      const Record& r = records[next];
      // The point falls on the vertex where rest begins, and rest will be stored at index
      // split.size(), so nothing is cut.
      if (r.t <= f + kSameFraction) {
        vertex[r.guide] = split.size();
        continue;
      }
      // Record parameters refer to the original segment and must be rescaled to rest: after a cut
      // at 0.2, a point at 0.6 lies at (0.6 - 0.2) / 0.8 = 0.5.
      const double h =
          std::clamp((r.t - f) / (1.0 - f), double{kSplitEndShare}, double{kSplitFarEnd});
      auto [first, second] = split_segment(rest, h);
      split.push_back(std::move(first));
      rest = std::move(second);
      vertex[r.guide] = split.size();
      f = r.t;
    }
    split.push_back(std::move(rest));
  }
  return {std::move(split), std::move(vertex)};
}

base::Result<BoundaryPlan, std::string> boundary_from_sections(
    const std::vector<PlanarProfile>& sections, const std::vector<Chain>& guides) {
  if (sections.size() < 2)
    return base::Err("a boundary needs at least 2 sections (got " +
                     std::to_string(sections.size()) + ")");
  // The guided path refuses sections with holes; without guides that decision is left to
  // skin_sections.
  if (guides.empty()) return plan_without_guides(sections);
  return plan_with_guides(sections, guides);
}

}  // namespace vantorel::kernel::api::skin
