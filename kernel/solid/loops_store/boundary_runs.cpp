#include "kernel/solid/loops_store/boundary_runs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/geometry/bounded_nearest.hpp"
#include "kernel/geometry/exact_point.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/solid/intersection/point_distance.hpp"

namespace vantorel::kernel::solid {

using core::Vector3;

namespace {

// The points of every boundary edge of a meshed face, wires in order, edges
// in wire order, each copied under its curve's lock.
std::vector<std::vector<Point3>> boundary_polylines(const MeshedFace& face) {
  std::vector<std::vector<Point3>> out;
  for (const topology::MeshedWire& w : face.boundaries())
    for (const topology::MeshedEdge& e : w) out.push_back(e.curve().points);
  return out;
}

// Front vertex points of every edge use, in walking direction of the use.
std::vector<Point3> boundary_vertex_points(const MeshedFace& face) {
  std::vector<Point3> out;
  for (const topology::MeshedWire& w : face.boundaries())
    for (const topology::MeshedEdge& e : w) out.push_back(e.front().point());
  return out;
}

bool sample_leaves(const Point3& a, const Point3& b, int k,
                   const std::vector<std::vector<Point3>>& boundary, double tol) {
  const Vector3 d = b - a;
  const double length = core::magnitude(d);
  const Point3 p = a + d * (static_cast<double>(k) * 0.25);
  bool near = false;
  for (const auto& poly : boundary) {
    for (std::size_t i = 0; i + 1 < poly.size() && !near; ++i)
      near = segment_distance(p, poly[i], poly[i + 1]) < tol;
    if (near) break;
  }
  if (!near) return true;
  if (length >= tol && k >= 1 && k <= 3) {
    const Vector3 w = d / length;
    for (const auto& poly : boundary)
      for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
        const Vector3 s = poly[i + 1] - poly[i];
        const double sl = core::magnitude(s);
        if (!(sl > 1e-300)) continue;
        if (segment_distance(p, poly[i], poly[i + 1]) < tol && std::abs(core::dot(s, w)) / sl >= 0.9)
          return false;
      }
    return true;
  }
  return false;
}

bool polyline_leaves(const std::vector<Point3>& polyline,
                     const std::vector<std::vector<Point3>>& boundary, double tol) {
  for (std::size_t i = 0; i + 1 < polyline.size(); ++i)
    for (int k = 0; k <= 4; ++k)
      if (sample_leaves(polyline[i], polyline[i + 1], k, boundary, tol)) return true;
  return false;
}

struct Split {
  std::size_t t;
  Point3 v;
};

// The splits one face's boundary runs ask for.
void collect_splits(const std::vector<Point3>& pts, const MeshedFace& face, double tol,
                    std::vector<Split>& splits) {
  const std::size_t m = pts.size() - 1;
  const auto boundary = boundary_polylines(face);
  std::vector<bool> along(m);
  for (std::size_t k = 0; k < m; ++k) {
    bool leaves = false;
    for (int s = 0; s <= 4 && !leaves; ++s)
      leaves = sample_leaves(pts[k], pts[k + 1], s, boundary, tol);
    along[k] = !leaves;
  }
  const std::vector<Point3> vertices = boundary_vertex_points(face);
  const double reach = 4.0 * tol;
  std::size_t pos = 0;
  while (pos < m) {
    if (!along[pos]) {
      ++pos;
      continue;
    }
    std::size_t e = pos;
    while (e < m && along[e]) ++e;
    if (pos == 0 && e == m) return;  // the whole polyline lies along this boundary
    double length = 0.0;
    for (std::size_t k = pos; k < e; ++k) length += core::magnitude(pts[k + 1] - pts[k]);
    if (!(reach > length)) {
      for (std::size_t j : {pos, e}) {
        if (j == 0 || j >= m) continue;
        std::optional<std::size_t> best;
        double best_d = 0.0;
        for (std::size_t q = 0; q < vertices.size(); ++q) {
          const double dq = core::magnitude(vertices[q] - pts[j]);
          if (dq < reach && (!best || dq < best_d)) {
            best = q;
            best_d = dq;
          }
        }
        if (!best) continue;
        const Point3 v = vertices[*best];
        std::size_t t = 1;
        double t_d = core::magnitude(pts[1] - v);
        for (std::size_t q = 2; q < m; ++q) {
          const double dq = core::magnitude(pts[q] - v);
          if (dq < t_d) {
            t = q;
            t_d = dq;
          }
        }
        splits.push_back({t, v});
      }
    }
    pos = e;
  }
}

struct Piece {
  std::size_t start, end;
  std::optional<Point3> start_override, end_override;
};

std::vector<Point3> cut_points(const std::vector<Point3>& pts, const Piece& p) {
  std::vector<Point3> out(pts.begin() + static_cast<std::ptrdiff_t>(p.start),
                          pts.begin() + static_cast<std::ptrdiff_t>(p.end));
  if (p.start_override) out.front() = *p.start_override;
  if (p.end_override) out.back() = *p.end_override;
  return out;
}

}  // namespace

bool sample_leaves_boundary(Point3 a, Point3 b, int k, const MeshedFace& face, double tol) {
  return sample_leaves(a, b, k, boundary_polylines(face), tol);
}

bool leaves_face_boundary(const std::vector<Point3>& polyline, const MeshedFace& face, double tol) {
  return polyline_leaves(polyline, boundary_polylines(face), tol);
}

std::vector<PairCurveItem> split_at_boundary_runs(PairCurveItem item, const MeshedFace& face0,
                                                  const MeshedFace& face1, double tol) {
  const std::vector<Point3>& pts = item.polyline;
  const std::size_t n = pts.size();
  std::vector<PairCurveItem> out;
  if (n <= 2) {
    out.push_back(std::move(item));
    return out;
  }
  const std::size_t m = n - 1;
  std::vector<Split> splits;
  collect_splits(pts, face0, tol, splits);
  collect_splits(pts, face1, tol, splits);
  std::stable_sort(splits.begin(), splits.end(),
                   [](const Split& a, const Split& b) { return a.t < b.t; });
  std::vector<Split> unique;
  for (const Split& s : splits)
    if (unique.empty() || unique.back().t != s.t) unique.push_back(s);

  std::vector<Piece> pieces;
  std::size_t start = 0;
  std::optional<Point3> start_override;
  for (const Split& s : unique) {
    if (s.t <= start) continue;
    pieces.push_back({start, s.t + 1, start_override, s.v});
    start = s.t;
    start_override = s.v;
  }
  if (start < m) pieces.push_back({start, n, start_override, std::nullopt});
  if (pieces.size() < 2) {
    out.push_back(std::move(item));
    return out;
  }
  for (const Piece& p : pieces) {
    PairCurveItem piece{cut_points(pts, p), std::nullopt};
    if (item.curve) {
      piece.curve = IntersectionCurve{geometry::clone(item.curve->surface0),
                                      geometry::clone(item.curve->surface1),
                                      {cut_points(item.curve->leader.points, p)}};
    }
    out.push_back(std::move(piece));
  }
  return out;
}

bool passes_tangency_filter(const PairCurveItem& item, const geometry::Surface& surface0,
                            const geometry::Surface& surface1) {
  if (!item.curve) return false;
  return std::any_of(item.polyline.begin(), item.polyline.end(), [&](const Point3& p) {
    return !surfaces_tangent_at(surface0, surface1, p);
  });
}

std::optional<IntersectionRecord> classify_boundary_coincidence(PairCurveItem item,
                                                                const MeshedFace& face0,
                                                                const MeshedFace& face1,
                                                                double tol) {
  if (!item.curve) return std::nullopt;
  const bool h = leaves_face_boundary(item.polyline, face0, tol);
  const bool u = leaves_face_boundary(item.polyline, face1, tol);
  if (!h && !u) return std::nullopt;
  IntersectionRecord r{std::move(*item.curve), std::move(item.polyline), 0, 1};
  if (h && !u) {
    r.along_boundary = 1;
    r.leaves_first_boundary = 1;
  } else if (!h && u) {
    r.along_boundary = 1;
    r.leaves_first_boundary = 0;
  }
  return r;
}

std::vector<IntersectionRecord> records_of_pair_curves(std::vector<PairCurveItem> items,
                                                       const MeshedFace& face0,
                                                       const MeshedFace& face1, double tol) {
  std::vector<IntersectionRecord> out;
  for (PairCurveItem& item : items)
    for (PairCurveItem& piece : split_at_boundary_runs(std::move(item), face0, face1, tol)) {
      if (!piece.curve ||
          !passes_tangency_filter(piece, piece.curve->surface0, piece.curve->surface1))
        continue;
      if (auto r = classify_boundary_coincidence(std::move(piece), face0, face1, tol))
        out.push_back(std::move(*r));
    }
  return out;
}

namespace {

std::optional<core::Point2> locate(const geometry::Surface& s, const Point3& p) {
  if (auto uv = geometry::find_parameter(s, p, std::nullopt, 100)) return uv;
  if (auto uv = geometry::nearest_parameter(s, p, std::nullopt, 100)) return uv;
  return geometry::bounded_nearest_parameter(s, p);
}

}  // namespace

std::optional<BothSurfacesPoint> project_to_both_surfaces(
    const std::optional<BothSurfacesPoint>& known, const geometry::Surface& surface0,
    const geometry::Surface& surface1, Point3 p) {
  if (known) return known;
  const auto a = locate(surface0, p);
  if (!a) return std::nullopt;
  const auto b = locate(surface1, p);
  if (!b) return std::nullopt;
  const Point3 sa = surface0.evaluate(a->x, a->y);
  const Point3 sb = surface1.evaluate(b->x, b->y);
  const Point3 mid = Point3::from_vec((sa.to_vec() + sb.to_vec()) / 2.0);
  return BothSurfacesPoint{{a->x, a->y}, mid, {b->x, b->y}};
}

}  // namespace vantorel::kernel::solid
