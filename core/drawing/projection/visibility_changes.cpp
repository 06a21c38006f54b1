// After step 7 of the projection: changes of visibility put on the lines in
// front.
//
// A change of visibility is bisected on the mesh, whose outline strays from
// the true one by up to its chord error, so the visible piece of an edge
// passing behind an outline stopped short of the drawn outline or ran past
// it. Where a visible piece of another edge (or another piece of the same
// one) nearer the eye crosses the edge within `reach` of a change, view
// length along the edge, the change is moved onto that crossing (the
// nearest). Only changes are moved: an edge's ends and its other points stay.
// The visible segments are asked once each, of the changes listed in the
// grid cells their boxes meet, so a view with few changes asks little.
//
// Notation: `split[k]` holds the pieces of edge k in order; the change
// between pieces m and m + 1 joins their points (the change once) into J.
// A change's `along` is signed view length from it along J, `touch` =
// √(kChangeTouchReachSizeTolerances·size·tolerance) the farther reach of a
// line's end that touches the edge, `across` how far off the edge that end
// may lie.
//
// Invariants: an edge keeps its end points and the order of its pieces;
// only an edge's first or last piece is ever removed (a change put on the
// edge's own end), and the changes are applied from the last to the first,
// so the changes before one keep their indices.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/drawing/projection/grids.hpp"
#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/tolerances.hpp"

namespace vantorel::core::drawing::projection::detail {

namespace {

// One change of visibility, between pieces `piece` and `piece + 1` of
// `edge`. Their points joined (the change once) are J; `view`, `depth` and
// `along` (signed view length from the change) describe J[first …] within
// reach of it.
struct VisibilityChange {
  std::size_t edge = 0, piece = 0;
  std::size_t first = 0;
  std::vector<Point2> view;
  std::vector<double> depth, along;
  Point2 min{kInf, kInf}, max{-kInf, -kInf};
  // How far the change may move back and ahead.
  double back = 0.0, ahead = 0.0;
  // How far behind the edge a line meeting it at a touch point may lie.
  double slack = 0.0;
  // The whole length of the piece back or ahead where it is the edge's
  // first or last (0 otherwise): a touching line's end may take all of it.
  double whole_back = 0.0, whole_ahead = 0.0;
  // How far across the touching line the change may lie for that, and
  // the change's index in `view`.
  double whole_off = 0.0;
  std::size_t at = 0;
  // The nearest crossing: `along` from the change, on J's segment `segment`, `t` along it.
  double best = kInf;
  std::size_t segment = 0;
  double t = 0.0;
  // Where the change is put on the end of a line that touches the edge
  // there: that end's view point, the change's point taken onto it.
  std::optional<Point2> onto;
  // Whether that end is the edge's own end, and the piece up to it goes.
  bool whole = false;
};

Point3 joined_point(const std::vector<EdgePiece>& own, std::size_t m, std::size_t i) {
  const std::vector<Point3>& a = base::checked_at(own, m).points;
  return i < a.size() ? a[i]
                      : base::checked_at(base::checked_at(own, m + 1).points, i - a.size() + 1);
}

// The 2-D cross product of b − a and d − c.
double cross2(Point2 a, Point2 b, Point2 c, Point2 d) {
  return (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
}

VisibilityChange change_at(const std::vector<EdgePiece>& own, std::size_t k, std::size_t m,
                           const Frame& f, double reach) {
  VisibilityChange c;
  c.edge = k;
  c.piece = m;
  // Neither piece gives more than half its length: the change at its other
  // end keeps the other half.
  const double back_length = piece_length(own[m], f), ahead_length = piece_length(own[m + 1], f);
  c.back = std::min(reach, back_length / 2.0);
  c.ahead = std::min(reach, ahead_length / 2.0);
  if (m == 0 && back_length <= reach) c.whole_back = back_length;
  if (m + 2 == own.size() && ahead_length <= reach) c.whole_ahead = ahead_length;
  const std::size_t at = own[m].points.size() - 1;
  const std::size_t total = at + own[m + 1].points.size();
  std::size_t lo = at, hi = at;
  for (double s = 0.0; lo > 0 && s <= std::max(c.back, c.whole_back); --lo)
    s += view_distance(f.view(joined_point(own, m, lo)), f.view(joined_point(own, m, lo - 1)));
  for (double s = 0.0; hi + 1 < total && s <= std::max(c.ahead, c.whole_ahead); ++hi)
    s += view_distance(f.view(joined_point(own, m, hi)), f.view(joined_point(own, m, hi + 1)));
  c.first = lo;
  for (std::size_t i = lo; i <= hi; ++i) {
    const Point3 p = joined_point(own, m, i);
    const Point2 v = f.view(p);
    c.view.push_back(v);
    c.depth.push_back(f.depth(p));
    c.min = {std::min(c.min.x, v.x), std::min(c.min.y, v.y)};
    c.max = {std::max(c.max.x, v.x), std::max(c.max.y, v.y)};
  }
  c.at = at - lo;
  c.along.assign(c.view.size(), 0.0);
  for (std::size_t i = at - lo; i > 0; --i)
    c.along[i - 1] = c.along[i] - view_distance(c.view[i], c.view[i - 1]);
  for (std::size_t i = at - lo; i + 1 < c.view.size(); ++i)
    c.along[i + 1] = c.along[i] + view_distance(c.view[i], c.view[i + 1]);
  return c;
}

// Takes the crossing of segment a–b (depths da, db) with the change's points
// where it is nearer than the best so far.
void seek_crossing(VisibilityChange& c, Point2 a, Point2 b, double da, double db) {
  for (std::size_t s = 0; s + 1 < c.view.size(); ++s) {
    const Point2 p = c.view[s], q = c.view[s + 1];
    const double denominator = cross2(p, q, a, b);
    // Lines near parallel have no crossing to trust.
    if (!(std::abs(denominator) > kChangeCrossingSine * view_distance(p, q) * view_distance(a, b)))
      continue;
    const double t = cross2(p, a, a, b) / denominator;
    const double u = cross2(p, a, p, q) / denominator;
    if (!(t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0)) continue;
    const double along = c.along[s] + (c.along[s + 1] - c.along[s]) * t;
    if (!(along >= -c.back && along <= c.ahead && std::abs(along) < std::abs(c.best))) continue;
    // Only a line in front of the edge there hides it.
    if (!(da + (db - da) * u < c.depth[s] + (c.depth[s + 1] - c.depth[s]) * t)) continue;
    c.best = along;
    c.segment = c.first + s;
    c.t = t;
  }
}

// Puts a change that no line crosses onto the nearest end of a visible
// line in front (or meeting the edge there) that lies on the edge within
// `touch` view length of it: a line touching the edge where it ends, as a
// ring's top line ends on its tube's circle, hides the edge from that point,
// which the mesh misses along the edge by up to √(2ρ·tolerance).
void seek_touching_end(VisibilityChange& c, Point2 e, Point2 next, double de, double across) {
  // The change lies under the line, on its side of the end and within
  // `whole_off` of it across: the edge runs back along the line from the
  // end, as a tube's circle does past the point where it touches the line.
  const double lx = next.x - e.x, ly = next.y - e.y, ll = std::hypot(lx, ly);
  const Point2 w{c.view[c.at].x - e.x, c.view[c.at].y - e.y};
  const bool under = ll > 0.0 && (w.x * lx + w.y * ly) / ll > 0.0 &&
                     std::abs(w.x * ly - w.y * lx) / ll <= c.whole_off;
  for (std::size_t s = 0; s + 1 < c.view.size(); ++s) {
    const Point2 p = c.view[s], q = c.view[s + 1];
    const double dx = q.x - p.x, dy = q.y - p.y, length2 = dx * dx + dy * dy;
    if (!(length2 > 0.0)) continue;
    const double t = std::clamp(((e.x - p.x) * dx + (e.y - p.y) * dy) / length2, 0.0, 1.0);
    const Point2 on{p.x + dx * t, p.y + dy * t};
    if (!(view_distance(on, e) <= across)) continue;
    const double along = c.along[s] + (c.along[s + 1] - c.along[s]) * t;
    // Past half a piece only where the line ends on the edge's own end (a
    // ring's tube circle ending where it touches the top line): the piece
    // between the change and that end lies on the line, within the
    // coverage of a tangent, and goes whole.
    const bool whole =
        under && ((c.whole_ahead > 0.0 && std::abs(along - c.whole_ahead) <= across) ||
                  (c.whole_back > 0.0 && std::abs(along + c.whole_back) <= across));
    if (!((whole || (along >= -c.back && along <= c.ahead)) && std::abs(along) < std::abs(c.best)))
      continue;
    // The two share the touch point in space: a line no farther than the
    // depth slack behind the edge there counts as meeting it.
    if (!(de < c.depth[s] + (c.depth[s + 1] - c.depth[s]) * t + c.slack)) continue;
    c.best = along;
    c.segment = c.first + s;
    c.t = t;
    c.onto = e;
    c.whole = whole && !(along >= -c.back && along <= c.ahead);
  }
}

// The changes listed in the grid cells their boxes meet, and the box of
// them all.
struct ChangeCells {
  double cell = 0.0;
  std::unordered_map<GridCell, std::vector<std::size_t>, GridCellHash> listed;
  Point2 lo{kInf, kInf}, hi{-kInf, -kInf};
  // The cells of a box, or false where it spans too many to walk.
  template <typename Each>
  bool cells(Point2 a, Point2 b, const Each& each) const {
    const std::int64_t i0 = grid_cell_of(a.x, cell), i1 = grid_cell_of(b.x, cell);
    const std::int64_t j0 = grid_cell_of(a.y, cell), j1 = grid_cell_of(b.y, cell);
    if (i1 < i0 || j1 < j0 || i1 - i0 > kChangeCellsAsked || j1 - j0 > kChangeCellsAsked)
      return false;
    for (std::int64_t i = i0; i <= i1; ++i)
      for (std::int64_t j = j0; j <= j1; ++j) each(GridCell{i, j});
    return true;
  }
};

// Seeks, for each change, the nearest crossing of a visible segment of
// another piece, each segment asked of the changes listed where it lies.
void seek_crossings(std::vector<VisibilityChange>& changes,
                    const std::vector<std::vector<EdgePiece>>& split, const Frame& f,
                    ChangeCells& grid, const std::vector<std::vector<char>>& tentative) {
  for (std::size_t n = 0; n < changes.size(); ++n) {
    const VisibilityChange& c = changes[n];
    if (!std::isfinite(c.min.x) || !std::isfinite(c.min.y) || !std::isfinite(c.max.x) ||
        !std::isfinite(c.max.y))
      continue;
    grid.lo = {std::min(grid.lo.x, c.min.x), std::min(grid.lo.y, c.min.y)};
    grid.hi = {std::max(grid.hi.x, c.max.x), std::max(grid.hi.y, c.max.y)};
    grid.cells(c.min, c.max, [&](GridCell g) { grid.listed[g].push_back(n); });
  }
  for (std::size_t k = 0; k < split.size(); ++k)
    for (std::size_t m = 0; m < split[k].size(); ++m) {
      const EdgePiece& piece = split[k][m];
      if (!piece.visible || tentative[k][m]) continue;
      Point2 a = f.view(piece.points.front());
      double da = f.depth(piece.points.front());
      for (std::size_t i = 1; i < piece.points.size(); ++i) {
        const Point2 b = f.view(piece.points[i]);
        const double db = f.depth(piece.points[i]);
        const Point2 min{std::min(a.x, b.x), std::min(a.y, b.y)},
            max{std::max(a.x, b.x), std::max(a.y, b.y)};
        const auto seek = [&](std::size_t n) {
          VisibilityChange& c = changes[n];
          if (c.edge == k && (m == c.piece || m == c.piece + 1)) return;
          if (max.x < c.min.x || min.x > c.max.x || max.y < c.min.y || min.y > c.max.y) return;
          seek_crossing(c, a, b, da, db);
        };
        // A long segment asks every change.
        if (max.x >= grid.lo.x && min.x <= grid.hi.x && max.y >= grid.lo.y && min.y <= grid.hi.y &&
            !grid.cells(min, max, [&](GridCell g) {
              const auto found = grid.listed.find(g);
              if (found != grid.listed.end())
                for (const std::size_t n : found->second) seek(n);
            }))
          for (std::size_t n = 0; n < changes.size(); ++n) seek(n);
        a = b;
        da = db;
      }
    }
}

// For a change no line crosses, seeks the end of a visible line touching
// the edge near it, farther along the edge than a crossing would be.
void seek_touching_ends(std::vector<VisibilityChange>& changes,
                        const std::vector<std::vector<EdgePiece>>& split, const Frame& f,
                        double reach, ChangeCells& grid,
                        const std::vector<std::vector<char>>& tentative) {
  const double touch = std::sqrt(kChangeTouchReachSizeTolerances * f.size * f.tolerance);
  const double across = kChangeTouchAcrossTolerances * f.tolerance;
  std::vector<std::size_t> uncrossed;
  for (std::size_t n = 0; n < changes.size(); ++n)
    if (!std::isfinite(changes[n].best)) uncrossed.push_back(n);
  if (uncrossed.empty() || !(touch > reach) || !std::isfinite(touch)) return;
  grid.listed.clear();
  grid.lo = {kInf, kInf};
  grid.hi = {-kInf, -kInf};
  std::vector<std::size_t> everywhere;
  for (const std::size_t n : uncrossed) {
    VisibilityChange wide =
        change_at(split[changes[n].edge], changes[n].edge, changes[n].piece, f, touch);
    wide.slack = f.eps;
    wide.whole_off = reach;
    changes[n] = std::move(wide);
    const VisibilityChange& c = changes[n];
    if (!std::isfinite(c.min.x) || !std::isfinite(c.min.y) || !std::isfinite(c.max.x) ||
        !std::isfinite(c.max.y))
      continue;
    const Point2 a{c.min.x - across, c.min.y - across}, b{c.max.x + across, c.max.y + across};
    grid.lo = {std::min(grid.lo.x, a.x), std::min(grid.lo.y, a.y)};
    grid.hi = {std::max(grid.hi.x, b.x), std::max(grid.hi.y, b.y)};
    if (!grid.cells(a, b, [&](GridCell g) { grid.listed[g].push_back(n); }))
      everywhere.push_back(n);
  }
  for (std::size_t k = 0; k < split.size(); ++k)
    for (std::size_t m = 0; m < split[k].size(); ++m) {
      const EdgePiece& piece = split[k][m];
      if (!piece.visible || piece.points.empty() || tentative[k][m]) continue;
      for (const bool last : {false, true}) {
        const Point3& end = last ? piece.points.back() : piece.points.front();
        // The end's neighbour along the line (the end itself on a single point).
        const std::size_t beside = piece.points.size() < 2 ? 0 : last ? piece.points.size() - 2 : 1;
        const Point2 next = f.view(piece.points[beside]);
        const Point2 e = f.view(end);
        const double de = f.depth(end);
        const auto seek = [&](std::size_t n) {
          VisibilityChange& c = changes[n];
          if (c.edge == k && (m == c.piece || m == c.piece + 1)) return;
          if (e.x < c.min.x - across || e.x > c.max.x + across || e.y < c.min.y - across ||
              e.y > c.max.y + across)
            return;
          seek_touching_end(c, e, next, de, across);
        };
        if (e.x >= grid.lo.x && e.x <= grid.hi.x && e.y >= grid.lo.y && e.y <= grid.hi.y) {
          const auto found = grid.listed.find(
              GridCell{grid_cell_of(e.x, grid.cell), grid_cell_of(e.y, grid.cell)});
          if (found != grid.listed.end())
            for (const std::size_t n : found->second) seek(n);
        }
        for (const std::size_t n : everywhere) seek(n);
      }
    }
}

// Moves each change found a crossing (or a touching end) onto it.
void move_changes(std::vector<VisibilityChange>& changes,
                  std::vector<std::vector<EdgePiece>>& split, const Frame& f) {
  // Each change moved to its crossing, the last of an edge first: a change
  // keeps to its own halves of the two pieces, and the indices of the one
  // before it count from the front of those pieces.
  for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
    if (!std::isfinite(c->best)) continue;
    std::vector<EdgePiece>& own = split[c->edge];
    const std::size_t total = own[c->piece].points.size() + own[c->piece + 1].points.size() - 1;
    if (c->whole) {
      // The piece up to the edge's end goes: the other runs to that end.
      // Only the edge's first or last piece goes, so the changes before
      // this one keep their indices.
      const bool ahead = c->best > 0.0;
      std::vector<Point3> all;
      all.reserve(total);
      for (std::size_t i = 0; i < total; ++i) all.push_back(joined_point(own, c->piece, i));
      const std::size_t kept = ahead ? c->piece : c->piece + 1;
      own[kept].points = std::move(all);
      own.erase(own.begin() + static_cast<std::ptrdiff_t>(ahead ? c->piece + 1 : c->piece));
      continue;
    }
    Point3 x = lerp(joined_point(own, c->piece, c->segment),
                    joined_point(own, c->piece, c->segment + 1), c->t);
    if (c->onto) {
      // Onto the touching line's end across the view, at the edge's depth.
      const Point2 v = f.view(x);
      x = x + f.x * (c->onto->x - v.x) + f.y * (c->onto->y - v.y);
    }
    std::vector<Point3> before, after;
    before.reserve(c->segment + 2);
    after.reserve(total - c->segment);
    // A point too near the crossing to draw a segment to it gives way to it:
    // the piece would end there instead.
    const auto apart = [&](const Point3& p) {
      const Point2 u = f.view(p), v = f.view(x);
      const double du = u.x - v.x, dv = u.y - v.y;
      return du * du + dv * dv > f.tiny2;
    };
    for (std::size_t i = 0; i <= c->segment; ++i) before.push_back(joined_point(own, c->piece, i));
    if (before.size() > 1 && !apart(before.back())) before.pop_back();
    before.push_back(x);
    after.push_back(x);
    for (std::size_t i = c->segment + 1; i < total; ++i) {
      const Point3 p = joined_point(own, c->piece, i);
      if (after.size() == 1 && i + 1 < total && !apart(p)) continue;
      after.push_back(p);
    }
    own[c->piece].points = std::move(before);
    own[c->piece + 1].points = std::move(after);
  }
}

}  // namespace

std::vector<std::uint8_t> put_changes_on_lines(std::vector<std::vector<EdgePiece>>& split,
                                               const Frame& f, double reach) {
  std::vector<std::uint8_t> on_line(split.size(), 0);
  if (!(reach > 0.0) || !std::isfinite(reach)) return on_line;
  std::vector<VisibilityChange> changes;
  for (std::size_t k = 0; k < split.size(); ++k)
    for (std::size_t m = 0; m + 1 < split[k].size(); ++m)
      if (split[k][m].visible != split[k][m + 1].visible)
        changes.push_back(change_at(split[k], k, m, f, reach));
  if (changes.empty()) return on_line;

  // A short piece at an edge's end stays only where its change is put on
  // a line: till then it is no line for the others' changes.
  std::vector<std::vector<char>> tentative(split.size());
  for (std::size_t k = 0; k < split.size(); ++k) {
    const std::vector<EdgePiece>& own = split[k];
    tentative[k].assign(own.size(), 0);
    if (own.size() < 2) continue;
    for (const std::size_t m : {std::size_t{0}, own.size() - 1})
      tentative[k][m] = piece_length(own[m], f) < f.size * kShortPiece ? 1 : 0;
  }
  ChangeCells grid;
  grid.cell = std::max({2.0 * reach, f.size / kCoverCellDivisor, kMinCell});
  seek_crossings(changes, split, f, grid, tentative);
  seek_touching_ends(changes, split, f, reach, grid, tentative);
  for (const VisibilityChange& c : changes) {
    if (!std::isfinite(c.best)) continue;
    if (c.piece == 0) on_line[c.edge] |= kFirstChangeOnLine;
    if (c.piece + 2 == split[c.edge].size()) on_line[c.edge] |= kLastChangeOnLine;
  }
  move_changes(changes, split, f);
  return on_line;
}

}  // namespace vantorel::core::drawing::projection::detail
