#pragma once
// Hand-built planar solids for the face-deletion tests (tests only). Every
// face's loop turns counter-clockwise about its outward normal. Face
// numbers are fixed by the order given; each builder says which is which.
#include <cmath>
#include <cstddef>
#include <vector>

#include "kernel/topology/testing/test_solids.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter::testing {

using topology::testing::FaceLoops;

// A (2k + 1) × 3 × 1 block with k unit square holes through it, hole i over
// [2i + 1, 2i + 2] × [1, 2]. Faces: 0 top (one hole loop per hole),
// 1 bottom, 2–5 outer sides, then the four walls of hole i at 6 + 4i.
// Volume 3·(2k + 1) − k.
inline topology::Shell block_with_square_holes(std::size_t k) {
  std::vector<core::Point3> points;
  const double w = static_cast<double>(2 * k + 1);
  for (double z : {0.0, 1.0})
    for (const auto& xy : {std::pair{0.0, 0.0}, {w, 0.0}, {w, 3.0}, {0.0, 3.0}})
      points.emplace_back(xy.first, xy.second, z);
  for (std::size_t i = 0; i < k; ++i) {
    const double x = static_cast<double>(2 * i + 1);
    for (double z : {0.0, 1.0})
      for (const auto& xy : {std::pair{x, 1.0}, {x + 1, 1.0}, {x + 1, 2.0}, {x, 2.0}})
        points.emplace_back(xy.first, xy.second, z);
  }
  FaceLoops top{{4, 5, 6, 7}}, bottom{{0, 3, 2, 1}};
  std::vector<FaceLoops> walls;
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t b = 8 + 8 * i;
    top.push_back({b + 4, b + 7, b + 6, b + 5});
    bottom.push_back({b, b + 1, b + 2, b + 3});
    walls.push_back({{b + 1, b, b + 4, b + 5}});
    walls.push_back({{b + 2, b + 1, b + 5, b + 6}});
    walls.push_back({{b + 3, b + 2, b + 6, b + 7}});
    walls.push_back({{b, b + 3, b + 7, b + 4}});
  }
  std::vector<FaceLoops> faces{top, bottom, {{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{2, 3, 7, 6}},
                               {{3, 0, 4, 7}}};
  faces.insert(faces.end(), walls.begin(), walls.end());
  return topology::Shell{topology::testing::build_shell(points, faces).faces};
}

// A 3 × 3 × 1 block with a 1 × 1 × 1 box standing on its top over
// [1, 2] × [1, 2]. Faces: 0 top (with the box's footprint as a hole),
// 1 bottom, 2–5 sides, 6–9 the box's walls, 10 the box's top. Volume 10.
inline topology::Shell block_with_boss() {
  std::vector<core::Point3> points;
  for (double z : {0.0, 1.0})
    for (const auto& xy : {std::pair{0.0, 0.0}, {3.0, 0.0}, {3.0, 3.0}, {0.0, 3.0}})
      points.emplace_back(xy.first, xy.second, z);
  for (double z : {1.0, 2.0})
    for (const auto& xy : {std::pair{1.0, 1.0}, {2.0, 1.0}, {2.0, 2.0}, {1.0, 2.0}})
      points.emplace_back(xy.first, xy.second, z);
  const std::vector<FaceLoops> faces{
      {{4, 5, 6, 7}, {8, 11, 10, 9}}, {{0, 3, 2, 1}},
      {{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{2, 3, 7, 6}}, {{3, 0, 4, 7}},
      {{8, 9, 13, 12}}, {{9, 10, 14, 13}}, {{10, 11, 15, 14}}, {{11, 8, 12, 15}},
      {{12, 13, 14, 15}},
  };
  return topology::Shell{topology::testing::build_shell(points, faces).faces};
}

// The 2-cube from the origin with the edge along y at x = 2, z = 2 cut off
// by a 0.5 chamfer. Faces: 0 end y = 0, 1 end y = 2, 2 bottom, 3 side
// x = 2, 4 chamfer, 5 top, 6 side x = 0. Volume 7.75.
inline topology::Shell chamfered_cube() {
  std::vector<core::Point3> points;
  for (double y : {0.0, 2.0})
    for (const auto& xz :
         {std::pair{0.0, 0.0}, {2.0, 0.0}, {2.0, 1.5}, {1.5, 2.0}, {0.0, 2.0}})
      points.emplace_back(xz.first, y, xz.second);
  const std::vector<FaceLoops> faces{
      {{0, 1, 2, 3, 4}}, {{5, 9, 8, 7, 6}}, {{1, 0, 5, 6}}, {{2, 1, 6, 7}},
      {{3, 2, 7, 8}},    {{4, 3, 8, 9}},    {{0, 4, 9, 5}},
  };
  return topology::Shell{topology::testing::build_shell(points, faces).faces};
}

// The same cube with that edge rounded instead, radius 0.5: face 4 is a
// quarter cylinder about the line x = z = 1.5, tangent to faces 3 and 5,
// and the ends carry quarter-circle edges. Volume 8 − 2·(0.25 − π/16).
inline topology::Shell filleted_cube() {
  topology::Shell shell = chamfered_cube();
  topology::Face& strip = shell.faces[4];
  // The strip walks 3→2 (end y = 0), 2→7, 7→8 (end y = 2), 8→3; the two
  // end edges become arcs about the rounded corner.
  for (std::size_t k : {std::size_t{0}, std::size_t{2}}) {
    const topology::Edge& e = strip.boundaries()[0].at(k);
    const core::Point3 a = e.vertices().first.point(), b = e.vertices().second.point();
    const double w = std::sqrt(0.5);
    const core::Point3 corner(2.0, a.y, 2.0);
    std::vector<core::Vector4> cps{{a.x, a.y, a.z, 1.0},
                                   {corner.x * w, corner.y * w, corner.z * w, w},
                                   {b.x, b.y, b.z, 1.0}};
    topology::Shared<topology::Curve> cell = e.curve_handle();
    cell.set(topology::Curve(
        geometry::NurbsCurve<core::Vector4>(geometry::KnotVec::bezier_knots(2), std::move(cps))));
  }
  // The profile runs from y = 2 to y = 0 so that the normal points away
  // from the axis.
  strip.set_surface_handle(topology::Shared<geometry::Surface>(
      geometry::Surface(geometry::RevolutedCurve{geometry::RevolutionSurface{
          topology::Curve(geometry::Line<core::Point3>{core::Point3(2, 2, 1.5),
                                                       core::Point3(2, 0, 1.5)}),
          geometry::Revolution{core::Point3(1.5, 0, 1.5), core::Vector3(0, 1, 0)}}})));
  return shell;
}

// The 2-cube with the three edges at the corner (2, 2, 2) chamfered by 0.5
// and the corner itself cut by a triangle on x + y + z = 5. Faces: 0 z = 0,
// 1 y = 0, 2 x = 0 (pentagons), 3 x = 2, 4 y = 2, 5 z = 2, 6–8 the strips
// along z, y and x, 9 the triangle, which meets only the strips.
inline topology::Shell corner_chamfered_cube() {
  const std::vector<core::Point3> points{
      {0, 0, 0},     {2, 0, 0},     {0, 2, 0},     {0, 0, 2},     {2, 1.5, 0},
      {1.5, 2, 0},   {2, 0, 1.5},   {1.5, 0, 2},   {0, 2, 1.5},   {0, 1.5, 2},
      {2, 1.5, 1.5}, {1.5, 2, 1.5}, {1.5, 1.5, 2},
  };
  const std::vector<FaceLoops> faces{
      {{0, 2, 5, 4, 1}}, {{0, 1, 6, 7, 3}}, {{0, 3, 9, 8, 2}}, {{1, 4, 10, 6}},
      {{2, 8, 11, 5}},   {{3, 7, 12, 9}},   {{4, 5, 11, 10}},  {{6, 10, 12, 7}},
      {{8, 9, 12, 11}},  {{10, 11, 12}},
  };
  return topology::Shell{topology::testing::build_shell(points, faces).faces};
}

}  // namespace vantorel::kernel::adapter::testing
