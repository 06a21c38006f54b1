#include "kernel/meshing/face_triangulation_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

namespace vantorel::kernel::meshing {
namespace {

// Whether the piece a → b (merged onto the box's sides) runs along `side`
// in the counter-clockwise direction, strictly, so that no point of a side
// repeats.
bool runs_along(int side, const Box& box, PlanePoint a, PlanePoint b) {
  switch (side) {
    case kBottom: return a.y == box.v_lo && b.y == box.v_lo && b.x > a.x;
    case kRight: return a.x == box.u_hi && b.x == box.u_hi && b.y > a.y;
    case kTop: return a.y == box.v_hi && b.y == box.v_hi && b.x < a.x;
    case kLeft: return a.x == box.u_lo && b.x == box.u_lo && b.y < a.y;
    default: return false;
  }
}

// The corner where `side` ends.
bool is_side_end(int side, const Box& box, PlanePoint p) {
  switch (side) {
    case kBottom: return p.x == box.u_hi && p.y == box.v_lo;
    case kRight: return p.x == box.u_hi && p.y == box.v_hi;
    case kTop: return p.x == box.u_lo && p.y == box.v_hi;
    case kLeft: return p.x == box.u_lo && p.y == box.v_lo;
    default: return false;
  }
}

// How near a side (in u and in v) a loop point is merged onto it.
std::pair<double, double> side_margins(const Box& box) {
  return {kSideMergeFraction * std::fmax(box.u_hi - box.u_lo, 1.0),
          kSideMergeFraction * std::fmax(box.v_hi - box.v_lo, 1.0)};
}

// A loop point moved onto the box sides it lies within `eu`, `ev` of.
PlanePoint merged(const Box& box, double eu, double ev, double u, double v) {
  if (std::abs(u - box.u_lo) <= eu) u = box.u_lo;
  else if (std::abs(u - box.u_hi) <= eu) u = box.u_hi;
  if (std::abs(v - box.v_lo) <= ev) v = box.v_lo;
  else if (std::abs(v - box.v_hi) <= ev) v = box.v_hi;
  return {u, v};
}


bool strictly_inside(std::span<const double> values, double lo, double hi) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!(values[k] > lo && values[k] < hi)) return false;
    if (k > 0 && !(values[k] > values[k - 1])) return false;
  }
  return true;
}

}  // namespace

std::optional<RectangleSides> rectangle_sides(const mesh::PolyBoundary& loops) {
  if (loops.loops().size() != 1) return std::nullopt;
  const mesh::BoundaryLoop& loop = loops.loops().front();
  // Distinct points: a point equal to its predecessor (the closing point
  // among them) is the same vertex, as in the Delaunay path.
  RectangleSides sides;
  std::vector<std::uint32_t>& points = sides.points;
  points.reserve(loop.size());
  const auto same = [&](std::size_t a, std::size_t b) {
    return loop[a].u == loop[b].u && loop[a].v == loop[b].v;
  };
  for (std::size_t k = 0; k < loop.size(); ++k)
    if (points.empty() || !same(points.back(), k)) points.push_back(static_cast<std::uint32_t>(k));
  while (points.size() > 1 && same(points.back(), points.front())) points.pop_back();
  // A run of points at one place in space (a side collapsed into a pole)
  // keeps its two ends: the points between carry no surface, and their
  // parameters along the pole are arbitrary (they may run past its corner).
  const auto same_place = [&](std::uint32_t a, std::uint32_t b) {
    return loop[a].x == loop[b].x && loop[a].y == loop[b].y && loop[a].z == loop[b].z;
  };
  if (points.size() >= 3) {
    const std::size_t m = points.size();
    std::vector<std::uint8_t> inner(m, 0);
    for (std::size_t k = 0; k < m; ++k)
      inner[k] = same_place(points[(k + m - 1) % m], points[k]) &&
                 same_place(points[k], points[(k + 1) % m]);
    std::vector<std::uint32_t> kept;
    kept.reserve(m);
    for (std::size_t k = 0; k < m; ++k)
      if (!inner[k]) kept.push_back(points[k]);
    points = std::move(kept);
  }
  const std::size_t n = points.size();
  if (n < 4 || n >= std::size_t{1} << 31) return std::nullopt;
  Box& box = sides.box;
  box = {loop[points[0]].u, loop[points[0]].u, loop[points[0]].v, loop[points[0]].v};
  for (const std::uint32_t k : points) {
    box.u_lo = std::fmin(box.u_lo, loop[k].u);
    box.u_hi = std::fmax(box.u_hi, loop[k].u);
    box.v_lo = std::fmin(box.v_lo, loop[k].v);
    box.v_hi = std::fmax(box.v_hi, loop[k].v);
  }
  const auto [eu, ev] = side_margins(box);
  if (!std::isfinite(eu) || !std::isfinite(ev) || !(box.u_hi - box.u_lo > 4.0 * eu) ||
      !(box.v_hi - box.v_lo > 4.0 * ev))
    return std::nullopt;
  sides.uv.reserve(n);
  for (const std::uint32_t k : points) sides.uv.push_back(merged(box, eu, ev, loop[k].u, loop[k].v));
  std::size_t start = n;
  for (std::size_t k = 0; k < n; ++k)
    if (is_side_end(kLeft, box, sides.uv[k])) {
      start = k;
      break;
    }
  if (start == n) return std::nullopt;
  int side = kBottom;
  sides.side[kBottom].push_back(static_cast<std::uint32_t>(start));
  for (std::size_t k = 1; k <= n; ++k) {
    const std::size_t a = (start + k - 1) % n, b = (start + k) % n;
    // Two distinct points merged into one (both within the margin of a
    // corner) also end here: each vertex needs a place of its own.
    if (side > kLeft || !runs_along(side, box, sides.uv[a], sides.uv[b])) return std::nullopt;
    sides.side[side].push_back(static_cast<std::uint32_t>(b));
    if (is_side_end(side, box, sides.uv[b])) {
      ++side;
      if (side <= kLeft) sides.side[side].push_back(static_cast<std::uint32_t>(b));
    }
  }
  // Back at the first corner after all four sides: once around.
  if (side != kLeft + 1) return std::nullopt;
  return sides;
}

std::pair<std::size_t, std::size_t> spanned_grid_lines(const RectangleSides& sides, int side,
                                                       std::size_t piece, std::span<const double> u,
                                                       std::span<const double> v) {
  const std::vector<std::uint32_t>& points = sides.side[side];
  if (side < kBottom || side > kLeft || piece + 1 >= points.size()) return {0, 0};
  const PlanePoint a = sides.uv[points[piece]], b = sides.uv[points[piece + 1]];
  const bool along_u = side == kBottom || side == kTop;
  const std::span<const double> values = along_u ? u : v;
  const double lo = along_u ? std::fmin(a.x, b.x) : std::fmin(a.y, b.y);
  const double hi = along_u ? std::fmax(a.x, b.x) : std::fmax(a.y, b.y);
  const std::size_t first =
      static_cast<std::size_t>(std::upper_bound(values.begin(), values.end(), lo) - values.begin());
  const std::size_t last =
      static_cast<std::size_t>(std::lower_bound(values.begin(), values.end(), hi) - values.begin());
  return {first, std::max(first, last)};
}

namespace {

// std::upper_bound(values, x) and std::lower_bound(values, x) on ascending
// values, walked from the index k of a neighbouring bound: the predicate
// (x < value, value < x) changes once along the list, so the walk stops
// where the bisection does.
std::size_t first_above(std::span<const double> values, double x, std::size_t k) {
  while (k > 0 && x < values[k - 1]) --k;
  while (k < values.size() && !(x < values[k])) ++k;
  return k;
}
std::size_t first_not_below(std::span<const double> values, double x, std::size_t k) {
  while (k > 0 && !(values[k - 1] < x)) --k;
  while (k < values.size() && values[k] < x) ++k;
  return k;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> side_spanned_grid_lines(
    const RectangleSides& sides, int side, std::span<const double> u, std::span<const double> v) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  if (side < kBottom || side > kLeft || sides.side[side].size() < 2) return spans;
  const std::vector<std::uint32_t>& points = sides.side[side];
  const bool along_u = side == kBottom || side == kTop;
  const std::span<const double> values = along_u ? u : v;
  spans.reserve(points.size() - 1);
  // Each walk starts from the first line found for the two points before;
  // a side running back along its values (top, left) walks down.
  std::size_t near = side == kBottom || side == kRight ? 0 : values.size();
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const PlanePoint a = sides.uv[points[k]], b = sides.uv[points[k + 1]];
    const double lo = along_u ? std::fmin(a.x, b.x) : std::fmin(a.y, b.y);
    const double hi = along_u ? std::fmax(a.x, b.x) : std::fmax(a.y, b.y);
    const std::size_t first = first_above(values, lo, near);
    const std::size_t last = first_not_below(values, hi, first);
    spans.emplace_back(first, std::max(first, last));
    near = first;
  }
  return spans;
}

namespace {

// The point of `side` at grid line g, as the side points and grid nodes
// are placed.
PlanePoint side_point_at(int side, const Box& box, std::span<const double> u,
                         std::span<const double> v, std::size_t g) {
  switch (side) {
    case kBottom: return snap_tiny_coordinates({u[g], box.v_lo});
    case kRight: return snap_tiny_coordinates({box.u_hi, v[g]});
    case kTop: return snap_tiny_coordinates({u[g], box.v_hi});
    default: return snap_tiny_coordinates({box.u_lo, v[g]});
  }
}

// The ring between the sides' chains and the inner rectangle, zipped
// trapezoid by trapezoid (see the header).
void zip_ring(DirectTriangulation& grid, const std::array<std::vector<std::uint32_t>, 4>& outer,
              std::size_t nc, std::size_t nr, std::size_t first_node) {
  const auto node = [&](std::size_t i, std::size_t j) {
    return static_cast<std::uint32_t>(first_node + i * nr + j);
  };
  std::vector<std::uint32_t> inner;
  for (int side = kBottom; side <= kLeft; ++side) {
    inner.clear();
    if (side == kBottom)
      for (std::size_t i = 0; i < nc; ++i) inner.push_back(node(i, 0));
    if (side == kRight)
      for (std::size_t j = 0; j < nr; ++j) inner.push_back(node(nc - 1, j));
    if (side == kTop)
      for (std::size_t i = nc; i-- > 0;) inner.push_back(node(i, nr - 1));
    if (side == kLeft)
      for (std::size_t j = nr; j-- > 0;) inner.push_back(node(0, j));
    const std::vector<std::uint32_t>& chain = outer[side];
    const auto key = [&](std::uint32_t vertex) { return along(side, grid.uv[vertex]); };
    std::size_t a = 0, b = 0;
    const std::size_t p = chain.size() - 1, q = inner.size() - 1;
    while (a < p || b < q) {
      const bool outer_step = b == q || (a < p && key(chain[a]) + key(chain[a + 1]) <=
                                                      key(inner[b]) + key(inner[b + 1]));
      if (outer_step) {
        grid.triangles.push_back({chain[a], chain[a + 1], inner[b]});
        ++a;
      } else {
        grid.triangles.push_back({chain[a], inner[b + 1], inner[b]});
        ++b;
      }
    }
  }
}

// Every cell of the grid the box's sides and the inner lines make, each a
// fan about its centre: the inner cells of four nodes, the cells along a
// side of the chain's points between two grid lines (corner cells of the
// chains of two sides) and the inner line's nodes. Each chain has a point
// on every grid line it crosses. Centres are the vertices from
// `first_centre` on, cell (I, J) of the (nc + 1) × (nr + 1) cells in the
// order I·(nr + 1) + J. False when a chain misses a grid line.
bool fan_cells(DirectTriangulation& grid, const std::array<std::vector<std::uint32_t>, 4>& outer,
               const Box& box, std::span<const double> u, std::span<const double> v,
               std::size_t first_node, std::size_t first_centre) {
  const std::size_t nc = u.size(), nr = v.size();
  // Per side, the chain index of its point on each grid line, lines in the
  // side's order.
  std::array<std::vector<std::size_t>, 4> on_line;
  for (int side = kBottom; side <= kLeft; ++side) {
    const std::size_t lines = side == kBottom || side == kTop ? nc : nr;
    const bool ascending = side == kBottom || side == kRight;
    const std::vector<std::uint32_t>& chain = outer[side];
    std::size_t c = 0;
    for (std::size_t n = 0; n < lines; ++n) {
      const double key = along(side, side_point_at(side, box, u, v, ascending ? n : lines - 1 - n));
      while (c < chain.size() && along(side, grid.uv[chain[c]]) < key) ++c;
      if (c == chain.size() || along(side, grid.uv[chain[c]]) != key) return false;
      on_line[side].push_back(c);
    }
  }
  const auto node = [&](std::size_t i, std::size_t j) {
    return static_cast<std::uint32_t>(first_node + i * nr + j);
  };
  const auto centre = [&](std::size_t ci, std::size_t cj) {
    return static_cast<std::uint32_t>(first_centre + ci * (nr + 1) + cj);
  };
  std::vector<std::uint32_t> polygon;
  const auto fan = [&](std::uint32_t middle) {
    for (std::size_t k = 0; k < polygon.size(); ++k)
      grid.triangles.push_back({polygon[k], polygon[(k + 1) % polygon.size()], middle});
    polygon.clear();
  };
  // Chain points of `side` from index a to index b, both included.
  const auto run = [&](int side, std::size_t a, std::size_t b) {
    for (std::size_t k = a; k <= b; ++k) polygon.push_back(outer[side][k]);
  };
  // Cells along a side take its chain between the points on their two
  // grid lines; on_line runs in the side's order (u falling on the top,
  // v falling on the left).
  const std::size_t last_u = nc - 1, last_v = nr - 1;
  for (std::size_t ci = 0; ci <= nc; ++ci)
    for (std::size_t cj = 0; cj <= nr; ++cj) {
      const bool left = ci == 0, right = ci == nc, bottom = cj == 0, top = cj == nr;
      if (!left && !right && !bottom && !top) {
        polygon = {node(ci - 1, cj - 1), node(ci, cj - 1), node(ci, cj), node(ci - 1, cj)};
      } else if (bottom && left) {
        run(kLeft, on_line[kLeft][last_v], outer[kLeft].size() - 1);
        run(kBottom, 1, on_line[kBottom][0]);
        polygon.push_back(node(0, 0));
      } else if (bottom && right) {
        run(kBottom, on_line[kBottom][last_u], outer[kBottom].size() - 1);
        run(kRight, 1, on_line[kRight][0]);
        polygon.push_back(node(last_u, 0));
      } else if (top && right) {
        run(kRight, on_line[kRight][last_v], outer[kRight].size() - 1);
        run(kTop, 1, on_line[kTop][0]);
        polygon.push_back(node(last_u, last_v));
      } else if (top && left) {
        run(kTop, on_line[kTop][last_u], outer[kTop].size() - 1);
        run(kLeft, 1, on_line[kLeft][0]);
        polygon.push_back(node(0, last_v));
      } else if (bottom) {
        run(kBottom, on_line[kBottom][ci - 1], on_line[kBottom][ci]);
        polygon.push_back(node(ci, 0));
        polygon.push_back(node(ci - 1, 0));
      } else if (right) {
        run(kRight, on_line[kRight][cj - 1], on_line[kRight][cj]);
        polygon.push_back(node(last_u, cj));
        polygon.push_back(node(last_u, cj - 1));
      } else if (top) {
        run(kTop, on_line[kTop][nc - 1 - ci], on_line[kTop][nc - ci]);
        polygon.push_back(node(ci - 1, last_v));
        polygon.push_back(node(ci, last_v));
      } else {
        run(kLeft, on_line[kLeft][nr - 1 - cj], on_line[kLeft][nr - cj]);
        polygon.push_back(node(0, cj - 1));
        polygon.push_back(node(0, cj));
      }
      fan(centre(ci, cj));
    }
  return true;
}

}  // namespace

std::optional<DirectTriangulation> rectangle_grid(const RectangleSides& sides,
                                                  std::span<const double> u,
                                                  std::span<const double> v,
                                                  const SideSplits* splits, bool centred) {
  const std::size_t nc = u.size(), nr = v.size();
  if (nc == 0 || nr == 0 || sides.uv.size() != sides.points.size()) return std::nullopt;
  const Box& box = sides.box;
  const auto [eu, ev] = side_margins(box);
  // Grid lines within the merging margin of a side would meet points
  // merged onto it.
  if (!strictly_inside(u, box.u_lo + eu, box.u_hi - eu) ||
      !strictly_inside(v, box.v_lo + ev, box.v_hi - ev))
    return std::nullopt;

  DirectTriangulation grid;
  grid.boundary = sides.points;
  grid.uv = sides.uv;
  // Each side's chain of vertices, its marked pieces (every piece when
  // centred) cut at the grid lines they span, in the side's direction.
  std::array<std::vector<std::uint32_t>, 4> outer;
  for (int side = kBottom; side <= kLeft; ++side) {
    const std::vector<std::uint32_t>& points = sides.side[side];
    const std::vector<std::uint8_t>* marks =
        splits && (*splits)[side].size() + 1 == points.size() ? &(*splits)[side] : nullptr;
    outer[side].reserve(points.size());
    outer[side].push_back(points.front());
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
      if (centred || (marks && (*marks)[k] != 0)) {
        const auto [first, last] = spanned_grid_lines(sides, side, k, u, v);
        const bool ascending = side == kBottom || side == kRight;
        for (std::size_t n = 0; n < last - first; ++n) {
          outer[side].push_back(static_cast<std::uint32_t>(grid.uv.size()));
          grid.uv.push_back(side_point_at(side, box, u, v, ascending ? first + n : last - 1 - n));
          grid.side_points.push_back({points[k], points[k + 1]});
        }
      }
      outer[side].push_back(points[k + 1]);
    }
  }
  const std::size_t first_node = grid.uv.size();
  const std::size_t centres = centred ? (nc + 1) * (nr + 1) : 0;
  if (first_node >= std::size_t{1} << 31 || nc * nr > (std::size_t{1} << 31) - first_node ||
      centres > (std::size_t{1} << 31) - first_node - nc * nr)
    return std::nullopt;
  grid.uv.reserve(first_node + nc * nr + centres);
  for (std::size_t i = 0; i < nc; ++i)
    for (std::size_t j = 0; j < nr; ++j) grid.uv.push_back(snap_tiny_coordinates({u[i], v[j]}));

  if (centred) {
    // The cells' lines: the box's sides and the grid lines between.
    std::vector<double> lines_u{box.u_lo}, lines_v{box.v_lo};
    lines_u.insert(lines_u.end(), u.begin(), u.end());
    lines_u.push_back(box.u_hi);
    lines_v.insert(lines_v.end(), v.begin(), v.end());
    lines_v.push_back(box.v_hi);
    const std::size_t first_centre = grid.uv.size();
    for (std::size_t ci = 0; ci <= nc; ++ci)
      for (std::size_t cj = 0; cj <= nr; ++cj)
        grid.uv.push_back(snap_tiny_coordinates(
            {(lines_u[ci] + lines_u[ci + 1]) * 0.5, (lines_v[cj] + lines_v[cj + 1]) * 0.5}));
    grid.triangles.reserve(4 * centres + 2 * first_node);
    if (!fan_cells(grid, outer, box, u, v, first_node, first_centre)) return std::nullopt;
    grid.cell_centres = centres;
    return grid;
  }

  const auto node = [&](std::size_t i, std::size_t j) {
    return static_cast<std::uint32_t>(first_node + i * nr + j);
  };
  grid.triangles.reserve(2 * (nc + 1) * (nr + 1) + 2 * first_node);
  for (std::size_t i = 0; i + 1 < nc; ++i)
    for (std::size_t j = 0; j + 1 < nr; ++j) {
      grid.triangles.push_back({node(i, j), node(i + 1, j), node(i + 1, j + 1)});
      grid.triangles.push_back({node(i, j), node(i + 1, j + 1), node(i, j + 1)});
    }
  zip_ring(grid, outer, nc, nr, first_node);
  return grid;
}

std::optional<DirectTriangulation> convex_loop_strip(const mesh::PolyBoundary& loops) {
  if (loops.loops().size() != 1) return std::nullopt;
  const mesh::BoundaryLoop& loop = loops.loops().front();
  DirectTriangulation strip;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const PlanePoint p = snap_tiny_coordinates({loop[k].u, loop[k].v});
    if (!is_supported_coordinate(p.x) || !is_supported_coordinate(p.y)) return std::nullopt;
    if (!strip.uv.empty() && strip.uv.back().x == p.x && strip.uv.back().y == p.y) continue;
    strip.uv.push_back(p);
    strip.boundary.push_back(static_cast<std::uint32_t>(k));
  }
  while (strip.uv.size() > 1 && strip.uv.back().x == strip.uv.front().x &&
         strip.uv.back().y == strip.uv.front().y) {
    strip.uv.pop_back();
    strip.boundary.pop_back();
  }
  const std::size_t n = strip.uv.size();
  if (n < 3 || n >= std::size_t{1} << 31) return std::nullopt;
  double turned = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const PlanePoint a = strip.uv[(k + n - 1) % n], b = strip.uv[k], c = strip.uv[(k + 1) % n];
    if (orient2d(a, b, c) <= 0) return std::nullopt;
    const double ex = b.x - a.x, ey = b.y - a.y, fx = c.x - b.x, fy = c.y - b.y;
    turned += std::atan2(ex * fy - ey * fx, ex * fx + ey * fy);
  }
  // Left turns all along wind once (2π) or more (4π, …).
  if (!(turned < 3.0 * std::numbers::pi)) return std::nullopt;
  strip.triangles.reserve(n - 2);
  std::size_t l = 0, r = n - 1;
  for (bool from_left = true; r - l >= 2; from_left = !from_left) {
    const auto L = static_cast<std::uint32_t>(l), R = static_cast<std::uint32_t>(r);
    if (from_left) {
      strip.triangles.push_back({L, L + 1, R});
      ++l;
    } else {
      strip.triangles.push_back({L, R - 1, R});
      --r;
    }
  }
  return strip;
}

// ---- direct cells

namespace {

// The cells [values[k], values[k+1]] that meet [lo, hi] (closed), as a
// first and one-past-last index.
std::pair<std::size_t, std::size_t> cells_meeting(std::span<const double> values, double lo, double hi) {
  const std::size_t n = values.size();
  if (n < 2 || !(lo <= hi)) return {0, 0};
  const auto first = static_cast<std::size_t>(std::lower_bound(values.begin(), values.end(), lo) - values.begin());
  const auto past = static_cast<std::size_t>(std::upper_bound(values.begin(), values.end(), hi) - values.begin());
  const std::size_t i0 = first == 0 ? 0 : first - 1;
  const std::size_t i1 = std::min(past, n - 1);  // one past the last cell
  return i0 < i1 ? std::pair{i0, i1} : std::pair<std::size_t, std::size_t>{0, 0};
}

// cells_meeting(values, x, x) with one binary search: the values equal to
// x lie just before the first one above it.
std::pair<std::size_t, std::size_t> cells_at(std::span<const double> values, double x) {
  const std::size_t n = values.size();
  if (n < 2 || !(x <= x)) return {0, 0};
  const auto past = static_cast<std::size_t>(std::upper_bound(values.begin(), values.end(), x) - values.begin());
  std::size_t first = past;
  while (first > 0 && values[first - 1] == x) --first;
  const std::size_t i0 = first == 0 ? 0 : first - 1;
  const std::size_t i1 = std::min(past, n - 1);
  return i0 < i1 ? std::pair{i0, i1} : std::pair<std::size_t, std::size_t>{0, 0};
}

// The index of a value equal to x bit for bit; none otherwise.
std::optional<std::size_t> exact_index(std::span<const double> values, double x) {
  const auto it = std::lower_bound(values.begin(), values.end(), x);
  if (it == values.end() || !(*it == x)) return std::nullopt;
  return static_cast<std::size_t>(it - values.begin());
}

}  // namespace

bool DirectCells::on_ring(std::size_t i, std::size_t j) const {
  for (std::size_t a = i == 0 ? 0 : i - 1; a <= i; ++a)
    for (std::size_t b = j == 0 ? 0 : j - 1; b <= j; ++b)
      if (!is_direct(a, b)) return true;
  return i == 0 || j == 0;
}

std::vector<std::uint8_t> DirectCells::ring_nodes() const {
  const std::size_t nu = u.size(), nv = v.size();
  std::vector<std::uint8_t> ring(nu * nv, 1);
  // The outer lines meet cells beyond the grid, so they are on the ring; an
  // inner node is off it exactly when the four cells around it are direct.
  // Row by row, from the cells below and above the row, in one pass of
  // plain byte operations.
  if (nu < 3 || nv < 3) return ring;
  const std::size_t cells_per_row = nv - 1;
  for (std::size_t i = 1; i + 1 < nu; ++i) {
    std::uint8_t* row = ring.data() + i * nv;
    const std::uint8_t* below = direct.data() + (i - 1) * cells_per_row;  // cells (i − 1, ·)
    const std::uint8_t* above = below + cells_per_row;                    // cells (i, ·)
    for (std::size_t j = 1; j + 1 < nv; ++j)
      row[j] = static_cast<std::uint8_t>(
          ((below[j - 1] != 0) & (below[j] != 0) & (above[j - 1] != 0) & (above[j] != 0)) ^ 1);
  }
  return ring;
}

bool DirectCells::covers(PlanePoint p) const {
  if (count == 0) return false;
  const auto [i0, i1] = cells_at(u, p.x);
  const auto [j0, j1] = cells_at(v, p.y);
  for (std::size_t i = i0; i < i1; ++i)
    for (std::size_t j = j0; j < j1; ++j)
      if (is_direct(i, j)) return true;
  return false;
}

bool DirectCells::borders(PlanePoint a, PlanePoint b) const {
  if (count == 0) return false;
  const auto beside = [&](std::span<const double> across, std::span<const double> along, double at,
                          double from, double to, bool u_line) {
    const std::optional<std::size_t> k = exact_index(across, at);
    const std::optional<std::size_t> m = exact_index(along, std::min(from, to));
    if (!k || !m || *m + 1 >= along.size() || !(along[*m + 1] == std::max(from, to))) return false;
    for (std::size_t c = *k == 0 ? 0 : *k - 1; c <= *k; ++c)
      if (u_line ? is_direct(c, *m) : is_direct(*m, c)) return true;
    return false;
  };
  if (a.x == b.x && !(a.y == b.y)) return beside(u, v, a.x, a.y, b.y, true);
  if (a.y == b.y && !(a.x == b.x)) return beside(v, u, a.y, a.x, b.x, false);
  return false;
}

DirectCells direct_cells(const mesh::PolyBoundary& loops, std::span<const double> u,
                         std::span<const double> v, std::span<const std::uint8_t> inside) {
  DirectCells cells;
  const std::size_t nu = u.size(), nv = v.size();
  if (nu < 2 || nv < 2 || inside.size() != nu * nv) return cells;
  const core::Point2 lo = loops.uv_min(), hi = loops.uv_max();
  const double eu = kLoopCellMargin * std::fmax(hi.x - lo.x, 1.0);
  const double ev = kLoopCellMargin * std::fmax(hi.y - lo.y, 1.0);
  if (!std::isfinite(eu) || !std::isfinite(ev)) return cells;
  std::vector<std::uint8_t> touched((nu - 1) * (nv - 1), 0);
  for (const mesh::BoundaryLoop& loop : loops.loops())
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const mesh::BoundaryPoint& a = loop[k];
      const mesh::BoundaryPoint& b = loop[(k + 1) % loop.size()];
      // A point off the plane could be anywhere: no cell is direct.
      if (!std::isfinite(a.u) || !std::isfinite(a.v)) return cells;
      const auto [i0, i1] = cells_meeting(u, std::fmin(a.u, b.u) - eu, std::fmax(a.u, b.u) + eu);
      const auto [j0, j1] = cells_meeting(v, std::fmin(a.v, b.v) - ev, std::fmax(a.v, b.v) + ev);
      for (std::size_t i = i0; i < i1; ++i)
        std::fill(touched.begin() + static_cast<std::ptrdiff_t>(i * (nv - 1) + j0),
                  touched.begin() + static_cast<std::ptrdiff_t>(i * (nv - 1) + j1), 1);
    }
  cells.direct.assign(touched.size(), 0);
  for (std::size_t i = 0; i + 1 < nu; ++i)
    for (std::size_t j = 0; j + 1 < nv; ++j) {
      const bool corners = inside[i * nv + j] && inside[i * nv + j + 1] && inside[(i + 1) * nv + j] &&
                           inside[(i + 1) * nv + j + 1];
      if (corners && !touched[i * (nv - 1) + j]) {
        cells.direct[i * (nv - 1) + j] = 1;
        ++cells.count;
      }
    }
  cells.u.assign(u.begin(), u.end());
  cells.v.assign(v.begin(), v.end());
  return cells;
}

}  // namespace vantorel::kernel::meshing
