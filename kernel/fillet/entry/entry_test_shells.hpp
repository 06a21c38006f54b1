#pragma once
// NURBS-form shells for the fillet entry and chain tests (tests only): a box
// and a stadium prism, built from point indices with shared edges (the first
// use of a vertex pair makes the edge, later uses take it inverted), and the
// enclosed volume of a closed shell measured on its trimmed faces.
//
// Volume: V = (1/3)·Σ_faces ∫∫ S·(S_u × S_v) du dv over each face's trimmed
// (u, v) region, negated for a reversed face. The region is the polygon of
// the face's boundary points (64 per edge) brought onto the surface by the
// nearest-point search, integrated in strips of v with Gauss points in u.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/fillet/shell/fillet_shell.hpp"
#include "kernel/fillet/test_fixtures.hpp"

namespace vantorel::kernel::fillet::testing {

struct ShellBuilder {
  std::vector<Vertex> vertices;
  std::map<std::pair<std::size_t, std::size_t>, Edge> edges;

  explicit ShellBuilder(const std::vector<Point3>& points) {
    for (const Point3& p : points) vertices.emplace_back(p);
  }
  // The edge a → b; made with `curve` (running a → b) on first use.
  Edge use(std::size_t a, std::size_t b, const std::optional<FilletCurve>& curve = std::nullopt) {
    const auto key = std::minmax(a, b);
    const auto it = edges.find(key);
    if (it != edges.end())
      return it->second.front().id() == vertices[a].id() ? it->second : it->second.inverse();
    const FilletCurve c =
        curve ? *curve : FilletCurve(rational_line(vertices[a].point(), vertices[b].point()));
    const Edge e(vertices[a], vertices[b], SharedCurve(c));
    edges.emplace(key, e);
    return e;
  }
  // A face over one loop of (a, b) steps; `curves` gives the curve of a
  // step where it is not a straight line.
  Face face(const std::vector<std::size_t>& loop, NurbsSurface surface,
            const std::map<std::pair<std::size_t, std::size_t>, FilletCurve>& curves = {}) {
    Wire w;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const std::size_t a = loop[i], b = loop[(i + 1) % loop.size()];
      const auto c = curves.find({a, b});
      w.push_back(use(a, b, c == curves.end() ? std::nullopt : std::optional(c->second)));
    }
    return Face::try_new({w}, std::move(surface)).value();
  }
};

// The plane through o spanned by u and v (normal u × v), reaching one span
// beyond the parallelogram on every side.
inline NurbsSurface wide_plane(const Point3& o, const Vector3& u, const Vector3& v) {
  return plane_patch(o - u - v, u * 3.0, v * 3.0);
}

// The box [0, a] × [0, b] × [0, c], faces outward: bottom, top, front
// (y = 0), back, left (x = 0), right; corner (i, j, k) is point i + 2j + 4k.
inline Shell box_shell(double a, double b, double c) {
  std::vector<Point3> p;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) p.emplace_back(i * a, j * b, k * c);
  ShellBuilder s(p);
  const std::vector<std::vector<std::size_t>> loops{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  Shell shell;
  for (const auto& l : loops)
    shell.faces.push_back(s.face(l, wide_plane(p[l[0]], p[l[1]] - p[l[0]], p[l.back()] - p[l[0]])));
  return shell;
}

// The half circle of radius r about (cx, cy) at height z from angle a0 to
// a0 + π, counter-clockwise seen from +z: rational quadratic, two spans.
inline RationalCurve half_circle(double cx, double cy, double r, double z, double a0) {
  const double w = std::sqrt(0.5);
  std::vector<Vector4> cps;
  for (int i = 0; i < 5; ++i) {
    const double angle = a0 + i * std::numbers::pi / 4.0;
    const double radius = i % 2 == 1 ? r / w : r;
    const double weight = i % 2 == 1 ? w : 1.0;
    cps.push_back(core::to_homogeneous(
        Point3(cx + radius * std::cos(angle), cy + radius * std::sin(angle), z), weight));
  }
  return RationalCurve(KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}), std::move(cps));
}

// The half cylinder over that half circle from z = 0 to z = h, normal
// outward: u along the circle, v up.
inline NurbsSurface half_cylinder(double cx, double cy, double r, double h, double a0) {
  const RationalCurve bottom = half_circle(cx, cy, r, 0.0, a0);
  std::vector<std::vector<Vector4>> rows;
  for (const Vector4& c : bottom.control_points()) {
    Vector4 top = c;
    top.z = h * c.w;
    rows.push_back({c, top});
  }
  return NurbsSurface(bottom.knot_vec(), KnotVec::bezier_knots(1), rows);
}

// The stadium prism of height h: straights from x = 0 to x = l at y = ±r,
// half circles of radius r about (0, 0) and (l, 0). Faces: top, bottom,
// front (y = −r), right half cylinder, back (y = r), left half cylinder.
// Points a b c d at z = 0 (0..3), A B C D at z = h (4..7); the top face
// walks A → B → C → D.
inline Shell stadium_shell(double l, double r, double h) {
  const double pi = std::numbers::pi;
  const std::vector<Point3> p{{0, -r, 0}, {l, -r, 0}, {l, r, 0}, {0, r, 0},
                              {0, -r, h}, {l, -r, h}, {l, r, h}, {0, r, h}};
  ShellBuilder s(p);
  const std::map<std::pair<std::size_t, std::size_t>, FilletCurve> arcs{
      {{5, 6}, half_circle(l, 0, r, h, -pi / 2)}, {{7, 4}, half_circle(0, 0, r, h, pi / 2)},
      {{1, 2}, half_circle(l, 0, r, 0, -pi / 2)}, {{3, 0}, half_circle(0, 0, r, 0, pi / 2)}};
  Shell shell;
  const double span = l + 2 * r;
  shell.faces.push_back(s.face({4, 5, 6, 7}, plane_patch({-2 * r, -2 * r, h}, {span + 2 * r, 0, 0},
                                                         {0, 4 * r, 0}), arcs));
  shell.faces.push_back(s.face({0, 3, 2, 1}, plane_patch({-2 * r, -2 * r, 0}, {0, 4 * r, 0},
                                                         {span + 2 * r, 0, 0}), arcs));
  shell.faces.push_back(s.face({0, 1, 5, 4}, wide_plane(p[0], p[1] - p[0], p[4] - p[0]), arcs));
  shell.faces.push_back(s.face({1, 2, 6, 5}, half_cylinder(l, 0, r, h, -pi / 2), arcs));
  shell.faces.push_back(s.face({2, 3, 7, 6}, wide_plane(p[2], p[3] - p[2], p[6] - p[2]), arcs));
  shell.faces.push_back(s.face({3, 0, 4, 7}, half_cylinder(0, 0, r, h, pi / 2), arcs));
  return shell;
}

// ---- volume

inline std::optional<Point2> uv_on(const NurbsSurface& s, const Point3& p) {
  const auto [ur, vr] = s.parameter_range();
  const Point2 start = s.nearest_parameter_presearch(p, ur.first, ur.second, vr.first, vr.second);
  return s.search_nearest_parameter(p, start, 100);
}

// ∫∫ over the region inside the polygons (even-odd, so holes drop out) of
// S·(S_u × S_v): strips in v (midpoints), 6-point Gauss in u over every
// inside interval.
inline double face_flux(const NurbsSurface& s, const std::vector<std::vector<Point2>>& polygons) {
  static constexpr double kX[6] = {-0.9324695142, -0.6612093865, -0.2386191861,
                                   0.2386191861,  0.6612093865,  0.9324695142};
  static constexpr double kW[6] = {0.1713244924, 0.3607615730, 0.4679139346,
                                   0.4679139346, 0.3607615730, 0.1713244924};
  double v_lo = polygons[0][0].y, v_hi = v_lo;
  for (const auto& polygon : polygons)
    for (const Point2& q : polygon) v_lo = std::min(v_lo, q.y), v_hi = std::max(v_hi, q.y);
  const int strips = 600;
  const double dv = (v_hi - v_lo) / strips;
  double total = 0.0;
  for (int k = 0; k < strips; ++k) {
    const double v = v_lo + (k + 0.5) * dv;
    std::vector<double> xs;
    for (const auto& polygon : polygons)
      for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        if ((a.y <= v) != (b.y <= v)) xs.push_back(a.x + (v - a.y) / (b.y - a.y) * (b.x - a.x));
      }
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      const double mid = 0.5 * (xs[i] + xs[i + 1]), half = 0.5 * (xs[i + 1] - xs[i]);
      for (int g = 0; g < 6; ++g) {
        const auto d = s.first_derivatives(mid + half * kX[g], v);
        total += kW[g] * half * dv * core::dot(d.point, core::cross(d.uder, d.vder));
      }
    }
  }
  return total;
}

// The enclosed volume; nothing when a boundary point cannot be brought onto
// its face's surface.
inline std::optional<double> shell_volume(const Shell& shell) {
  double volume = 0.0;
  for (const Face& f : shell.faces) {
    const NurbsSurface s = f.surface();
    std::vector<std::vector<Point2>> polygons;
    for (const Wire& w : f.boundaries()) {
      std::vector<Point2>& polygon = polygons.emplace_back();
      for (const Edge& e : w) {
        const FilletCurve c = oriented_curve(e);
        const auto [t0, t1] = c.parameter_range();
        for (int i = 0; i < 64; ++i) {
          const std::optional<Point2> uv = uv_on(s, c.evaluate(t0 + (t1 - t0) * i / 64.0));
          if (!uv) return std::nullopt;
          polygon.push_back(*uv);
        }
      }
    }
    const double flux = face_flux(s, polygons);
    volume += (f.orientation() ? flux : -flux) / 3.0;
  }
  return volume;
}

}  // namespace vantorel::kernel::fillet::testing

namespace vantorel::kernel::fillet::testing {

// The id of the edge whose two vertices stand at p and q (either way).
inline EdgeId edge_at(const Shell& shell, const Point3& p, const Point3& q) {
  std::optional<EdgeId> found;
  topology::for_each_edge_use(shell.faces, [&](std::size_t, const Edge& e) {
    const Point3 a = e.front().point(), b = e.back().point();
    if ((a == p && b == q) || (a == q && b == p)) found = e.id();
  });
  return found.value();
}

}  // namespace vantorel::kernel::fillet::testing
