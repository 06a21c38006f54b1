/*
 * Answers whether a point lies inside a triangle soup by counting ray crossings, with one
 * precomputed grid per fixed ray direction. The constructor builds the grids; a query then
 * projects its point, looks up one cell and runs the crossing test on the triangles listed there.
 * Each grid is filled in two passes over the same cell walk, first counting and then writing, so
 * that all lists share one flat array. Where a grid cannot serve, because of its size or the
 * point's position, the whole soup is tested instead.
 */
#include "kernel/adapter/booleans/inside_index.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/adapter/bodies/tolerances.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;

namespace {

constexpr std::size_t kMaxCellsPerAxis = 256;

double projected(const Point3& p, const Vector3& axis) { return core::dot(p - Point3(), axis); }

struct Box2 {
  double x0, x1, y0, y1;
};


}  // namespace

// Grid r belongs to direction r; inside() pairs them by that same index.
InsideIndex::InsideIndex(std::span<const Triangle> soup) : soup_(soup) {
  for (std::size_t r = 0; r < kInsideRayCount; ++r) grids_[r] = build(kInsideRays[r]);
}

InsideIndex::Grid InsideIndex::build(const Vector3& direction) const {
  Grid g;
  const Vector3 d = core::normalize(direction);
  // The helper must not be nearly parallel to d, or the cross product shrinks towards zero and
  // cannot be normalized: d = (1, 0, 0) takes the y axis.
  const Vector3 helper = std::abs(d.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  g.a = core::normalize(core::cross(d, helper));
  g.b = core::cross(d, g.a);

  // Projected corners; triangles without a finite projection are tested
  // for every query instead of being binned.
  std::vector<std::array<core::Point2, 3>> corners;
  corners.reserve(soup_.size());
  Box2 all{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  double scale = 0.0;
  for (std::size_t k = 0; k < soup_.size(); ++k) {
    std::array<core::Point2, 3> c;
    bool finite = true;
    for (std::size_t i = 0; i < 3; ++i) {
      c[i] = core::Point2(projected(soup_[k][i], g.a), projected(soup_[k][i], g.b));
      finite = finite && std::isfinite(c[i].x) && std::isfinite(c[i].y);
    }
    // Stored even when not finite, so that corners[k] stays the projection of soup_[k].
    corners.push_back(c);
    if (!finite) {
      g.always.push_back(static_cast<std::uint32_t>(k));
      continue;
    }
    for (const core::Point2& q : c) {
      all = {std::min(all.x0, q.x), std::max(all.x1, q.x), std::min(all.y0, q.y),
             std::max(all.y1, q.y)};
      scale = std::max({scale, std::abs(q.x), std::abs(q.y)});
    }
  }
  // Rounding of the projection and of the crossing test stays below 1e-15
  // of the distances involved; query points farther out than `reach` are
  // answered without the grid.
  const double pad = kFineRelative * scale + 1e-300;
  g.reach = 1e4 * scale;
  // About one cell per triangle: 10 triangles give a side of 4, so 16 cells. An empty soup still
  // gets one cell.
  const std::size_t side = std::clamp<std::size_t>(
      static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(soup_.size())))), 1,
      kMaxCellsPerAxis);
  g.nx = g.ny = side;
  // With no finite triangle the box is still inverted and infinite, which would spoil the cell
  // arithmetic below.
  if (!(all.x0 <= all.x1)) all = {0, 0, 0, 0};
  g.min_x = all.x0 - pad;
  g.min_y = all.y0 - pad;
  const double wx = (all.x1 + pad) - g.min_x, wy = (all.y1 + pad) - g.min_y;
  g.cell_x = wx > 0 ? wx / static_cast<double>(side) : 1.0;
  g.cell_y = wy > 0 ? wy / static_cast<double>(side) : 1.0;

  const double last = static_cast<double>(side - 1);
  const auto column = [&](double x) {
    return static_cast<std::size_t>(std::clamp(std::floor((x - g.min_x) / g.cell_x), 0.0, last));
  };
  const auto row = [&](double y) {
    return static_cast<std::size_t>(std::clamp(std::floor((y - g.min_y) / g.cell_y), 0.0, last));
  };
  // Calls fn(cell) for every cell that the padded triangle may reach: row by
  // row, the x range of the triangle cut to the row's padded band.
  const auto for_each_cell = [&](const std::array<core::Point2, 3>& c, auto&& fn) {
    const double y_lo = std::min({c[0].y, c[1].y, c[2].y}) - pad;
    const double y_hi = std::max({c[0].y, c[1].y, c[2].y}) + pad;
    for (std::size_t iy = row(y_lo), iy_end = row(y_hi); iy <= iy_end; ++iy) {
      // The band is widened by the pad on both sides, so a triangle ending on a row border is
      // listed in both rows.
      const double band_lo = std::max(y_lo, g.min_y + static_cast<double>(iy) * g.cell_y - pad);
      const double band_hi =
          std::min(y_hi, g.min_y + static_cast<double>(iy + 1) * g.cell_y + pad);
      double x_lo = std::numeric_limits<double>::infinity();
      double x_hi = -std::numeric_limits<double>::infinity();
      for (std::size_t i = 0; i < 3; ++i) {
        const core::Point2& p = c[i];
        const core::Point2& q = c[(i + 1) % 3];
        // A level edge has no slope to divide by; it counts whole or not at all.
        if (p.y == q.y) {
          if (p.y >= band_lo && p.y <= band_hi) {
            x_lo = std::min({x_lo, p.x, q.x});
            x_hi = std::max({x_hi, p.x, q.x});
          }
          continue;
        }
        // The stretch of the edge inside the band, as fractions of its length. An edge from (0, 0)
        // to (5, 10) in the band 2 to 4 gives 0.2 and 0.4, so x runs from 1 to 2. A falling edge
        // gives them in reverse, hence the swap.
        double t0 = (band_lo - p.y) / (q.y - p.y), t1 = (band_hi - p.y) / (q.y - p.y);
        if (t0 > t1) std::swap(t0, t1);
        t0 = std::max(t0, 0.0);
        t1 = std::min(t1, 1.0);
        if (t0 > t1) continue;
        for (double t : {t0, t1}) {
          const double x = p.x + t * (q.x - p.x);
          x_lo = std::min(x_lo, x);
          x_hi = std::max(x_hi, x);
        }
      }
      if (!(x_lo <= x_hi)) {  // a band the rounding left empty: take the whole box
        x_lo = std::min({c[0].x, c[1].x, c[2].x});
        x_hi = std::max({c[0].x, c[1].x, c[2].x});
      }
      for (std::size_t ix = column(x_lo - pad), ix_end = column(x_hi + pad); ix <= ix_end; ++ix)
        fn(iy * side + ix);
    }
  };

  std::vector<bool> binned(soup_.size(), true);
  for (std::uint32_t k : g.always) binned[k] = false;
  // Counts go one place past their cell, so the running sum below turns them into start offsets:
  // counts 2, 0, 3 become 0, 2, 2, 5.
  g.starts.assign(side * side + 1, 0);
  // Soups whose projections pile up (many large triangles over one another)
  // would need far more entries than triangles: they keep the full test.
  const std::size_t budget = std::max<std::size_t>(64 * soup_.size(), std::size_t{1} << 20);
  std::size_t total = 0;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    if (!binned[k]) continue;
    for_each_cell(corners[k], [&](std::size_t cell) {
      ++g.starts[cell + 1];
      ++total;
    });
    // Checked after each triangle, so the count passes the budget by one triangle's cells at most.
    // The lists can go because crossings() scans the whole soup once gridded is false.
    if (total > budget) {
      g.starts.clear();
      g.always.clear();
      g.gridded = false;
      return g;
    }
  }
  for (std::size_t c = 1; c < g.starts.size(); ++c) g.starts[c] += g.starts[c - 1];
  g.entries.resize(g.starts.back());
  // Write positions are a copy, since starts must keep the offsets for queries. This pass must
  // visit exactly the cells counted above, or one list would run into the next.
  std::vector<std::uint32_t> fill(g.starts.begin(), g.starts.end() - 1);
  for (std::size_t k = 0; k < corners.size(); ++k)
    if (binned[k])
      for_each_cell(corners[k], [&](std::size_t cell) {
        g.entries[fill[cell]++] = static_cast<std::uint32_t>(k);
      });
  return g;
}

std::size_t InsideIndex::crossings(const Grid& g, const Point3& p, const Vector3& d) const {
  const double x = projected(p, g.a), y = projected(p, g.b);
  std::size_t hits = 0;
  // Written as a negation so that a NaN coordinate also takes the full test.
  if (!g.gridded || !(std::abs(x) <= g.reach && std::abs(y) <= g.reach)) {
    for (const Triangle& t : soup_)
      if (ray_hits(p, d, t)) ++hits;
    return hits;
  }
  for (std::uint32_t k : g.always)
    if (ray_hits(p, d, soup_[k])) ++hits;
  const double fx = std::floor((x - g.min_x) / g.cell_x), fy = std::floor((y - g.min_y) / g.cell_y);
  // Clamping only adds triangles to test: the crossing test decides.
  const auto clamped = [](double f, std::size_t n) {
    return static_cast<std::size_t>(std::clamp(f, 0.0, static_cast<double>(n - 1)));
  };
  const std::size_t cell = clamped(fy, g.ny) * g.nx + clamped(fx, g.nx);
  // A triangle stands at most once in a cell and never also in always; a double count would flip
  // the parity.
  for (std::uint32_t i = g.starts[cell]; i < g.starts[cell + 1]; ++i)
    if (ray_hits(p, d, soup_[g.entries[i]])) ++hits;
  return hits;
}

bool InsideIndex::inside(const Point3& point, std::size_t rays) const {
  if (soup_.empty()) return false;
  const std::size_t used = std::min(rays, kInsideRayCount);
  std::size_t votes = 0;
  for (std::size_t r = 0; r < used; ++r)
    if (crossings(grids_[r], point, kInsideRays[r]) % 2 == 1) ++votes;
  // A strict majority: 7 rays need 4 odd counts, a tie means outside, and so do zero rays.
  return 2 * votes > used;
}

}  // namespace vantorel::kernel::adapter
