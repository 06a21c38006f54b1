/*
 * Looks for a place where the sampled side walls of a loft pass through one of the given caps or
 * through each other. append_side_columns samples faces into the columns of a sheet, and
 * find_side_crossing joins the sheets into one triangle mesh, tests the caps first and then pairs
 * of triangles. Both must be given the same run, because the number of rows follows from it. A
 * crossing counts only when an edge reaches beyond the tolerance on both sides of a plane, so mere
 * contact is not reported, and the answer is the first crossing found, not the deepest.
 */
#include "kernel/adapter/modeling/side_crossings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/checked.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"

namespace vantorel::kernel::adapter::loft {

using core::Point3;
using core::Vector3;

namespace {

using TriangleIndices = std::array<std::uint32_t, 3>;

// All sheets as one indexed mesh: point k of sheet s sits at
// offset(s) + column · rows + row.
struct SideMesh {
  // Points and parameters run in parallel: the same index describes the same sample.
  std::vector<Point3> points;
  std::vector<double> parameters;  // the run parameter of each point's row
  std::vector<TriangleIndices> triangles;
};

// Each span gives its start and the steps inside it but not its end, which the next span supplies;
// the last value is added exactly. With four rows per span, {0, 0.5, 1} gives 0, 0.125, 0.25 and
// so on up to 1, nine rows. An empty run gives no rows.
std::vector<double> row_parameters(std::span<const double> run) {
  std::vector<double> rows;
  for (std::size_t t = 0; t + 1 < run.size(); ++t)
    for (std::size_t k = 0; k < kSideRowsPerSpan; ++k)
      rows.push_back(run[t] + (run[t + 1] - run[t]) * static_cast<double>(k) / kSideRowsPerSpan);
  if (!run.empty()) rows.push_back(run.back());
  return rows;
}

bool finite(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

SideMesh side_mesh(std::span<const SideSheet> sheets, const std::vector<double>& rows) {
  SideMesh mesh;
  const std::size_t r_count = rows.size();
  for (const SideSheet& sheet : sheets) {
    // Indices are 32 bits wide, so the points of all sheets together must stay within that range.
    const auto offset = static_cast<std::uint32_t>(mesh.points.size());
    const std::size_t c_count = sheet.columns.size();
    for (const std::vector<Point3>& column : sheet.columns) {
      for (std::size_t r = 0; r < r_count; ++r) {
        mesh.points.push_back(base::checked_at(column, r));
        mesh.parameters.push_back(rows[r]);
      }
    }
    const auto at = [&](std::size_t c, std::size_t r) {
      // The modulo closes the sheet: the column after the last is the first again, by index and
      // not by a repeated point. The neighbours test relies on such shared indices across the
      // seam.
      return offset + static_cast<std::uint32_t>((c % c_count) * r_count + r);
    };
    // Fewer than three columns enclose nothing; with two, the wrap would lay a second layer of
    // triangles over the first. The check also keeps the modulo from being reached with zero
    // columns.
    for (std::size_t c = 0; c < c_count && c_count > 2; ++c)
      for (std::size_t r = 0; r + 1 < r_count; ++r) {
        // Both triangles share the diagonal of their cell. With offset 0 and three rows, the first
        // cell gives (0, 3, 4) and (0, 4, 1). A triangle with a corner that is not finite is left
        // out, so the later tests see only usable ones.
        const TriangleIndices lower{at(c, r), at(c + 1, r), at(c + 1, r + 1)};
        const TriangleIndices upper{at(c, r), at(c + 1, r + 1), at(c, r + 1)};
        for (const TriangleIndices& t : {lower, upper})
          if (finite(mesh.points[t[0]]) && finite(mesh.points[t[1]]) && finite(mesh.points[t[2]]))
            mesh.triangles.push_back(t);
      }
  }
  return mesh;
}

// The cap as polygons in its plane's own coordinates.
struct CapRegion {
  Point3 origin;
  Vector3 normal, e1, e2;
  // One loop per sheet, closed implicitly from its last point to its first.
  std::vector<std::vector<std::array<double, 2>>> loops;
};

// The plane's normal must have unit length: e2 is not normalized, and heights along the normal are
// compared with the tolerance as distances.
CapRegion cap_region(std::span<const SideSheet> sheets, const SideCap& cap, std::size_t row) {
  CapRegion region{cap.plane.origin, cap.plane.normal, {}, {}, {}};
  const Vector3 n = cap.plane.normal;
  // The world axis most across the normal, so that the cross product is
  // never short.
  const double ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
  // For a unit normal the smallest component is at most 1/√3, so the cross product is at least
  // about 0.82 long. The normal (0, 0, 1) takes the x axis and gives e1 = (0, 1, 0) and e2 = (-1,
  // 0, 0).
  const Vector3 seed = ax <= ay && ax <= az ? Vector3(1, 0, 0)
                       : ay <= az           ? Vector3(0, 1, 0)
                                            : Vector3(0, 0, 1);
  region.e1 = core::normalize(core::cross(n, seed));
  region.e2 = core::cross(n, region.e1);
  for (const SideSheet& sheet : sheets) {
    auto& loop = region.loops.emplace_back();
    for (const std::vector<Point3>& column : sheet.columns) {
      const Vector3 d = base::checked_at(column, row) - region.origin;
      loop.push_back({core::dot(d, region.e1), core::dot(d, region.e2)});
    }
  }
  return region;
}

// Even-odd over all loops: inside the outer loop and outside its holes.
bool inside_cap(const CapRegion& region, const Point3& p) {
  const Vector3 d = p - region.origin;
  const double x = core::dot(d, region.e1), y = core::dot(d, region.e2);
  bool inside = false;
  for (const auto& loop : region.loops)
    for (std::size_t i = 0, k = loop.size(); i < k; ++i) {
      const auto& a = loop[i];
      const auto& b = loop[(i + 1) % k];
      // An end exactly at height y counts as below, so a corner on the test line is not counted
      // twice where the outline passes through it. Level edges are skipped as well, which keeps
      // the division below from dividing by zero.
      if ((a[1] > y) == (b[1] > y)) continue;
      const double cross_x = a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
      // Only crossings to the right of the point count. In the square from (0, 0) to (2, 2), the
      // point (1, 1) sees the edge at x = 2 and not the one at x = 0: one flip, inside. A hole
      // around the point adds a second flip.
      if (cross_x > x) inside = !inside;
    }
  return inside;
}

// Where the segment p → q runs from beyond `tolerance` on one side of the
// plane (o, n) to beyond it on the other; none otherwise.
std::optional<Point3> plane_piercing(const Point3& p, const Point3& q, const Point3& o,
                                     const Vector3& n, double tolerance) {
  const double dp = core::dot(p - o, n), dq = core::dot(q - o, n);
  // Written as a negated condition so that a NaN distance ends up as no piercing.
  if (!((dp < -tolerance && dq > tolerance) || (dp > tolerance && dq < -tolerance)))
    return std::nullopt;
  // The distances have opposite signs, so the divisor cannot be zero. With 3 and -1 the point lies
  // 3 / 4 of the way from p to q.
  return p + (q - p) * (dp / (dp - dq));
}

std::optional<SideCrossing> cap_crossing(const SideMesh& mesh, const CapRegion& region,
                                         std::size_t section, double tolerance) {
  // Heights are computed once per point, since neighbouring triangles share their corners.
  std::vector<double> height(mesh.points.size());
  for (std::size_t i = 0; i < mesh.points.size(); ++i)
    height[i] = core::dot(mesh.points[i] - region.origin, region.normal);
  for (const TriangleIndices& t : mesh.triangles)
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t a = t[k], b = t[(k + 1) % 3];
      const double ha = height[a], hb = height[b];
      // Samples of the cap's own row lie on its plane within the tolerance, so the edges that end
      // there do not count as piercing it.
      if (!((ha < -tolerance && hb > tolerance) || (ha > tolerance && hb < -tolerance))) continue;
      const Point3 x = mesh.points[a] + (mesh.points[b] - mesh.points[a]) * (ha / (ha - hb));
      // The reported run position is the middle of the edge's two rows, for example 0.375 between
      // 0.25 and 0.5, and not the exact place of the crossing.
      if (inside_cap(region, x))
        return SideCrossing{x, section, 0.5 * (mesh.parameters[a] + mesh.parameters[b])};
    }
  return std::nullopt;
}

struct Box {
  Point3 lo, hi;
};

// The padding gives flat triangles a box with some thickness, so rounding does not separate boxes
// that only just touch.
Box triangle_box(const SideMesh& mesh, const TriangleIndices& t, double pad) {
  Box box{mesh.points[t[0]], mesh.points[t[0]]};
  for (const std::uint32_t i : t)
    for (std::size_t k = 0; k < 3; ++k) {
      box.lo[k] = std::min(box.lo[k], mesh.points[i][k]);
      box.hi[k] = std::max(box.hi[k], mesh.points[i][k]);
    }
  for (std::size_t k = 0; k < 3; ++k) {
    box.lo[k] -= pad;
    box.hi[k] += pad;
  }
  return box;
}

bool boxes_meet(const Box& a, const Box& b) {
  for (std::size_t k = 0; k < 3; ++k)
    if (a.hi[k] < b.lo[k] || b.hi[k] < a.lo[k]) return false;
  return true;
}

// Triangles with a common corner meet there by construction and would be useless candidates. Only
// indices are compared, so points of different sheets at the same place do not make neighbours.
bool neighbours(const TriangleIndices& a, const TriangleIndices& b) {
  for (const std::uint32_t i : a)
    if (i == b[0] || i == b[1] || i == b[2]) return true;
  return false;
}

// The unit normal of a triangle, none when it is degenerate against the
// product of its edge lengths.
std::optional<Vector3> unit_normal(const Point3& a, const Point3& b, const Point3& c) {
  const Vector3 n = core::cross(b - a, c - a);
  const double length = core::magnitude(n);
  // The cross product's length is both edge lengths times the sine of their angle, so this tests
  // the sine alone, whatever the size of the triangle. An edge of length zero fails too, since 0 >
  // 0 is false.
  if (!(length > kFineRelative * core::magnitude(b - a) * core::magnitude(c - a)))
    return std::nullopt;
  return n / length;
}

// Expects x in the triangle's plane and n following the order of its corners; with the opposite
// normal, inside points would be rejected. A point on an edge counts as inside.
bool inside_triangle(const Point3& x, const std::array<Point3, 3>& t, const Vector3& n) {
  for (std::size_t k = 0; k < 3; ++k)
    if (core::dot(core::cross(t[(k + 1) % 3] - t[k], x - t[k]), n) < 0) return false;
  return true;
}

// An edge of `a` through the inside of `b`.
std::optional<Point3> edge_through(const std::array<Point3, 3>& a, const std::array<Point3, 3>& b,
                                   double tolerance) {
  const std::optional<Vector3> n = unit_normal(b[0], b[1], b[2]);
  if (!n) return std::nullopt;
  for (std::size_t k = 0; k < 3; ++k)
    if (const auto x = plane_piercing(a[k], a[(k + 1) % 3], b[0], *n, tolerance);
        x && inside_triangle(*x, b, *n))
      return x;
  return std::nullopt;
}

std::optional<Point3> triangles_cross(const SideMesh& mesh, const TriangleIndices& s,
                                      const TriangleIndices& t, double tolerance) {
  const std::array<Point3, 3> a{mesh.points[s[0]], mesh.points[s[1]], mesh.points[s[2]]};
  const std::array<Point3, 3> b{mesh.points[t[0]], mesh.points[t[1]], mesh.points[t[2]]};
  // Both directions are needed: a small triangle can pierce the middle of a large one whose own
  // edges all pass it by.
  if (auto x = edge_through(a, b, tolerance)) return x;
  return edge_through(b, a, tolerance);
}

// A uniform grid over the triangles' boxes: cells of about the mean box
// size (never fewer than an eighth of the largest box across), each pair of
// triangles tested once, in the cell that holds the low corner of their
// boxes' overlap.
class CellGrid {
 public:
  explicit CellGrid(const std::vector<Box>& boxes) {
    if (boxes.empty()) return;
    lo_ = boxes.front().lo;
    Point3 hi = boxes.front().hi;
    double sum = 0.0, largest = 0.0;
    for (const Box& b : boxes) {
      double extent = 0.0;
      for (std::size_t k = 0; k < 3; ++k) {
        lo_[k] = std::min(lo_[k], b.lo[k]);
        hi[k] = std::max(hi[k], b.hi[k]);
        extent = std::max(extent, b.hi[k] - b.lo[k]);
      }
      sum += extent;
      largest = std::max(largest, extent);
    }
    double across = 0.0;
    for (std::size_t k = 0; k < 3; ++k) across = std::max(across, hi[k] - lo_[k]);
    // The mean alone would let one huge box fill too many cells. With 99 boxes of extent 1 and one
    // of 80 the mean is about 1.8, but 80 / 8 = 10 wins and the large box spans about nine cells
    // per axis. The last term keeps cell numbers within the key's range.
    size_ = std::max({sum / static_cast<double>(boxes.size()), largest / kMostCellsAcrossABox,
                      across / kMaxCells});
    // Boxes that all shrink to one point would give size 0 and a division by zero in cell_of.
    if (!(size_ > 0)) size_ = 1.0;
  }

  std::array<std::uint64_t, 3> cell_of(const Point3& p) const {
    std::array<std::uint64_t, 3> c{};
    // Clamping comes before the conversion, because converting a negative or too large double to
    // an unsigned integer is undefined.
    for (std::size_t k = 0; k < 3; ++k)
      c[k] = static_cast<std::uint64_t>(
          std::clamp(std::floor((p[k] - lo_[k]) / size_), 0.0, kMaxCells));
    return c;
  }
  static std::uint64_t key(const std::array<std::uint64_t, 3>& c) {
    // Three fields of 21 bits fill 63 bits. The largest cell number, 2^20, still fits its field,
    // so different cells cannot share a key.
    return (c[0] << 42) | (c[1] << 21) | c[2];
  }

 private:
  // Cell coordinates take 21 bits each in a key.
  static constexpr double kMaxCells = 1 << 20;
  // Bounds the cells one large triangle's box is entered in.
  static constexpr double kMostCellsAcrossABox = 8.0;
  Point3 lo_{0, 0, 0};
  double size_ = 1.0;
};

std::optional<SideCrossing> sheet_crossing(const SideMesh& mesh, double tolerance) {
  std::vector<Box> boxes;
  boxes.reserve(mesh.triangles.size());
  // Boxes keep the order of the triangles, so one index serves both lists.
  for (const TriangleIndices& t : mesh.triangles) boxes.push_back(triangle_box(mesh, t, tolerance));
  const CellGrid grid(boxes);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    const auto lo = grid.cell_of(boxes[i].lo), hi = grid.cell_of(boxes[i].hi);
    for (std::uint64_t x = lo[0]; x <= hi[0]; ++x)
      for (std::uint64_t y = lo[1]; y <= hi[1]; ++y)
        for (std::uint64_t z = lo[2]; z <= hi[2]; ++z)
          entries.emplace_back(CellGrid::key({x, y, z}), i);
  }
  // Sorting puts the entries of one cell next to each other, and within a cell orders them by
  // triangle, so the same mesh gives the same answer each time.
  std::sort(entries.begin(), entries.end());
  for (std::size_t first = 0; first < entries.size();) {
    std::size_t last = first;
    while (last < entries.size() && entries[last].first == entries[first].first) ++last;
    for (std::size_t i = first; i < last; ++i)
      for (std::size_t j = i + 1; j < last; ++j) {
        const std::uint32_t s = entries[i].second, t = entries[j].second;
        if (!boxes_meet(boxes[s], boxes[t]) || neighbours(mesh.triangles[s], mesh.triangles[t]))
          continue;
        // The boxes are known to meet here, so this corner lies in both and its cell was entered
        // for both. If two boxes share cells 3 and 4 along x and their overlap starts in 3, the
        // pair is tested in 3 and skipped in 4.
        Point3 overlap = boxes[s].lo;
        for (std::size_t k = 0; k < 3; ++k) overlap[k] = std::max(boxes[s].lo[k], boxes[t].lo[k]);
        if (CellGrid::key(grid.cell_of(overlap)) != entries[first].first) continue;
        if (const auto x = triangles_cross(mesh, mesh.triangles[s], mesh.triangles[t], tolerance)) {
          double v = 0.0;
          for (const std::uint32_t k : mesh.triangles[s]) v += mesh.parameters[k];
          for (const std::uint32_t k : mesh.triangles[t]) v += mesh.parameters[k];
          // The position is the mean over the six corners of both triangles. No section is given,
          // since no cap is involved.
          return SideCrossing{*x, std::nullopt, v / 6.0};
        }
      }
    first = last;
  }
  return std::nullopt;
}

}  // namespace

// Adds one face's columns to the sheet, so the faces must be appended in their order around the
// loop; side_mesh joins the last column to the first.
void append_side_columns(const geometry::Surface& surface, std::span<const double> run,
                         SideSheet& sheet) {
  const auto [u_range, v_range] = surface.parameter_range();
  const double u0 = u_range.first.value, u1 = u_range.second.value;
  const double v0 = v_range.first.value, v1 = v_range.second.value;
  const std::vector<double> rows = row_parameters(run);
  for (std::size_t i = 0; i < kSideColumnsPerFace; ++i) {
    // The end u1 is left out, because the next face, or the wrap to the first, starts there. Four
    // columns would sit at 0, 1/4, 1/2 and 3/4 of the range.
    const double u = u0 + (u1 - u0) * static_cast<double>(i) / kSideColumnsPerFace;
    std::vector<Point3>& column = sheet.columns.emplace_back();
    column.reserve(rows.size());
    // Run values are fractions of the surface's v range: 0 gives v0 and 1 gives v1.
    for (const double r : rows) column.push_back(surface.evaluate(u, v0 + (v1 - v0) * r));
  }
}

std::optional<SideCrossing> find_side_crossing(std::span<const SideSheet> sheets,
                                               std::span<const double> run,
                                               std::span<const SideCap> caps, double tolerance) {
  const std::vector<double> rows = row_parameters(run);
  // A run without a single span has no wall between rows, and therefore nothing that could cross.
  if (rows.size() < 2) return std::nullopt;
  const SideMesh mesh = side_mesh(sheets, rows);
  for (const SideCap& cap : caps) {
    // The cap's outline is read from the sheets themselves, at the first or last row, so it
    // matches the mesh's own corners.
    const CapRegion region = cap_region(sheets, cap, cap.first_row ? 0 : rows.size() - 1);
    if (auto crossing = cap_crossing(mesh, region, cap.section, tolerance)) return crossing;
  }
  return sheet_crossing(mesh, tolerance);
}

}  // namespace vantorel::kernel::adapter::loft
