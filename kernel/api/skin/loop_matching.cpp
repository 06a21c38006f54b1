/*
 * Gives closed loops matching segments in one of two ways, both based on arc length. Resampling
 * goes from vertex fractions to clusters and then splits each original segment at the clusters
 * lying inside it, returning an error text if a piece degenerates. Refitting walks common fraction
 * intervals, fits an arc pair per loop and halves the interval for all loops when one of them
 * fails, returning nothing if that goes on too long. The functions share no state. Those taking a
 * cumulative table need the one belonging to the loop passed with it, and a loop with at least one
 * segment.
 */
#include "kernel/api/skin/loop_matching.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/total_order.hpp"
#include "kernel/api/tolerances.hpp"

namespace vantorel::kernel::api::skin {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Entry i is the length before segment i, so the table has one entry more than the loop has
// segments and ends with the total.
std::vector<double> cumulative_lengths(const Loop& loop) {
  std::vector<double> c(loop.size() + 1, 0.0);
  for (std::size_t i = 0; i < loop.size(); ++i) c[i + 1] = c[i] + segment_length(loop[i]);
  return c;
}

// The smaller of two distances, a NaN giving way to the other.
double smaller(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

// Falls back to +x where dividing by the length would give no usable direction.
Vector3 unit_or_x(const Vector3& d) {
  const double length = core::magnitude(d);
  if (!std::isfinite(length) || length <= kTinyLength) return {1, 0, 0};
  return d / length;
}

}  // namespace

std::vector<std::vector<double>> loop_vertex_fractions(const std::vector<Loop>& loops) {
  std::vector<std::vector<double>> fractions;
  fractions.reserve(loops.size());
  for (const Loop& loop : loops) {
    const std::vector<double> c = cumulative_lengths(loop);
    std::vector<double> f(loop.size());
    // Vertex 0 is set to 0 without dividing, because 0 / 0 on a loop without length would be NaN.
    // A unit square gives 0, 0.25, 0.5, 0.75.
    for (std::size_t j = 0; j < loop.size(); ++j) f[j] = j == 0 ? 0.0 : c[j] / c.back();
    fractions.push_back(std::move(f));
  }
  return fractions;
}

// One sweep over the sorted vertices of all loops, comparing each with the latest cluster only,
// which is why they must be sorted first. For three loops with vertices at 0.5, 0.50008 and
// 0.50015, the second joins the first (mean 0.50004), but the third is 0.00015 from the first and
// opens a new cluster.
VertexClusters cluster_vertex_fractions(const std::vector<std::vector<double>>& fractions) {
  struct Entry {
    double fraction;
    std::size_t loop, vertex;
  };
  std::vector<Entry> entries;
  VertexClusters out;
  out.vertex_cluster.resize(fractions.size());
  for (std::size_t l = 0; l < fractions.size(); ++l) {
    out.vertex_cluster[l].assign(fractions[l].size(), 0);
    for (std::size_t v = 0; v < fractions[l].size(); ++v) entries.push_back({fractions[l][v], l, v});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return base::total_order_less(a.fraction, b.fraction);
  });
  struct Cluster {
    double first, sum = 0.0;
    std::size_t count = 0;
    std::vector<std::size_t> loops;
  };
  std::vector<Cluster> clusters;
  for (const Entry& e : entries) {
    Cluster* latest = clusters.empty() ? nullptr : &clusters.back();
    // Refusing a second vertex of the same loop puts the vertices of a loop into strictly
    // increasing clusters. Resampling relies on this to count the pieces of each segment.
    const bool joins =
        latest && e.fraction - latest->first < kClusterFraction &&
        std::find(latest->loops.begin(), latest->loops.end(), e.loop) == latest->loops.end();
    if (!joins) clusters.push_back(Cluster{e.fraction, 0.0, 0, {}});
    Cluster& c = clusters.back();
    c.sum += e.fraction;
    ++c.count;
    c.loops.push_back(e.loop);
    out.vertex_cluster[e.loop][e.vertex] = clusters.size() - 1;
  }
  for (const Cluster& c : clusters) out.means.push_back(c.sum / static_cast<double>(c.count));
  return out;
}

bool loops_have_cubics(const std::vector<Loop>& loops) {
  for (const Loop& loop : loops)
    for (const Segment3& s : loop)
      if (std::holds_alternative<CubicSegment>(s)) return true;
  return false;
}

bool loops_are_smooth(const std::vector<Loop>& loops) {
  for (const Loop& loop : loops) {
    const std::size_t m = loop.size();
    // The index wraps at i = m, so the joint from the last segment to the first is tested too.
    for (std::size_t i = 1; i <= m; ++i) {
      const Vector3 end = segment_end_tangent(loop[i - 1]).second;
      const Vector3 start = segment_end_tangent(loop[i % m]).first;
      // Written as a negated comparison so that a NaN from a degenerate tangent counts as a
      // corner.
      if (!(core::dot(end, start) > kSmoothJoinCosine)) return false;
    }
  }
  return true;
}

namespace {

bool usable_piece(const Segment3& piece) {
  const auto* arc = std::get_if<ArcSegment>(&piece);
  return arc == nullptr || arc_through_three_points(arc->start, arc->mid, arc->end).has_value();
}

}  // namespace

// Segment j starts at cluster h and ends at cluster e; the clusters strictly between are where
// only other loops have vertices, and each adds one cut. For a triangle of equal sides against a
// square the clusters are 0, 1/4, 1/3, 1/2, 2/3, 3/4. The triangle's first side runs from cluster
// 0 to 2 and is cut once, at 0.25 / (1/3) = 0.75 of its length.
base::Result<std::vector<Loop>, std::string> resample_loops_at_clusters(
    const std::vector<Loop>& loops) {
  const std::vector<std::vector<double>> fractions = loop_vertex_fractions(loops);
  const VertexClusters clusters = cluster_vertex_fractions(fractions);
  const std::size_t k = clusters.means.size();
  std::vector<Loop> out;
  out.reserve(loops.size());
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const Loop& loop = loops[l];
    const std::size_t m = loop.size();
    Loop resampled;
    for (std::size_t j = 0; j < m; ++j) {
      const double b = fractions[l][j];
      // The last segment ends at vertex 0, whose fraction is stored as 0, so its end is given as 1
      // here and as cluster k below.
      const double d = j + 1 < m ? fractions[l][j + 1] : 1.0;
      const std::size_t h = clusters.vertex_cluster[l][j];
      const std::size_t e = j + 1 < m ? clusters.vertex_cluster[l][j + 1] : k;
      const double delta = (d - b) * kSplitEndShare;
      Segment3 piece = loop[j];
      double low = b;
      for (std::size_t c = h + 1; c < e; ++c) {
        const double position = std::clamp(clusters.means[c], low + delta, d - delta);
        // The piece left after each cut is shorter, so the position is rescaled to what remains. A
        // segment from 0 to 0.4 with means at 0.1 and 0.2 is cut at 0.25 and then at 0.1 / 0.3 =
        // 1/3.
        const double split =
            std::clamp((position - low) / (d - low), double{kSplitEndShare}, double{kSplitFarEnd});
        auto [first, second] = split_segment(piece, split);
        // Splitting an arc close to one of its ends can leave a piece whose
        // three points no longer make a circle in floating point.
        if (!usable_piece(first) || !usable_piece(second))
          return base::Err("section " + std::to_string(l) + " cannot be divided where the other "
                           "sections have vertices: a piece of its segment " +
                           std::to_string(j) + " is too short to be an arc");
        resampled.push_back(std::move(first));
        piece = std::move(second);
        low = position;
      }
      resampled.push_back(std::move(piece));
    }
    // The pieces add up to k only if vertex 0 of the loop is in cluster 0, so this catches
    // fractions that break that rule.
    if (resampled.size() != k)
      return base::Err("internal: section loop resampled to " + std::to_string(resampled.size()) +
                       " segments, expected " + std::to_string(k));
    out.push_back(std::move(resampled));
  }
  return out;
}

// Finds the segment holding arc length t * total and evaluates it there. At a vertex the following
// segment is taken, so the tangent is the outgoing one; at t = 1 it is the incoming tangent of the
// last segment.
std::pair<Point3, Vector3> point_and_tangent_at_fraction(const Loop& loop,
                                                         const std::vector<double>& c, double t) {
  const std::size_t m = loop.size();
  const double total = c.back();
  const double s = std::clamp(t * total, 0.0, total);
  // The last entry not greater than s.
  const auto above = std::upper_bound(c.begin(), c.end(), s, [](double x, double entry) {
    return base::total_order_less(x, entry);
  });
  std::size_t i = above == c.begin() ? 0 : static_cast<std::size_t>(above - c.begin()) - 1;
  // At the full length the search lands on the closing entry, which has no segment of its own.
  i = std::min(i, m - 1);
  const double span = c[i + 1] - c[i];
  const double h = span > 0.0 ? std::clamp((s - c[i]) / span, 0.0, 1.0) : 0.0;
  const Segment3& segment = loop[i];
  const Point3 point = segment_point_at(segment, h);
  Vector3 tangent{1, 0, 0};
  if (const auto* line = std::get_if<LineSegment>(&segment)) {
    tangent = unit_or_x(line->end - line->start);
  } else if (const auto* arc = std::get_if<ArcSegment>(&segment)) {
    if (const auto f = arc_through_three_points(arc->start, arc->mid, arc->end)) {
      const double a = h * f->angle;
      // Derivative of the circle by its angle, which needs no normalizing while the two axes are
      // unit and perpendicular.
      tangent = f->y_axis * std::cos(a) - f->x_axis * std::sin(a);
    }
  } else {
    // Cubics use the chord over a small parameter step around h, one-sided at the ends.
    const Vector3 d = segment_point_at(segment, std::min(h + 1e-4, 1.0)) -
                      segment_point_at(segment, std::max(h - 1e-4, 0.0));
    const double length = core::magnitude(d);
    if (std::isfinite(length) && length > kTinyLength) {
      tangent = d / length;
    } else {
      const auto [start, end] = segment_end_tangent(segment);
      tangent = h < 0.5 ? start : end;
    }
  }
  return {point, tangent};
}

// Splits the chord into a part along the tangent and a part across it; the centre lies on the
// across direction at distance rho. From (1, 0) with tangent (0, 1) to (0, 1) the chord is (-1,
// 1), n is (-1, 0) and rho is 2 / 2 = 1, which puts the centre at the origin.
Segment3 arc_from_point_tangent(const Point3& a, const Vector3& t, const Point3& b) {
  const Vector3 d = b - a;
  const double m = core::dot(d, t);
  const Vector3 p = d - t * m;
  const double p_length = core::magnitude(p);
  // The limit is relative to the chord. Coinciding points also end here, before the division by
  // p_length.
  if (p_length <= std::fmax(core::magnitude(d), kDivisionFloor) * kStraightShare)
    return LineSegment{a, b};
  const Vector3 n = p / p_length;
  const double rho = core::magnitude2(d) / (2.0 * core::dot(d, n));
  const Point3 centre = a + n * rho;
  const Vector3 u = core::midpoint(a, b) - centre;
  const double u_length = core::magnitude(u);
  const Vector3 q = (u_length > kTinyLength && std::isfinite(u_length)) ? u / u_length : n * -1.0;
  // An end ahead of the tangent takes the middle on the chord's side of the centre, the short way;
  // otherwise the middle goes to the far side.
  const Point3 mid = m > 0.0 ? centre + q * std::abs(rho) : centre - q * std::abs(rho);
  return ArcSegment{a, mid, b};
}

double distance_to_segment(const Point3& q, const Segment3& segment) {
  if (const auto* line = std::get_if<LineSegment>(&segment)) {
    const Vector3 e = line->end - line->start;
    const double tau = std::clamp(
        core::dot(q - line->start, e) / std::fmax(core::magnitude2(e), kDivisionFloor), 0.0, 1.0);
    return core::distance(q, line->start + e * tau);
  }
  if (const auto* arc = std::get_if<ArcSegment>(&segment)) {
    const auto f = arc_through_three_points(arc->start, arc->mid, arc->end);
    if (f) {
      const Vector3 w = q - f->centre;
      const double x = core::dot(w, f->x_axis), y = core::dot(w, f->y_axis),
                   z = core::dot(w, f->normal);
      // atan2 gives negative angles for the lower half, while the sweep counts up from the start,
      // so they are moved into 0 to 2π first.
      double phi = std::fmod(std::atan2(y, x), kTwoPi);
      if (phi < 0.0) phi += kTwoPi;
      if (phi <= f->angle) {
        // Inside the sweep the distance combines the offset from the radius with the height above
        // the plane. For (1, 1, 1) and radius 2 that is √(1 + 0.586²), about 1.16.
        const double radial = std::hypot(x, y) - f->radius;
        return std::sqrt(z * z + radial * radial);
      }
    }
    return smaller(core::distance(q, arc->start), core::distance(q, arc->end));
  }
  const auto& cubic = std::get<CubicSegment>(segment);
  double best = std::numeric_limits<double>::quiet_NaN();
  const CubicControls controls{cubic.p0, cubic.p1, cubic.p2, cubic.p3};
  // Cubics are sampled at 65 points, so the result can exceed the true distance but not undercut
  // it, apart from rounding. The NaN start value gives way to the first sample.
  for (int k = 0; k <= 64; ++k)
    best = smaller(best, core::distance(q, cubic_point(controls, k / 64.0)));
  return best;
}

// Finds the length d at which p0 + d * tangent0 and p1 - d * tangent1 have the arcs' joint midway
// between them. For a quarter of the unit circle |v|² = 2, g = 2 and w = 2, so d = (√8 - 2) / 2 =
// 0.414 and the joint is (0.707, 0.707), on the circle.
std::optional<std::pair<Segment3, Segment3>> fit_biarc_piece(const Loop& loop,
                                                             const std::vector<double>& c,
                                                             double t0, double t1) {
  const double tol = std::fmax(c.back() * kBiarcFitShare, kMinBiarcFit);
  const auto [p0, tangent0] = point_and_tangent_at_fraction(loop, c, t0);
  // The end of the loop is read as fraction 0, so the closing piece meets the first one with the
  // same point and tangent.
  const auto [p1, tangent1] = point_and_tangent_at_fraction(loop, c, t1 >= 1.0 ? 0.0 : t1);
  const Vector3 v = p1 - p0;
  const double g = 2.0 * (1.0 - core::dot(tangent0, tangent1));
  double d = 0.0;
  // With nearly equal tangents g is close to 0 and the quadratic turns linear. A chord that does
  // not run forward along the tangent has no solution then.
  if (g < kParallelTangents2) {
    const double s = core::dot(v, tangent0);
    if (!(s > 0.0)) return std::nullopt;
    d = core::magnitude2(v) / (4.0 * s);
  } else {
    const double w = core::dot(v, tangent0 + tangent1);
    d = (std::sqrt(core::magnitude2(v) * g + w * w) - w) / g;
  }
  if (!(std::isfinite(d) && d > 0.0)) return std::nullopt;
  const Point3 joint = core::midpoint(p1 - tangent1 * d, p0 + tangent0 * d);
  const Segment3 first = arc_from_point_tangent(p0, tangent0, joint);
  // Built backwards from p1 with its tangent negated, then reversed, so that both arcs run along
  // the loop and meet at the joint.
  const Segment3 second = reversed(arc_from_point_tangent(p1, tangent1 * -1.0, joint));
  const double shortest = core::magnitude(v) * kShortestArcShare;
  if (segment_length(first) <= shortest || segment_length(second) <= shortest) return std::nullopt;
  for (int k = 1; k <= 7; ++k) {
    // Points at the inner eighths of the interval must each lie near one of the two arcs; the ends
    // match by construction.
    const Point3 q = point_and_tangent_at_fraction(loop, c, t0 + (t1 - t0) * k / 8.0).first;
    const double e = smaller(distance_to_segment(q, first), distance_to_segment(q, second));
    if (e > tol) return std::nullopt;
  }
  return std::make_pair(first, second);
}

std::optional<std::vector<Loop>> refit_loops_with_biarcs(const std::vector<Loop>& loops) {
  std::size_t largest = 0;
  std::vector<std::vector<double>> tables;
  for (const Loop& loop : loops) {
    largest = std::max(largest, loop.size());
    tables.push_back(cumulative_lengths(loop));
  }
  std::vector<Loop> out(loops.size());
  std::vector<std::pair<double, double>> stack;
  // Pushed from last to first so that the interval at 0 is popped first and the arcs come out in
  // loop order.
  for (int k = 7; k >= 0; --k) stack.emplace_back(k * 0.125, (k + 1) * 0.125);
  while (!stack.empty()) {
    const auto [t0, t1] = stack.back();
    stack.pop_back();
    std::vector<std::pair<Segment3, Segment3>> pieces;
    pieces.reserve(loops.size());
    for (std::size_t l = 0; l < loops.size(); ++l) {
      auto piece = fit_biarc_piece(loops[l], tables[l], t0, t1);
      if (!piece) break;
      pieces.push_back(std::move(*piece));
    }
    // Nothing is emitted unless the interval fits on every loop, which keeps the counts equal and
    // the pieces aligned.
    if (pieces.size() == loops.size()) {
      for (std::size_t l = 0; l < loops.size(); ++l) {
        out[l].push_back(std::move(pieces[l].first));
        out[l].push_back(std::move(pieces[l].second));
      }
      continue;
    }
    if (t1 - t0 < kShortestPiece) return std::nullopt;
    const std::size_t emitted = out.empty() ? 0 : out[0].size();
    // Counts the arcs already made plus two for each waiting interval. With at most 5 segments per
    // loop the limit is 40.
    if (emitted + 2 * stack.size() > 8 * largest) return std::nullopt;
    const double mid = (t0 + t1) * 0.5;
    // The second half goes in first, so the first half is handled next and the order along the
    // loop holds.
    stack.emplace_back(mid, t1);
    stack.emplace_back(t0, mid);
  }
  return out;
}

}  // namespace vantorel::kernel::api::skin
