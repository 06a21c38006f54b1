/*
 * Finds places where curvature swings back and forth along a line of grid samples. find_ripples
 * turns each row and column into a line with NaN separators, detect_ripple cuts the line there
 * into runs, and examine_run reduces a run to one place at most. All lines append to the same
 * list, so a place found earlier can keep a later one out.
 */
#include "core/check/surface/ripples.hpp"

#include <algorithm>
#include <cmath>

namespace vantorel::core::check {
namespace {

// The kernel's measure of a degenerate parametrisation: the sine of the
// angle between the parameter derivatives, 0 where they collapse.
constexpr double kMinMetric = 1e-6;
constexpr std::size_t kMinRun = 5;
constexpr std::size_t kMinExtrema = 4;
// With a largest value of 1 a swing must exceed 0.1, however small the tolerance, so slight noise
// on a strongly curved face does not count.
constexpr double kSwingShare = 0.1;

// The NaN is what ends a run in detect_ripple; the point is never read.
const LineEntry kSeparator{NAN, {0, 0, 0}};

// Expects finite values. A turning point is recorded only after the values have moved back from it
// by more than h, so neither the start of the run nor the extremum still open at its end is
// recorded.
void examine_run(const std::vector<LineEntry>& run, double tolerance, double spacing, std::vector<Point3>& places) {
  double largest = 0.0;
  for (const LineEntry& e : run) largest = std::fmax(largest, std::abs(e.value));
  const double h = std::fmax(tolerance, kSwingShare * largest);
  std::size_t anchor = 0, j = 1, p = 0;
  enum class Track { kNone, kMax, kMin } track = Track::kNone;
  for (; j < run.size(); ++j) {
    if (run[j].value - run[anchor].value > h) {
      track = Track::kMax;
      break;
    }
    if (run[anchor].value - run[j].value > h) {
      track = Track::kMin;
      break;
    }
    // The anchor follows the value farthest from the start, so a swing is measured from there.
    // With h = 0.2, the values 0, -0.15, 0.1 set a rising track, since 0.1 is 0.25 above the
    // anchor.
    if (std::abs(run[j].value - run[0].value) > std::abs(run[anchor].value - run[0].value)) anchor = j;
  }
  if (track == Track::kNone) return;
  p = j;
  std::vector<std::size_t> extrema;
  for (++j; j < run.size(); ++j) {
    const double y = run[j].value;
    if (track == Track::kMax) {
      // The candidate moves only to a strictly higher value, so a plateau is represented by its
      // first sample.
      if (y > run[p].value) {
        p = j;
      } else if (run[p].value - y > h) {
        extrema.push_back(p);
        track = Track::kMin;
        p = j;
      }
    } else {
      if (y < run[p].value) {
        p = j;
      } else if (y - run[p].value > h) {
        extrema.push_back(p);
        track = Track::kMax;
        p = j;
      }
    }
  }
  if (extrema.size() < kMinExtrema) return;
  const Point3 candidate = run[extrema[extrema.size() / 2]].point;
  if (places.size() > kMaxFacePlaces - 1) return;
  // Written as a negation so that a NaN distance also rejects the candidate.
  for (const Point3& q : places)
    if (!(kernel::core::distance(q, candidate) > spacing)) return;
  places.push_back(candidate);
}

template <class Read>
std::vector<LineEntry> build_ripple_line(std::size_t n, const std::vector<std::uint64_t>& breaks, Read&& read) {
  std::vector<LineEntry> line;
  for (std::size_t i = 0; i < n; ++i) {
    line.push_back(read(i).value_or(kSeparator));
    // The separator follows sample i, which therefore still belongs to the run before the knot
    // line.
    if (std::find(breaks.begin(), breaks.end(), i) != breaks.end()) line.push_back(kSeparator);
  }
  return line;
}

}  // namespace

bool curvature_point_counts(const kernel::api::CurvatureSample& s) {
  // A NaN metric fails the comparison, so such a sample does not count either.
  return s.sin_angle >= kMinMetric && std::isfinite(s.k_max) && std::isfinite(s.k_min);
}

bool sample_counts(const kernel::api::GridCurvature& g) { return g.valid != 0 && curvature_point_counts(g.sample); }

void detect_ripple(const std::vector<LineEntry>& line, double tolerance, double spacing, std::vector<Point3>& places) {
  std::vector<LineEntry> run;
  const auto flush = [&] {
    if (run.size() >= kMinRun) examine_run(run, tolerance, spacing, places);
    run.clear();
  };
  for (const LineEntry& e : line) {
    if (std::isfinite(e.value)) {
      run.push_back(e);
    } else {
      flush();
    }
  }
  // No separator follows the last run, so it must be examined here.
  flush();
}

void find_ripples(const kernel::api::FaceAnalysis& face, double tolerance, double spacing,
                  std::vector<Point3>& places) {
  const std::size_t rows = face.grid_nu, cols = face.grid_nv;
  // A grid with fewer samples than its dimensions claim is skipped; at() would throw on it.
  if (face.grid.size() < rows * cols) return;
  const auto at = [&](std::size_t r, std::size_t c) -> const kernel::api::GridCurvature& {
    return face.grid.at(r * cols + c);
  };
  for (std::size_t r = 0; r < rows; ++r) {
    // Along a row only v changes, hence k_v and the v knot cells; columns use k_u and the u knot
    // cells.
    const auto line = build_ripple_line(cols, face.v_knot_cells, [&](std::size_t c) -> std::optional<LineEntry> {
      if (!sample_counts(at(r, c))) return std::nullopt;
      return LineEntry{at(r, c).sample.k_v, at(r, c).sample.point};
    });
    detect_ripple(line, tolerance, spacing, places);
  }
  for (std::size_t c = 0; c < cols; ++c) {
    const auto line = build_ripple_line(rows, face.u_knot_cells, [&](std::size_t r) -> std::optional<LineEntry> {
      if (!sample_counts(at(r, c))) return std::nullopt;
      return LineEntry{at(r, c).sample.k_u, at(r, c).sample.point};
    });
    detect_ripple(line, tolerance, spacing, places);
  }
}

}  // namespace vantorel::core::check
