// The constrained Delaunay triangulation under sequences of point and
// constraint insertions drawn from the input (grid points, so that
// collinear and cocircular cases are common, and hostile coordinates).
//
// Checks after every run:
//   * insert refuses exactly the coordinates the predicates do not support
//     and gives an existing vertex back for a repeated position;
//   * can_add_constraint answers what add_constraint then does;
//   * the structure is sound, every triangle turns counter-clockwise, and
//     the triangles cover the convex hull of the vertices (area);
//   * every constraint is still made of constraint edges (split only at
//     vertices lying on it) and every other edge is locally Delaunay.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input.hpp"
#include "kernel/meshing/cdt.hpp"
#include "kernel/meshing/predicates.hpp"

namespace {

using vantorel::fuzz::Input;
using vantorel::kernel::meshing::CdtEdge;
using vantorel::kernel::meshing::CdtVertex;
using vantorel::kernel::meshing::ConstrainedTriangulation;
using vantorel::kernel::meshing::incircle;
using vantorel::kernel::meshing::is_supported_coordinate;
using vantorel::kernel::meshing::orient2d;
using vantorel::kernel::meshing::PlanePoint;

std::span<const std::uint8_t> g_input;

void check(bool ok, const std::string& what) {
  if (!ok) vantorel::fuzz::fail(what, g_input);
}

// Twice the signed area, in long double (coordinates reach 2^200), and in
// `bound` the size of its two products, which bounds its rounding.
long double cross(PlanePoint a, PlanePoint b, PlanePoint c, long double& bound) {
  const long double t1 = (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y);
  const long double t2 = (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
  bound += std::fabs(t1) + std::fabs(t2);
  return t1 - t2;
}

// The convex hull's doubled area and a bound on its rounding.
std::pair<long double, long double> hull_area(std::vector<PlanePoint> pts) {
  std::sort(pts.begin(), pts.end(),
            [](PlanePoint a, PlanePoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (pts.size() < 3) return {0, 0};
  std::vector<PlanePoint> hull(2 * pts.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && orient2d(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && orient2d(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  hull.resize(k - 1);
  long double area = 0, bound = 0;
  for (std::size_t i = 1; i + 1 < hull.size(); ++i) area += cross(hull[0], hull[i], hull[i + 1], bound);
  return {area, bound};
}

bool strictly_between(PlanePoint a, PlanePoint b, PlanePoint p) {
  if (orient2d(a, b, p) != 0) return false;
  const auto inside = [](double lo, double hi, double x) {
    return std::min(lo, hi) <= x && x <= std::max(lo, hi);
  };
  const bool on_box = inside(a.x, b.x, p.x) && inside(a.y, b.y, p.y);
  const bool is_end = (p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y);
  return on_box && !is_end;
}

PlanePoint read_point(Input& in, const std::vector<PlanePoint>& earlier) {
  // Sometimes a repeated position, sometimes a point on an earlier segment.
  const std::uint8_t kind = in.byte() % 16;
  if (kind == 0 && !earlier.empty()) return earlier[in.below(earlier.size())];
  if (kind == 1 && earlier.size() >= 2) {
    const PlanePoint a = earlier[in.below(earlier.size())];
    const PlanePoint b = earlier[in.below(earlier.size())];
    return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
  }
  return {in.coordinate(), in.coordinate()};
}

void one(std::span<const std::uint8_t> data) {
  g_input = data;
  Input in(data);
  ConstrainedTriangulation cdt;
  std::vector<PlanePoint> inserted;  // the positions of the vertices, by index
  std::vector<CdtEdge> constraints;  // as requested
  const std::size_t ops = in.below(80);
  for (std::size_t op = 0; op < ops && !in.empty(); ++op) {
    if (in.byte() % 4 != 0 || inserted.size() < 2) {
      const PlanePoint p = read_point(in, inserted);
      const auto v = cdt.insert(p);
      const bool supported = is_supported_coordinate(p.x) && is_supported_coordinate(p.y);
      check(v.has_value() == supported, "insert refused a supported point or took an unsupported one");
      if (!v) continue;
      check(*v <= inserted.size(), "vertex index skips ahead");
      if (*v == inserted.size()) {
        inserted.push_back(p);
      } else {
        check(inserted[*v].x == p.x && inserted[*v].y == p.y,
              "insert gave the index of a vertex at another position");
      }
      check(cdt.vertex_count() == inserted.size(), "vertex count differs from distinct insertions");
    } else {
      const auto a = static_cast<CdtVertex>(in.below(inserted.size()));
      const auto b = static_cast<CdtVertex>(in.below(inserted.size()));
      const bool can = cdt.can_add_constraint(a, b);
      const auto added = cdt.add_constraint(a, b);
      check(can == added.has_value(), "can_add_constraint disagrees with add_constraint");
      if (added && a != b) constraints.push_back({a, b});
    }
  }

  if (const auto defect = cdt.structural_defect()) check(false, "structural defect: " + *defect);
  const auto triangles = cdt.triangles();
  check(triangles.size() == cdt.triangle_count(), "triangle_count differs from triangles()");

  // Orientation and the covered area.
  long double area = 0, bound = 0;
  std::map<std::pair<CdtVertex, CdtVertex>, std::pair<CdtVertex, bool>> directed;  // edge -> apex, constrained
  for (const auto& t : triangles) {
    for (CdtVertex v : t.vertices) check(v < inserted.size(), "triangle corner is no vertex");
    const PlanePoint a = inserted[t.vertices[0]], b = inserted[t.vertices[1]], c = inserted[t.vertices[2]];
    check(orient2d(a, b, c) > 0, "triangle not counter-clockwise");
    area += cross(a, b, c, bound);
    for (int k = 0; k < 3; ++k) {
      const CdtEdge e = t.edge(k);
      const bool fresh = directed.emplace(std::pair{e.from, e.to}, std::pair{t.vertices[(k + 2) % 3], t.constrained[k]}).second;
      check(fresh, "a directed edge belongs to two triangles");
    }
  }
  const auto [hull, hull_bound] = hull_area(inserted);
  check(std::fabs(area - hull) <= 1e-15L * (bound + hull_bound),
        "triangles do not cover the convex hull: " + std::to_string(static_cast<double>(area)) +
            " against " + std::to_string(static_cast<double>(hull)));

  // Locally Delaunay, and the two sides of an edge agree on its constraint.
  for (const auto& [edge, apex] : directed) {
    const auto other = directed.find({edge.second, edge.first});
    if (other == directed.end()) continue;
    check(apex.second == other->second.second, "the sides of an edge disagree on its constraint");
    if (apex.second) continue;
    const int s = incircle(inserted[edge.first], inserted[edge.second], inserted[apex.first],
                           inserted[other->second.first]);
    check(s <= 0, "an unconstrained edge is not locally Delaunay");
  }

  // Constraints survive as constraint edges, split only at vertices on them.
  if (triangles.empty()) return;
  for (const CdtEdge& c : constraints) {
    const PlanePoint a = inserted[c.from], b = inserted[c.to];
    // Ordered along the segment by its dominant coordinate, which is exact
    // for points on it (a dot product is not, with coordinates far apart).
    std::vector<std::pair<double, CdtVertex>> along;
    const bool by_x = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
    const double sign = (by_x ? b.x - a.x : b.y - a.y) >= 0 ? 1.0 : -1.0;
    for (CdtVertex v = 0; v < inserted.size(); ++v) {
      if (v == c.from || v == c.to || strictly_between(a, b, inserted[v]))
        along.emplace_back(sign * (by_x ? inserted[v].x : inserted[v].y), v);
    }
    std::sort(along.begin(), along.end());
    for (std::size_t i = 0; i + 1 < along.size(); ++i) {
      const CdtVertex p = along[i].second, q = along[i + 1].second;
      const auto f = directed.find({p, q});
      const auto r = directed.find({q, p});
      const bool constrained = (f != directed.end() && f->second.second) || (r != directed.end() && r->second.second);
      check(constrained, "a constraint piece " + std::to_string(p) + "-" + std::to_string(q) +
                             " is no constraint edge");
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(cdt) { return vantorel::fuzz::run(argc, argv, "cdt", one); }
