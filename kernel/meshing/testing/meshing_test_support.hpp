#pragma once
// Shared fixtures of the meshing tests and benchmarks: analytic surfaces,
// trimming loops built from (u, v) polygons, and measures of a face mesh
// against its exact surface.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>
#include <vector>

#include "kernel/geometry/model_surface.hpp"
#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing::testing {

inline constexpr double kPi = std::numbers::pi;

// Centre (0, 0, 0), radius r; (u, v) = (polar angle, azimuth).
inline ModelSurface sphere(double r = 1.0) {
  return geometry::SphericalSurface{geometry::Sphere{Point3(0, 0, 0), r}};
}

// Radius r about the z axis from z = 0 to z = h; (u, v) = (height fraction,
// angle), normal outwards.
inline ModelSurface cylinder(double r = 1.0, double h = 1.0) {
  geometry::Curve line = geometry::Line<Point3>{Point3(r, 0, h), Point3(r, 0, 0)};
  geometry::RevolutedCurve s{geometry::RevolutionSurface{
      std::move(line), geometry::Revolution{Point3(0, 0, 0), Vector3(0, 0, 1)}}};
  return s;
}

// The xy plane, (u, v) = (x, y), normal +z.
inline ModelSurface xy_plane() {
  return geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
}

// Large radius R, tube radius r, about z.
inline ModelSurface torus(double large = 2.0, double small = 0.5) {
  return geometry::ToroidalSurface{geometry::Torus{Point3(0, 0, 0), large, small}};
}

// The polygon through the corners, each edge divided into `per_edge` pieces,
// with surface points as 3-D points; no repeated closing vertex.
template <TessellationSurface S>
mesh::BoundaryLoop uv_polygon_loop(const S& surface, const std::vector<Point2>& corners,
                                   std::size_t per_edge) {
  mesh::BoundaryLoop loop;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point2 a = corners[i], b = corners[(i + 1) % corners.size()];
    for (std::size_t k = 0; k < per_edge; ++k) {
      const double t = static_cast<double>(k) / static_cast<double>(per_edge);
      const double u = a.x + (b.x - a.x) * t, v = a.y + (b.y - a.y) * t;
      const Point3 p = surface_point(surface, u, v);
      loop.push_back({u, v, p.x, p.y, p.z});
    }
  }
  return loop;
}

// A circle of n points in (u, v), counter-clockwise unless `clockwise`.
template <TessellationSurface S>
mesh::BoundaryLoop uv_circle_loop(const S& surface, Point2 centre, double radius, std::size_t n,
                                  bool clockwise) {
  mesh::BoundaryLoop loop;
  for (std::size_t k = 0; k < n; ++k) {
    double a = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
    if (clockwise) a = -a;
    const double u = centre.x + radius * std::cos(a), v = centre.y + radius * std::sin(a);
    const Point3 p = surface_point(surface, u, v);
    loop.push_back({u, v, p.x, p.y, p.z});
  }
  return loop;
}

// Calls fn(a, b, c) for every triangle of the mesh, quads split (a, b, c),
// (a, c, d).
template <class Fn>
void for_each_triangle(const mesh::PolygonMesh& m, Fn&& fn) {
  for (const auto& t : m.tri_faces) fn(t[0], t[1], t[2]);
  for (const auto& q : m.quad_faces) {
    fn(q[0], q[1], q[2]);
    fn(q[0], q[2], q[3]);
  }
}

// The largest distance(centroid) over the mesh's triangles of non-zero area.
inline double max_centroid_deviation(const mesh::PolygonMesh& m,
                                     const std::function<double(const Point3&)>& distance) {
  double worst = 0.0;
  for_each_triangle(m, [&](const auto& a, const auto& b, const auto& c) {
    const Point3 &p = m.positions[a.pos], &q = m.positions[b.pos], &r = m.positions[c.pos];
    if (core::magnitude(core::cross(q - p, r - p)) <= 1e-14) return;
    const Point3 centroid = Point3::from_vec((p.to_vec() + q.to_vec() + r.to_vec()) / 3.0);
    worst = std::max(worst, distance(centroid));
  });
  return worst;
}

// The largest angle (radians) between the corner normals at the two ends of
// a triangle edge; with `grid_lines_only`, only edges along which u or v
// stays constant (the lines of a parameter grid, not its cell diagonals).
inline double max_normal_turn(const mesh::PolygonMesh& m, bool grid_lines_only = false) {
  double worst = 0.0;
  const auto turn = [&](const mesh::StandardVertex& a, const mesh::StandardVertex& b) {
    const core::Vector2 &p = m.uv_coords[*a.uv], &q = m.uv_coords[*b.uv];
    if (grid_lines_only && p.x != q.x && p.y != q.y) return;
    const Vector3 &na = m.normals[*a.nor], &nb = m.normals[*b.nor];
    const double c = core::dot(na, nb) / (core::magnitude(na) * core::magnitude(nb));
    if (std::isfinite(c)) worst = std::max(worst, std::acos(std::clamp(c, -1.0, 1.0)));
  };
  for_each_triangle(m, [&](const auto& a, const auto& b, const auto& c) {
    turn(a, b);
    turn(b, c);
    turn(c, a);
  });
  return worst;
}

// Σ over triangles of the facet normal's agreement with the corner normals:
// the number of triangles whose winding disagrees with their normals.
inline std::size_t misoriented_triangles(const mesh::PolygonMesh& m) {
  std::size_t bad = 0;
  for_each_triangle(m, [&](const auto& a, const auto& b, const auto& c) {
    const Point3 &p = m.positions[a.pos], &q = m.positions[b.pos], &r = m.positions[c.pos];
    const Vector3 facet = core::cross(q - p, r - p);
    const Vector3 n = m.normals[*a.nor] + m.normals[*b.nor] + m.normals[*c.nor];
    if (core::dot(facet, n) < 0.0) ++bad;
  });
  return bad;
}

// The same count for a mesh whose corners may lack a normal (a measuring
// mesh's loop vertices): those take the surface's normal at their (u, v).
inline std::size_t misoriented_triangles(const mesh::PolygonMesh& m, const ModelSurface& surface) {
  const auto corner_normal = [&](const mesh::StandardVertex& v) {
    if (v.nor) return m.normals[*v.nor];
    const core::Vector2& uv = m.uv_coords[*v.uv];
    return surface_normal(surface, uv.x, uv.y);
  };
  std::size_t bad = 0;
  for_each_triangle(m, [&](const auto& a, const auto& b, const auto& c) {
    const Point3 &p = m.positions[a.pos], &q = m.positions[b.pos], &r = m.positions[c.pos];
    const Vector3 facet = core::cross(q - p, r - p);
    const Vector3 n = corner_normal(a) + corner_normal(b) + corner_normal(c);
    if (core::dot(facet, n) < 0.0) ++bad;
  });
  return bad;
}

// The total area of the mesh's triangles.
inline double mesh_area(const mesh::PolygonMesh& m) {
  double area = 0.0;
  for_each_triangle(m, [&](const auto& a, const auto& b, const auto& c) {
    const Point3 &p = m.positions[a.pos], &q = m.positions[b.pos], &r = m.positions[c.pos];
    area += 0.5 * core::magnitude(core::cross(q - p, r - p));
  });
  return area;
}

}  // namespace vantorel::kernel::meshing::testing
