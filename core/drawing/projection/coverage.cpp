// Step 9 of the projection: coverage, what of the pieces is not drawn yet.
// The pieces are walked in claiming order; each segment is drawn unless
// both its ends and its middle lie within the cover tolerance of a segment
// drawn before, and the runs of drawn segments become the drawn pieces.
//
// Notation as in projection.hpp: p[j] is a piece's point j in the view and
// segment j runs from p[j] to p[j + 1]; a segment's state is 1 drawn, 2
// covered by what is drawn, 0 too short to see (length² ≤ tiny2). tol =
// size·kCoverTolerancePerSize is the cover tolerance; the end bits, tangent
// bits and gaps are multiples of it, and `meet` = max(size, 1)·1e-6 the
// distance at which two line ends meet.
//
// Invariants: the grid holds exactly the segments drawn so far, so what a
// piece draws depends only on the pieces before it in the order; a
// covered segment is drawn after all only to carry a piece's end to the
// line it meets (at its ends, or where a run meets a covered stretch), or
// as part of a visible piece that joins the ends of two drawn runs and
// only touches what covers it, never where the piece turns back over its
// own drawn part; a drawn piece is a
// run of consecutive drawn segments of one piece, too-short segments passed
// over, a curve's run carried on at an end where it meets a covered stretch
// to the nearest point of the line covering it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/checked.hpp"
#include "core/drawing/projection/grids.hpp"
#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/tolerances.hpp"

namespace vantorel::core::drawing::projection::detail {

// The cells, one more on every side, of the view box of the scene's box:
// where the drawn segments lie, held by the grid in a table.
void hold_scene_window(SegmentGrid& grid, const ProjectionScene& scene, const Frame& f) {
  double lo_u = kInf, lo_v = kInf, hi_u = -kInf, hi_v = -kInf;
  for (int k = 0; k < 8; ++k) {
    const Point3 corner{(k & 1) != 0 ? scene.max.x : scene.min.x,
                        (k & 2) != 0 ? scene.max.y : scene.min.y,
                        (k & 4) != 0 ? scene.max.z : scene.min.z};
    const Point2 p = f.view(corner);
    lo_u = std::min(lo_u, p.x);
    lo_v = std::min(lo_v, p.y);
    hi_u = std::max(hi_u, p.x);
    hi_v = std::max(hi_v, p.y);
  }
  if (!std::isfinite(lo_u) || !std::isfinite(lo_v) || !std::isfinite(hi_u) || !std::isfinite(hi_v))
    return;
  const std::int64_t i0 = grid_cell_of(lo_u, grid.cell), i1 = grid_cell_of(hi_u, grid.cell);
  const std::int64_t j0 = grid_cell_of(lo_v, grid.cell), j1 = grid_cell_of(hi_v, grid.cell);
  constexpr std::int64_t kReach = std::int64_t{1} << 40;  // far from the integer's ends
  if (i0 < -kReach || j0 < -kReach || i1 > kReach || j1 > kReach) return;
  grid.hold_window({i0 - 1, j0 - 1}, static_cast<std::size_t>(i1 - i0 + 3),
                   static_cast<std::size_t>(j1 - j0 + 3));
}

namespace {

// One piece's segments being covered: its view points p, the state of each
// segment, the grid of what is drawn and the lengths the coverage measures
// by (multiples of the cover tolerance `tol`).
struct PieceCover {
  const std::vector<Point2>& p;
  std::vector<std::uint8_t>& state;
  SegmentGrid& grid;
  double tol, end_bit_length, tangent_bit_length, tangent_gap, tangent_middle_gap;
  // Two line ends this close meet (rounding of one point).
  double meet;

  // Marks each segment drawn (and draws it), covered by what is drawn, or
  // too short to see (length² ≤ tiny2).
  void mark_segments(double tiny2) {
    // Whether p[j] is near a drawn segment, where it was asked as the
    // previous segment's end and the grid has not changed since: a covered
    // run asks each of its points once, not twice.
    std::optional<bool> start_near;
    for (std::size_t j = 0; j + 1 < p.size(); ++j) {
      const double du = p[j + 1].x - p[j].x, dv = p[j + 1].y - p[j].y;
      bool keep = du * du + dv * dv > tiny2;
      bool covered = false;
      std::optional<bool> end_near;
      if (keep) {
        const Point2 mid{(p[j].x + p[j + 1].x) / 2.0, (p[j].y + p[j + 1].y) / 2.0};
        if (start_near ? *start_near : grid.is_near(p[j], tol)) {
          end_near = grid.is_near(p[j + 1], tol);
          if (*end_near && grid.covers(mid, tol)) keep = false, covered = true;
        }
      }
      if (!keep) {
        start_near = end_near;
        state[j] = covered ? 2 : 0;
        continue;
      }
      start_near.reset();
      grid.insert(p[j], p[j + 1]);
      state[j] = 1;
    }
  }

  // A visible piece that the lines drawn before cover from end to end only
  // by touching it (a chamfer's outline, tangent to the two rims it joins,
  // each rim within the tolerance of one half of it) is no copy of them:
  // its ends lie on the ends of drawn runs (`run_ends`), its middle off
  // every drawn line. Dropped, it left the rims' ends apart by as much as
  // the tolerance; it is drawn whole. A copy of a drawn line lies on it in
  // the middle as at its ends, and an outline's bit folding back along a
  // line ends beside that line's middle.
  void draw_if_touched_only(const SegmentGrid& run_ends) {
    const std::size_t n = state.size();
    if (std::ranges::find(state, std::uint8_t{1}) != state.end() ||
        std::ranges::find(state, std::uint8_t{2}) == state.end())
      return;
    double length = 0.0;
    for (std::size_t j = 0; j < n; ++j) length += view_distance(p[j], p[j + 1]);
    double way = 0.0;
    std::size_t j = 0;
    for (; j < n; ++j) {
      const double step = view_distance(p[j], p[j + 1]);
      if (way + step >= length / 2.0) break;
      way += step;
    }
    if (j == n) return;
    const double step = view_distance(p[j], p[j + 1]);
    const double t = step > 0.0 ? (length / 2.0 - way) / step : 0.0;
    const Point2 mid{p[j].x + (p[j + 1].x - p[j].x) * t, p[j].y + (p[j + 1].y - p[j].y) * t};
    if (grid.is_near(mid, tangent_middle_gap) || !run_ends.is_near(p.front(), tol) ||
        !run_ends.is_near(p.back(), tol))
      return;
    for (std::size_t k = 0; k < n; ++k) {
      if (state[k] != 2) continue;
      state[k] = 1;
      grid.insert(p[k], p[k + 1]);
    }
  }

  // How far segment b goes on in segment a's direction (negative where
  // the piece turns back).
  double along(std::size_t a, std::size_t b) const {
    return (p[a + 1].x - p[a].x) * (p[b + 1].x - p[b].x) +
           (p[a + 1].y - p[a].y) * (p[b + 1].y - p[b].y);
  }

  // The covered segments at a piece's ends, short together, lie by the
  // end of the line the piece meets (within 5 % past that line's last
  // segment), yet dropped they would leave the piece short of that line:
  // they are drawn where the piece goes on from them.
  // Segment `at(i)` for i = 0, 1, … runs inward from one end.
  // Longer, they are drawn too where the piece meets that line at a
  // tangent: then the drawn part's end still lies well off the line
  // (where the two coincide it lies on it), and would end that far short.
  // Past the length a curve no tighter than the scene stays by the line,
  // only where the stretch's middle lies off every other line too.
  // `inner(i)` is the end of segment `at(i)` toward the drawn part; the
  // drawn part's own segments ending there are not asked.
  template <typename At, typename Inner>
  void restore(const At& at, const Inner& inner) {
    const std::size_t n = state.size();
    double length = 0.0;
    bool covered = false;
    std::size_t k = 0;
    // Segments too short to see among them (where an edge turns back on
    // itself at the view's extreme) belong to the stretch.
    std::size_t last_covered = 0;
    for (; k < n && state[at(k)] != 1; ++k) {
      if (state[at(k)] != 2) continue;
      covered = true;
      last_covered = k;
      length += view_distance(p[at(k)], p[at(k) + 1]);
    }
    if (!covered || k == n) return;
    // Turning back, the stretch lies over the piece's own drawn part.
    if (!(along(at(last_covered), at(k)) > 0.0)) return;
    if (!(length <= end_bit_length)) {
      // The drawn part's own segments by its end are no other line: an
      // edge sampled finer than the gap (a small round's arc) has several
      // within it.
      const std::size_t end = inner(k - 1);
      const bool ahead = at(k) == end;  // the drawn part runs on from `end` to higher indices
      std::size_t lo = end, hi = end;
      for (double way = 0.0; way <= tangent_gap;) {
        if (ahead && hi + 1 < p.size()) {
          way += view_distance(p[hi], p[hi + 1]);
          ++hi;
        } else if (!ahead && lo > 0) {
          way += view_distance(p[lo - 1], p[lo]);
          --lo;
        } else {
          break;
        }
      }
      if (grid.is_near_elsewhere(p[end], tangent_gap,
                                 std::span<const Point2>(p.data() + lo, hi - lo + 1)))
        return;
    }
    if (!(length <= tangent_bit_length)) {
      // Longer still where the piece and the line it meets bend alike (a
      // ring's seam running into the ring's outline): there the piece's
      // offset from the line grows as the square of the way from where
      // they touch, and its middle lies off the line too; where the two
      // coincide and then part, the middle lies on the line.
      double way = 0.0;
      std::size_t m = 0;
      for (; m + 1 < k && way < length / 2.0; ++m)
        if (state[at(m)] == 2) way += view_distance(p[at(m)], p[at(m) + 1]);
      if (grid.is_near_elsewhere(p[inner(m)], tangent_middle_gap)) return;
    }
    for (std::size_t m = 0; m < k; ++m) {
      if (state[at(m)] != 2) continue;
      state[at(m)] = 1;
      grid.insert(p[at(m)], p[at(m) + 1]);
    }
  }

  // Where a drawn run of the piece meets a covered stretch, the line that
  // covers the stretch may end inside its first segment: the stretch lies
  // along that line, its first segment's far end past the line's end, and
  // the run, stopped there, would end short of the line by up to a
  // segment (in a piece's middle as at its ends). The run goes on over
  // the covered segments while its end lies on no other drawn line and
  // the piece keeps its direction; where the piece folds back over its own
  // drawn part (a corner's arc seen edge on) that part meets it.
  void continue_runs(bool forward) {
    const std::size_t n = state.size();
    // Segment i counted from the walk's start, and where the walk enters it.
    const auto at = [&](std::size_t i) { return forward ? i : n - 1 - i; };
    const auto from = [&](std::size_t i) { return forward ? p[at(i)] : p[at(i) + 1]; };
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (state[at(i)] != 1) continue;
      std::size_t drawn = i, k = i + 1;
      while (k < n && state[at(k)] == 0) ++k;
      double length = 0.0;
      for (; k < n && state[at(k)] == 2 && length < end_bit_length; ++k) {
        if (!(along(at(drawn), at(k)) > 0.0) || grid.passes_elsewhere(from(k), tangent_gap, meet))
          break;
        state[at(k)] = 1;
        grid.insert(p[at(k)], p[at(k) + 1]);
        length += view_distance(p[at(k)], p[at(k) + 1]);
        drawn = k;
      }
      // Stopped by its length still off every other line, the run may be
      // running into a curve that touches it further on (a cut ring's top
      // line into the circle of its end): the curve covers the run's way
      // there, its offset falling as the square of the way left. The run
      // goes on while that offset falls, to where it is least, and keeps
      // the way only where it fell to a quarter or less (a line beside a
      // copy of itself keeps its offset).
      if (k < n && state[at(k)] == 2 && !(length < end_bit_length)) {
        const auto to = [&](std::size_t m) { return forward ? p[at(m) + 1] : p[at(m)]; };
        const double first = grid.distance_elsewhere(from(k), tol);
        double offset = first, way = length;
        std::size_t reached = k;
        for (std::size_t m = k; m < n && state[at(m)] == 2 && way < tangent_bit_length; ++m) {
          if (!(along(at(drawn), at(m)) > 0.0)) break;
          const double next = grid.distance_elsewhere(to(m), tol);
          if (!(next < offset)) break;
          offset = next;
          way += view_distance(p[at(m)], p[at(m) + 1]);
          reached = m + 1;
        }
        if (std::isfinite(first) && offset <= first * kTangentApproachShare)
          for (std::size_t m = k; m < reached; ++m) {
            state[at(m)] = 1;
            grid.insert(p[at(m)], p[at(m) + 1]);
            drawn = m;
          }
      }
      i = drawn;
    }
  }
};

}  // namespace

std::vector<DrawnPiece> uncovered_runs(const std::vector<EdgePiece>& sorted,
                                       std::span<const ProbedEdge> edges,
                                       const ProjectionScene& scene, const Frame& f) {
  SegmentGrid grid{std::max(f.size / kCoverCellDivisor, kMinCell), {}, {}};
  hold_scene_window(grid, scene, f);
  const double tol = f.size * kCoverTolerancePerSize;
  const double end_bit_length = kEndBitCoverTolerances * tol;
  const double tangent_bit_length = kTangentBitCoverTolerances * tol;
  const double tangent_gap = kTangentGapCoverShare * tol;
  const double tangent_middle_gap = kTangentMiddleCoverShare * tol;
  // Two line ends this close meet (rounding of one point).
  const double meet = std::max(f.size, 1.0) * kCoincidencePerSize;
  std::vector<DrawnPiece> out;
  // The ends of the runs drawn so far, each as a segment of no length.
  SegmentGrid run_ends{grid.cell, {}, {}};
  std::vector<std::uint8_t> state;  // of one piece's segments, its room kept for the next
  for (const EdgePiece& piece : sorted) {
    std::vector<Point2> p;
    p.reserve(piece.points.size());
    for (const Point3& q : piece.points) p.push_back(f.view(q));
    std::optional<DrawnPiece> run;
    const auto flush = [&] {
      if (!run) return;
      run_ends.insert(run->view.front(), run->view.front());
      run_ends.insert(run->view.back(), run->view.back());
      out.push_back(std::move(*run));
      run.reset();
    };
    // Per segment: 1 drawn, 2 covered by what is drawn, 0 too short.
    state.assign(p.size() >= 2 ? p.size() - 1 : 0, 0);
    PieceCover cover{
        p,   state, grid, tol, end_bit_length, tangent_bit_length, tangent_gap, tangent_middle_gap,
        meet};
    cover.mark_segments(f.tiny2);
    if (piece.visible) cover.draw_if_touched_only(run_ends);
    // From the front, segment i runs from p[i] to p[i + 1]; from the back,
    // segment n − 1 − i runs from p[n − 1 − i] to p[n − i].
    cover.restore([](std::size_t i) { return i; }, [](std::size_t i) { return i + 1; });
    cover.restore([&](std::size_t i) { return state.size() - 1 - i; },
                  [&](std::size_t i) { return state.size() - 1 - i; });
    cover.continue_runs(true);
    cover.continue_runs(false);
    // A curve's run stopping at a stretch that a line drawn before covers
    // ends off that line by up to the tolerance: a seam running beside a
    // tube's outline for a way, or a bend's outline found on its mesh
    // running a few micrometres beside the seam that takes the outline
    // over, left its ends that far from any other line. The run is carried
    // on to the nearest point of that line (a step no longer than the
    // tolerance, too short to see, where a line's end must meet the line).
    const bool carried = base::checked_at(edges, piece.edge).shape == EdgeShape::Curve;
    const auto carry = [&](std::vector<Point2>& v, bool at_back) {
      if (!carried || v.size() < 2) return;
      const Point2 end = at_back ? v.back() : v.front();
      // The run's own last segments, shorter than the tolerance, lie by its
      // end too.
      std::size_t own = 1;
      for (double way = 0.0; own < v.size() && way <= tol; ++own)
        way += at_back ? view_distance(v[v.size() - own], v[v.size() - own - 1])
                       : view_distance(v[own - 1], v[own]);
      const std::span<const Point2> mine =
          at_back ? std::span<const Point2>(v.data() + v.size() - own, own)
                  : std::span<const Point2>(v.data(), own);
      const std::optional<Point2> on = grid.nearest_elsewhere(end, tol, mine);
      if (!on || !(view_distance(*on, end) > meet)) return;
      grid.insert(end, *on);
      if (at_back)
        v.push_back(*on);
      else
        v.insert(v.begin(), *on);
    };
    // A segment too short to see (an outline's crossings on two edges of
    // one triangle strip often meet in one point) is passed over: it broke
    // a face's outline into a piece a segment.
    bool after_covered = false;  // the last segment not too short was covered
    for (std::size_t j = 0; j < state.size(); ++j) {
      if (state[j] == 0) continue;
      if (state[j] != 1) {
        if (run) carry(run->view, true);
        flush();
        after_covered = true;
        continue;
      }
      if (!run) {
        run = DrawnPiece{{p[j]}, piece.edge, piece.visible};
        run->view.push_back(p[j + 1]);
        if (after_covered) carry(run->view, false);
        after_covered = false;
        continue;
      }
      run->view.push_back(p[j + 1]);
    }
    flush();
  }
  return out;
}

}  // namespace vantorel::core::drawing::projection::detail
