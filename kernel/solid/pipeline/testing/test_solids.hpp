#pragma once
// Solids built by hand from topology for the boolean's tests and benchmarks
// (tests and benchmarks only). Every solid faces outward.
#include <cmath>
#include <vector>

#include "kernel/geometry/bspline_curve.hpp"
#include "kernel/geometry/bspline_surface.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/plane.hpp"
#include "kernel/solid/pipeline/operand_copies.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid::testing {

using core::Point3;
using topology::Face;

// An axis-aligned box; corner (i, j, k) is point i + 2j + 4k, faces bottom,
// top, front (y = lo.y), back, left (x = lo.x), right, outward.
inline std::vector<Face> box(Point3 lo, Point3 hi) {
  std::vector<Point3> p;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) p.emplace_back(i ? hi.x : lo.x, j ? hi.y : lo.y, k ? hi.z : lo.z);
  return topology::testing::build_shell(p, topology::testing::cube_loops()).faces;
}

// Two unit cubes in one build, apart: A at the origin (points 0 to 7, faces
// 0 to 5), B at x = 5 (points 8 to 15, faces 6 to 11).
inline topology::testing::BuiltShell two_unit_cubes() {
  auto points = topology::testing::cube_points({0, 0, 0}, 1);
  const auto more = topology::testing::cube_points({5, 0, 0}, 1);
  points.insert(points.end(), more.begin(), more.end());
  auto loops = topology::testing::cube_loops();
  const auto loops_b = topology::testing::cube_loops(8);
  loops.insert(loops.end(), loops_b.begin(), loops_b.end());
  return topology::testing::build_shell(points, loops);
}

// Every face turned over: the tool of a difference.
inline std::vector<Face> turned_over(std::vector<Face> faces) {
  for (Face& f : faces) f.invert();
  return faces;
}

// A closed cylinder about the vertical line through (x, y) from z = bottom.
// The shared fixture's side faces walk their wires against their surface's
// normal (which points into the cylinder); here they are stored the other
// way round and marked reversed, so that the same walk faces outward.
// `rational`: the sides on rational surfaces (topology::testing::closed_cylinder).
inline std::vector<Face> cylinder(double x, double y, double radius, double bottom, double height,
                                  bool rational = false) {
  std::vector<Face> faces = topology::testing::closed_cylinder(radius, height, rational).faces;
  for (std::size_t k = 2; k < faces.size(); ++k) {
    std::vector<topology::Wire> wires;
    for (const auto& w : faces[k].boundaries()) wires.push_back(w.inverse());
    faces[k] = Face::new_unchecked(std::move(wires), faces[k].surface_handle());
    faces[k].invert();
  }
  TransformMaps maps;
  std::vector<Face> moved;
  transform_shell_faces(faces, core::Matrix4::from_translation({x, y, bottom}), maps, moved);
  return moved;
}

// A whole sphere: one face without edges, its poles turned by `tilt` about
// (1, −1, 0).
inline std::vector<Face> sphere(Point3 centre, double radius, double tilt = 0.0) {
  const core::Matrix4 turn =
      core::Matrix4::from_axis_angle(core::normalize(core::Vector3(1, -1, 0)), tilt);
  return {Face::new_unchecked({}, topology::Shared<topology::Surface>(geometry::SphericalSurface{
                                      geometry::Sphere{centre, radius}, turn, true}))};
}

// A block over [x0, x1] × [y0, y1] from z = bottom up to a top of n × n
// bicubic Bézier patches (n² + 5 faces). The patches take 4 × 4 windows of
// one lattice of (3n + 1)² control heights, x and y linear in u and v, so
// neighbours share their boundary curves exactly. The volume is exact from
// the control points: each Bernstein polynomial integrates to 1/4, so a
// patch adds its area times the mean of its 16 heights.
struct SplineBlock {
  std::vector<Face> faces;
  double volume;
};

template <class Height>
inline SplineBlock spline_block(int n, double x0, double x1, double y0, double y1, double bottom,
                         const Height& height) {
  using geometry::BsplineCurve;
  using geometry::BsplineSurface;
  using geometry::KnotVec;
  using topology::Edge;
  using topology::Vertex;
  using topology::Wire;
  const int k = 3 * n;
  auto cp = [&](int i, int j) {
    const double x = x0 + (x1 - x0) * i / k, y = y0 + (y1 - y0) * j / k;
    return Point3(x, y, height(static_cast<double>(i) / k, static_cast<double>(j) / k));
  };
  auto bezier = [](std::vector<Point3> points) {
    return topology::Curve(BsplineCurve<Point3>(KnotVec::bezier_knots(3), std::move(points)));
  };
  auto line = [](const Vertex& a, const Vertex& b) {
    return Edge(a, b, topology::Curve(geometry::Line<Point3>{a.point(), b.point()}));
  };
  std::vector<std::vector<Vertex>> t(n + 1);
  for (int a = 0; a <= n; ++a)
    for (int b = 0; b <= n; ++b) t[a].emplace_back(cp(3 * a, 3 * b));
  // eu[a][b]: t(a, b) → t(a + 1, b); ev[a][b]: t(a, b) → t(a, b + 1).
  std::vector<std::vector<Edge>> eu(n), ev(n + 1);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b <= n; ++b)
      eu[a].push_back(Edge(t[a][b], t[a + 1][b],
                           bezier({cp(3 * a, 3 * b), cp(3 * a + 1, 3 * b), cp(3 * a + 2, 3 * b),
                                   cp(3 * a + 3, 3 * b)})));
  for (int a = 0; a <= n; ++a)
    for (int b = 0; b < n; ++b)
      ev[a].push_back(Edge(t[a][b], t[a][b + 1],
                           bezier({cp(3 * a, 3 * b), cp(3 * a, 3 * b + 1), cp(3 * a, 3 * b + 2),
                                   cp(3 * a, 3 * b + 3)})));
  const Vertex b00({x0, y0, bottom}), b10({x1, y0, bottom}), b01({x0, y1, bottom}), b11({x1, y1, bottom});
  const Edge v00 = line(b00, t[0][0]), v10 = line(b10, t[n][0]), v01 = line(b01, t[0][n]),
             v11 = line(b11, t[n][n]);
  const Edge e0 = line(b00, b10), e1 = line(b10, b11), e2 = line(b11, b01), e3 = line(b01, b00);
  auto plane = [](const Point3& o, const Point3& p, const Point3& q) {
    return topology::Surface(geometry::Plane{o, p, q});
  };
  SplineBlock block;
  block.volume = 0.0;
  auto face = [&](std::vector<Edge> edges, topology::Surface surface) {
    block.faces.push_back(Face::try_new({Wire(std::move(edges))}, std::move(surface)).value());
  };
  const double patch_area = (x1 - x0) * (y1 - y0) / (n * n);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      std::vector<std::vector<Point3>> grid(4);
      double mean = 0.0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          grid[i].push_back(cp(3 * a + i, 3 * b + j));
          mean += grid[i].back().z / 16.0;
        }
      block.volume += patch_area * (mean - bottom);
      face({eu[a][b], ev[a + 1][b], eu[a][b + 1].inverse(), ev[a][b].inverse()},
           topology::Surface(BsplineSurface<Point3>(KnotVec::bezier_knots(3), KnotVec::bezier_knots(3),
                                                    std::move(grid))));
    }
  face({e3.inverse(), e2.inverse(), e1.inverse(), e0.inverse()}, plane(b00.point(), b01.point(), b10.point()));
  std::vector<Edge> y0_side{e0, v10};
  for (int a = n - 1; a >= 0; --a) y0_side.push_back(eu[a][0].inverse());
  y0_side.push_back(v00.inverse());
  face(y0_side, plane(b00.point(), b10.point(), Point3(x0, y0, bottom + 1)));
  std::vector<Edge> x1_side{e1, v11};
  for (int b = n - 1; b >= 0; --b) x1_side.push_back(ev[n][b].inverse());
  x1_side.push_back(v10.inverse());
  face(x1_side, plane(b10.point(), b11.point(), Point3(x1, y0, bottom + 1)));
  std::vector<Edge> y1_side{e2, v01};
  for (int a = 0; a < n; ++a) y1_side.push_back(eu[a][n]);
  y1_side.push_back(v11.inverse());
  face(y1_side, plane(b11.point(), b01.point(), Point3(x1, y1, bottom + 1)));
  std::vector<Edge> x0_side{e3, v00};
  for (int b = 0; b < n; ++b) x0_side.push_back(ev[0][b]);
  x0_side.push_back(v01.inverse());
  face(x0_side, plane(b01.point(), b00.point(), Point3(x0, y1, bottom + 1)));
  return block;
}

}  // namespace vantorel::kernel::solid::testing
