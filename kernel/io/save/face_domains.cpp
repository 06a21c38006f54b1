#include "kernel/io/save/face_domains.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/panic.hpp"
#include "kernel/geometry/bounded_nearest.hpp"
#include "kernel/geometry/bspline_curve.hpp"

namespace vantorel::kernel::io::save {
namespace {

namespace g = geometry;
using core::Point2;
using core::Point3;
using core::Vector4;

// Points of each edge whose feet give the face's parameter box.
constexpr int kEdgeFeet = 16;
// A foot farther than this from its point means the edge leaves the surface
// (or the search failed): the face is left as it is. A shell's edges and
// faces are fitted apart and keep a few 1e-6 from each other; the box needs
// the feet only to well within its margin.
constexpr double kFootDistance = 1e-4;
// The share of the box added on each side, so that no edge runs along the
// piece's border.
constexpr double kMargin = 0.02;
// Of the range: a side cut by less is not cut.
constexpr double kLeastCut = 1e-9;
// Lines of a surface checked for meeting, and how close they must come (of
// the size of their points).
constexpr int kClosedChecks = 8;
constexpr double kClosedGap = 1e-9;

// The clamped knots and control points of the curve over [a, b]: a and b
// inserted up to multiplicity p, the points between kept. None for an
// unclamped curve or a cut at a knot of multiplicity above p.
template <class P>
std::optional<std::pair<std::vector<double>, std::vector<P>>> curve_piece(const g::KnotVec& knots,
                                                                          std::vector<P> points,
                                                                          double a, double b) {
  const std::vector<double>& given = knots.as_slice();
  if (points.empty() || given.size() <= points.size()) return std::nullopt;
  const std::size_t p = given.size() - points.size() - 1;
  if (p == 0) return std::nullopt;
  for (std::size_t i = 0; i <= p; ++i)
    if (given[i] != given.front() || given[given.size() - 1 - i] != given.back())
      return std::nullopt;
  const bool low = a > given.front(), high = b < given.back();
  g::BsplineCurve<P> curve = g::BsplineCurve<P>::new_unchecked(knots, std::move(points));
  for (const auto& [x, cut] : {std::pair{a, low}, std::pair{b, high}}) {
    if (!cut) continue;
    const auto& now = curve.knot_vec().as_slice();
    const auto present = static_cast<std::size_t>(std::count(now.begin(), now.end(), x));
    if (present > p) return std::nullopt;
    for (std::size_t m = present; m < p; ++m) curve.add_knot(x);
  }
  std::vector<double> u = curve.knot_vec().as_slice();
  std::vector<P> q = curve.control_points();
  if (high) {
    const auto at = static_cast<std::size_t>(std::find(u.begin(), u.end(), b) - u.begin());
    u.resize(at);
    u.insert(u.end(), p + 1, b);
    q.resize(at);
  }
  if (low) {
    const auto at = static_cast<std::size_t>(std::find(u.begin(), u.end(), a) - u.begin());
    if (at == 0 || at + p > u.size()) return std::nullopt;
    std::vector<double> cut(p + 1, a);
    cut.insert(cut.end(), u.begin() + static_cast<std::ptrdiff_t>(at + p), u.end());
    u = std::move(cut);
    q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(at - 1));
  }
  if (u.size() != q.size() + p + 1) return std::nullopt;
  return std::pair{std::move(u), std::move(q)};
}

// Rows follow u: along u the grid is cut column by column, along v row by row.
template <class P>
std::optional<g::BsplineSurface<P>> spline_piece(const g::BsplineSurface<P>& s, double u0,
                                                 double u1, double v0, double v1) {
  std::vector<std::vector<P>> grid = s.control_points();
  if (grid.empty() || grid[0].empty()) return std::nullopt;
  std::vector<double> u_knots, v_knots;
  std::vector<std::vector<P>> cut;
  for (std::size_t j = 0; j < grid[0].size(); ++j) {
    std::vector<P> column;
    for (const auto& row : grid) column.push_back(row.at(j));
    auto piece = curve_piece(s.u_knot_vec(), std::move(column), u0, u1);
    if (!piece) return std::nullopt;
    u_knots = std::move(piece->first);
    cut.resize(piece->second.size());
    for (std::size_t i = 0; i < cut.size(); ++i) cut[i].push_back(piece->second[i]);
  }
  grid = std::move(cut);
  for (auto& row : grid) {
    auto piece = curve_piece(s.v_knot_vec(), std::move(row), v0, v1);
    if (!piece) return std::nullopt;
    v_knots = std::move(piece->first);
    row = std::move(piece->second);
  }
  auto built =
      g::BsplineSurface<P>::try_new(g::KnotVec::from_vec(std::move(u_knots)),
                                    g::KnotVec::from_vec(std::move(v_knots)), std::move(grid));
  if (!built.has_value()) return std::nullopt;
  return std::move(built.value());
}

struct Box {
  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  void add(const Point2& uv) {
    u0 = std::min(u0, uv.x), u1 = std::max(u1, uv.x);
    v0 = std::min(v0, uv.y), v1 = std::max(v1, uv.y);
  }
};

// The face's box of edge feet, or none where one is not found close by.
std::optional<Box> edge_box(const topology::CompressedShell& shell,
                            const topology::CompressedFace& face) {
  Box box;
  for (const auto& wire : face.boundaries) {
    // Each use walked in its direction, from the foot where the one before
    // ended: only a wire's first point is searched over the whole surface.
    std::optional<Point2> foot;
    for (const topology::CompressedEdgeIndex& use : wire) {
      if (use.index >= shell.edges.size()) return std::nullopt;
      const g::Curve& curve = shell.edges[use.index].curve;
      const auto [t0, t1] = curve.parameter_range();
      if (!std::isfinite(t0) || !std::isfinite(t1)) return std::nullopt;
      for (int k = 0; k <= kEdgeFeet; ++k) {
        const double f = static_cast<double>(k) / kEdgeFeet;
        const Point3 p = curve.evaluate(k == kEdgeFeet    ? (use.orientation ? t1 : t0)
                                        : use.orientation ? t0 + (t1 - t0) * f
                                                          : t1 - (t1 - t0) * f);
        foot = foot ? g::bounded_nearest_parameter(face.surface, p, *foot)
                    : g::bounded_nearest_parameter(face.surface, p);
        if (!foot || !(core::distance(face.surface.evaluate(foot->x, foot->y), p) <= kFootDistance))
          return std::nullopt;
        box.add(*foot);
      }
    }
  }
  if (!(box.u1 > box.u0) || !(box.v1 > box.v0)) return std::nullopt;
  return box;
}

// Whether the surface closes on itself along u (or v): its first and last
// lines meet at kClosedChecks points. A closed surface's part beyond a face
// is the rest of it, no overhang, and is left whole.
bool closes_along(const g::Surface& surface, bool along_u, double u0, double u1, double v0,
                  double v1) {
  double size = 0.0;
  for (int k = 0; k <= kClosedChecks; ++k) {
    const double t = static_cast<double>(k) / kClosedChecks;
    const Point3 a = along_u ? surface.evaluate(u0, v0 + (v1 - v0) * t)
                             : surface.evaluate(u0 + (u1 - u0) * t, v0);
    const Point3 b = along_u ? surface.evaluate(u1, v0 + (v1 - v0) * t)
                             : surface.evaluate(u0 + (u1 - u0) * t, v1);
    size = std::max({size, 1.0, std::abs(a.x), std::abs(a.y), std::abs(a.z)});
    if (!(core::distance(a, b) <= kClosedGap * size)) return false;
  }
  return true;
}

}  // namespace

std::optional<g::Surface> surface_piece(const g::Surface& surface, double u0, double u1, double v0,
                                        double v1) {
  if (const auto* b = std::get_if<g::BsplineSurface<Point3>>(&surface.kind)) {
    if (auto piece = spline_piece(*b, u0, u1, v0, v1)) return g::Surface(std::move(*piece));
  } else if (const auto* n = std::get_if<g::NurbsSurface>(&surface.kind)) {
    if (auto piece = spline_piece(n->non_rationalized(), u0, u1, v0, v1))
      return g::Surface(g::NurbsSurface(std::move(*piece)));
  }
  return std::nullopt;
}

std::vector<std::optional<g::Surface>> trimmed_face_surfaces(
    const topology::CompressedShell& shell, const std::vector<std::optional<g::Surface>>& written) {
  std::vector<std::optional<g::Surface>> out;
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    const topology::CompressedFace& face = shell.faces[f];
    if (f < written.size() && written[f]) continue;
    if (!std::holds_alternative<g::BsplineSurface<Point3>>(face.surface.kind) &&
        !std::holds_alternative<g::NurbsSurface>(face.surface.kind))
      continue;
    std::optional<g::Surface> piece;
    // A search or cut that stops (knots a stored body text left short)
    // only leaves the face's surface as it is.
    try {
      const auto [u, v] = face.surface.parameter_range();
      const std::optional<Box> box = edge_box(shell, face);
      if (!box) continue;
      const double du = kMargin * (box->u1 - box->u0), dv = kMargin * (box->v1 - box->v0);
      const double least_u = kLeastCut * (u.second.value - u.first.value);
      const double least_v = kLeastCut * (v.second.value - v.first.value);
      // A side cut by less than the least cut stays where it is.
      const auto low = [](double end, double at, double least) {
        return at - end > least ? at : end;
      };
      const auto high = [](double end, double at, double least) {
        return end - at > least ? at : end;
      };
      const double ua = u.first.value, ub = u.second.value, va = v.first.value, vb = v.second.value;
      const bool closed_u = closes_along(face.surface, true, ua, ub, va, vb);
      const bool closed_v = closes_along(face.surface, false, ua, ub, va, vb);
      const double u0 = closed_u ? ua : low(ua, box->u0 - du, least_u);
      const double u1 = closed_u ? ub : high(ub, box->u1 + du, least_u);
      const double v0 = closed_v ? va : low(va, box->v0 - dv, least_v);
      const double v1 = closed_v ? vb : high(vb, box->v1 + dv, least_v);
      if (u0 == u.first.value && u1 == u.second.value && v0 == v.first.value &&
          v1 == v.second.value)
        continue;
      piece = surface_piece(face.surface, u0, u1, v0, v1);
    } catch (const base::KernelPanic&) {
      piece.reset();
    }
    if (!piece) continue;
    out.resize(shell.faces.size());
    out[f] = std::move(piece);
  }
  return out;
}

}  // namespace vantorel::kernel::io::save
