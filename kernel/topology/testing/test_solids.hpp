#pragma once
// Hand-built shells for the topology tests (tests only). Faces are given as
// loops of point indices; loops that meet along a pair of indices share one
// edge (one curve handle), walked forward where its first use was and
// inverted elsewhere. Every face lies on the plane of its first loop's first
// points, its normal following the loop's turning direction.
#include <cmath>
#include <cstddef>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::topology::testing {

using Loop = std::vector<std::size_t>;
using FaceLoops = std::vector<Loop>;

struct BuiltShell {
  std::vector<Vertex> vertices;
  std::vector<Face> faces;
};

inline BuiltShell build_shell(const std::vector<Point3>& points,
                              const std::vector<FaceLoops>& faces) {
  BuiltShell shell;
  for (const Point3& p : points) shell.vertices.emplace_back(p);
  std::map<std::pair<std::size_t, std::size_t>, Edge> edges;
  auto edge_from = [&](std::size_t a, std::size_t b) {
    const auto key = std::minmax(a, b);
    auto it = edges.find(key);
    if (it == edges.end()) {
      const Edge e(shell.vertices[a], shell.vertices[b],
                   Curve(geometry::Line<Point3>{points[a], points[b]}));
      edges.emplace(key, e);
      return e;
    }
    const Edge& stored = it->second;
    return stored.front().id() == shell.vertices[a].id() ? stored : stored.inverse();
  };
  for (const FaceLoops& loops : faces) {
    std::vector<Wire> wires;
    for (const Loop& loop : loops) {
      Wire w;
      for (std::size_t i = 0; i < loop.size(); ++i)
        w.push_back(edge_from(loop[i], loop[(i + 1) % loop.size()]));
      wires.push_back(std::move(w));
    }
    const Loop& first = loops.front();
    const geometry::Plane plane{points[first[0]], points[first[1]], points[first.back()]};
    shell.faces.push_back(Face::try_new(std::move(wires), Surface(plane)).value());
  }
  return shell;
}

// Corner (i, j, k) of a cube is point i + 2j + 4k.
inline std::vector<Point3> cube_points(Point3 origin, double size) {
  std::vector<Point3> points;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i)
        points.emplace_back(origin.x + i * size, origin.y + j * size, origin.z + k * size);
  return points;
}

// Outward loops of the six faces of a cube, indices moved by `offset`:
// bottom, top, front (y = 0), back, left (x = 0), right.
inline std::vector<FaceLoops> cube_loops(std::size_t offset = 0) {
  const std::vector<Loop> base{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                               {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<FaceLoops> faces;
  for (Loop loop : base) {
    for (std::size_t& i : loop) i += offset;
    faces.push_back({loop});
  }
  return faces;
}

inline BuiltShell unit_cube() { return build_shell(cube_points({0, 0, 0}, 1.0), cube_loops()); }

// The control points (weighted) of half_circle.
inline std::vector<core::Vector4> half_circle_points(double r, double z, double a) {
  const double w = std::sqrt(0.5);
  std::vector<core::Vector4> cps;
  for (int i = 0; i < 5; ++i) {
    const double angle = a + i * std::numbers::pi / 4.0;
    const double radius = i % 2 == 1 ? r / w : r;
    const double weight = i % 2 == 1 ? w : 1.0;
    cps.emplace_back(radius * std::cos(angle) * weight, radius * std::sin(angle) * weight,
                     z * weight, weight);
  }
  return cps;
}

// A half circle of radius r at height z, from angle a to angle a + π, as a
// rational quadratic B-spline.
inline Curve half_circle(double r, double z, double a) {
  return geometry::NurbsCurve<core::Vector4>(
      geometry::KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}), half_circle_points(r, z, a));
}

// The half side of radius r from angle a to a + π between heights 0 and h,
// rational as the kernel's primitive sides are (one straight span along
// the axis): u runs up the axis, so that the normal points in as the
// revolved side's does.
inline Surface rational_half_side(double r, double h, double a) {
  return Surface(geometry::NurbsSurface(geometry::KnotVec::bezier_knots(1),
                                        geometry::KnotVec::from_vec({0, 0, 0, 0.5, 0.5, 1, 1, 1}),
                                        {half_circle_points(r, 0, a), half_circle_points(r, h, a)}));
}

// A closed cylinder of radius r and height h around the z axis: two caps
// and two half side faces joined along two seam edges.
struct Cylinder {
  std::vector<Vertex> vertices;  // b0, b1, t0, t1
  std::vector<Edge> seams;       // b0 → t0, b1 → t1
  std::vector<Face> faces;       // bottom, top, side +y, side −y
};

// `rational`: each half side on its own rational_half_side instead of the
// revolved line.
inline Cylinder closed_cylinder(double r, double h, bool rational = false) {
  Cylinder c;
  const Vertex b0(Point3(r, 0, 0)), b1(Point3(-r, 0, 0));
  const Vertex t0(Point3(r, 0, h)), t1(Point3(-r, 0, h));
  c.vertices = {b0, b1, t0, t1};
  const Edge a0(b0, b1, half_circle(r, 0, 0)), a1(b1, b0, half_circle(r, 0, std::numbers::pi));
  const Edge u0(t0, t1, half_circle(r, h, 0)), u1(t1, t0, half_circle(r, h, std::numbers::pi));
  const Edge s0(b0, t0, Curve(geometry::Line<Point3>{b0.point(), t0.point()}));
  const Edge s1(b1, t1, Curve(geometry::Line<Point3>{b1.point(), t1.point()}));
  c.seams = {s0, s1};
  const Shared<Surface> side(Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{Curve(geometry::Line<Point3>{b0.point(), t0.point()}),
                                  geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}}));
  const geometry::Plane bottom{Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0)};
  const geometry::Plane top{Point3(0, 0, h), Point3(1, 0, h), Point3(0, 1, h)};
  c.faces.push_back(Face::try_new({Wire{a1.inverse(), a0.inverse()}}, Surface(bottom)).value());
  c.faces.push_back(Face::try_new({Wire{u0, u1}}, Surface(top)).value());
  const Shared<Surface> side_a = rational ? Shared<Surface>(rational_half_side(r, h, 0)) : side;
  const Shared<Surface> side_b =
      rational ? Shared<Surface>(rational_half_side(r, h, std::numbers::pi)) : side;
  c.faces.push_back(Face::try_new({Wire{a0, s1, u0.inverse(), s0.inverse()}}, side_a).value());
  c.faces.push_back(Face::try_new({Wire{a1, s0, u1.inverse(), s1.inverse()}}, side_b).value());
  return c;
}

// A 3 × 3 × 1 block with a 1 × 1 square hole through it: top and bottom
// carry a hole wire, and the hole's four sides meet only those wires.
inline BuiltShell block_with_hole() {
  std::vector<Point3> points;
  const double outer[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  const double inner[4][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  for (double z : {0.0, 1.0})
    for (const auto& xy : outer) points.emplace_back(xy[0], xy[1], z);
  for (double z : {0.0, 1.0})
    for (const auto& xy : inner) points.emplace_back(xy[0], xy[1], z);
  const std::vector<FaceLoops> faces{
      {{4, 5, 6, 7}, {12, 15, 14, 13}},  // top with its hole
      {{0, 3, 2, 1}, {8, 9, 10, 11}},    // bottom with its hole
      {{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{2, 3, 7, 6}}, {{3, 0, 4, 7}},
      {{9, 8, 12, 13}}, {{10, 9, 13, 14}}, {{11, 10, 14, 15}}, {{8, 11, 15, 12}},
  };
  return build_shell(points, faces);
}

// A prism over a regular polygon of n sides, its corners `radius` from
// (cx, cy), from z0 up to z1, facing out: n sides and two caps.
inline BuiltShell polygon_prism(std::size_t n, double radius = 1.0, double cx = 0.0,
                                double cy = 0.0, double z0 = 0.0, double z1 = 1.0) {
  std::vector<Point3> points;
  for (const double z : {z0, z1})
    for (std::size_t k = 0; k < n; ++k) {
      const double a = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
      points.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a), z);
    }
  std::vector<FaceLoops> loops;
  Loop bottom, top;
  for (std::size_t k = 0; k < n; ++k) {
    bottom.push_back((n - k) % n);
    top.push_back(n + k);
    loops.push_back({{k, (k + 1) % n, n + (k + 1) % n, n + k}});
  }
  loops.push_back({bottom});
  loops.push_back({top});
  return build_shell(points, loops);
}

// A torus about the z axis (radii `large` and `small`) of 2 · around ·
// across flat triangles, facing out: a closed shell of as many faces as a
// faceted file gives.
inline BuiltShell faceted_torus(std::size_t around, std::size_t across, double large = 10.0,
                                double small = 3.0) {
  std::vector<Point3> points;
  for (std::size_t i = 0; i < around; ++i)
    for (std::size_t j = 0; j < across; ++j) {
      const double u =
          2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(around);
      const double v =
          2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(across);
      const double w = large + small * std::cos(v);
      points.emplace_back(w * std::cos(u), w * std::sin(u), small * std::sin(v));
    }
  const auto at = [&](std::size_t i, std::size_t j) { return (i % around) * across + j % across; };
  std::vector<FaceLoops> faces;
  for (std::size_t i = 0; i < around; ++i)
    for (std::size_t j = 0; j < across; ++j) {
      faces.push_back({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
      faces.push_back({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
    }
  return build_shell(points, faces);
}

}  // namespace vantorel::kernel::topology::testing
