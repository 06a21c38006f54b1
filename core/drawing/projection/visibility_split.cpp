// Steps 6 and 7 of the projection: an edge split into pieces of one
// visibility, the pieces too short to trust absorbed, and curves parted
// where their view folds back.
//
// Notation as in projection.hpp: point i of an edge is drawn at points[i]
// and asked at probes[i] (the point itself where the edge has no probes);
// a piece is a run of consecutive points of one visibility, and the
// change between two pieces is bisected kBisectionSteps times on the
// probes, the point found on the drawn points at the same share.
//
// Invariants: the pieces of an edge cover its points in order, each
// neighbour sharing its end point with the next (the change once in each);
// neighbouring pieces differ in visibility after absorbing, and no piece
// shorter than size·kShortPiece in the view is left among two or more;
// parting at folds keeps the point of the fold in both parts.
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/total_order.hpp"
#include "core/drawing/projection/occlusion.hpp"
#include "core/drawing/projection/projection_impl.hpp"
#include "core/drawing/projection/tolerances.hpp"

namespace vantorel::core::drawing::projection::detail {

std::vector<EdgePiece> split_by_visibility(const ProbedEdge& e, std::size_t index,
                                           const OcclusionTest& test, const Frame& f) {
  const auto visible = [&](const Point3& q) {
    const Point2 uv = f.view(q);
    return !test.is_hidden(uv.x, uv.y, f.depth(q));
  };
  std::vector<EdgePiece> pieces;
  const std::vector<Point3>& probes = e.probe_points();
  EdgePiece run{{base::checked_at(e.points, 0)}, index, visible(base::checked_at(probes, 0))};
  // Most edges are one run: room for the rest of the edge, not a doubling.
  run.points.reserve(e.points.size());
  for (std::size_t i = 1; i < e.points.size(); ++i) {
    const Point3& probe = base::checked_at(probes, i);
    const bool vis = visible(probe);
    if (vis == run.visible) {
      run.points.push_back(e.points[i]);
      continue;
    }
    double lo = 0.0, hi = 1.0;
    for (int step = 0; step < kBisectionSteps; ++step) {
      const double mid = (lo + hi) / 2.0;
      if (visible(lerp(probes[i - 1], probe, mid)) == run.visible)
        lo = mid;
      else
        hi = mid;
    }
    const Point3 x = lerp(e.points[i - 1], e.points[i], (lo + hi) / 2.0);
    run.points.push_back(x);
    pieces.push_back(std::move(run));
    run = EdgePiece{{x, e.points[i]}, index, vis};
    run.points.reserve(e.points.size() - i + 1);
  }
  pieces.push_back(std::move(run));
  return pieces;
}

double piece_length(const EdgePiece& piece, const Frame& f) {
  double length = 0.0;
  for (std::size_t i = 1; i < piece.points.size(); ++i)
    length += view_distance(f.view(piece.points[i - 1]), f.view(piece.points[i]));
  return length;
}

void absorb_short_pieces(std::vector<EdgePiece>& pieces, const Frame& f) {
  absorb_short_pieces(pieces, f, false, false);
}

void absorb_short_pieces(std::vector<EdgePiece>& pieces, const Frame& f, bool spare_first,
                         bool spare_last) {
  const double limit = f.size * kShortPiece;
  while (pieces.size() >= 2) {
    std::vector<double> length(pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) length[k] = piece_length(pieces[k], f);
    std::optional<std::size_t> shortest;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (!(length[k] < limit) || (k == 0 && spare_first) || (k + 1 == pieces.size() && spare_last))
        continue;
      if (!shortest || base::total_order_less(length[k], length[*shortest])) shortest = k;
    }
    if (!shortest) return;
    const std::size_t k = *shortest;
    std::size_t neighbour;
    if (k == 0)
      neighbour = 1;
    else if (k + 1 == pieces.size())
      neighbour = k - 1;
    else
      neighbour = length[k - 1] >= length[k + 1] ? k - 1 : k + 1;
    pieces[k].visible = pieces[neighbour].visible;
    std::vector<EdgePiece> merged;
    for (EdgePiece& piece : pieces) {
      if (!merged.empty() && merged.back().visible == piece.visible) {
        merged.back().points.insert(merged.back().points.end(), piece.points.begin() + 1,
                                    piece.points.end());
      } else {
        merged.push_back(std::move(piece));
      }
    }
    pieces = std::move(merged);
  }
}

// Parts each piece where its view turns back by more than kFoldTurn: a
// curve whose tangent passes along the line of sight (a ring's top circle
// seen edge-on, out to the ring's side and back) meets the outline there at
// a tangent, and the coverage drops the stretch by that outline; parted
// there, each part ends at the turn, where the coverage draws a piece's
// covered end to the line it meets.
void part_at_folds(std::vector<EdgePiece>& pieces, const Frame& f) {
  std::vector<EdgePiece> out;
  for (EdgePiece& piece : pieces) {
    std::vector<Point3>& p = piece.points;
    std::size_t from = 0;
    if (p.size() < 3) {
      out.push_back(std::move(piece));
      continue;
    }
    // The view points before, at and after point i, each projected once.
    Point2 a = f.view(p[0]), b = f.view(p[1]), c = b;
    for (std::size_t i = 1; i + 1 < p.size(); ++i, a = b, b = c) {
      c = f.view(p[i + 1]);
      const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
      const double uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
      if (!(uu > f.tiny2 && vv > f.tiny2) || !(ux * vx + uy * vy < kFoldTurn * std::sqrt(uu * vv)))
        continue;
      out.push_back(EdgePiece{{p.begin() + static_cast<std::ptrdiff_t>(from),
                               p.begin() + static_cast<std::ptrdiff_t>(i + 1)},
                              piece.edge,
                              piece.visible});
      from = i;
    }
    if (from == 0) {
      out.push_back(std::move(piece));
    } else {
      out.push_back(EdgePiece{
          {p.begin() + static_cast<std::ptrdiff_t>(from), p.end()}, piece.edge, piece.visible});
    }
  }
  pieces = std::move(out);
}

}  // namespace vantorel::core::drawing::projection::detail
