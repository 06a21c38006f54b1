#include "kernel/solid/sew/sew.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geometry/nurbs_curve.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point3;
using topology::Face;
using topology::testing::build_shell;
using topology::testing::cube_loops;
using topology::testing::cube_points;
using topology::testing::FaceLoops;

constexpr double kTol = 1.0 / 1024;  // exact in binary, so "exactly tol" is exact

std::size_t distinct_edges(const std::vector<Face>& faces) {
  std::unordered_set<topology::EdgeId> ids;
  topology::for_each_edge_use(faces, [&](std::size_t, const auto& e) { ids.insert(e.id()); });
  return ids.size();
}

// The cube with its top face built from vertices of its own, moved by `shift`.
std::vector<Face> cube_with_loose_top(Point3 shift) {
  const auto points = cube_points({0, 0, 0}, 1);
  auto loops = cube_loops();
  const FaceLoops top = loops[1];
  loops.erase(loops.begin() + 1);
  std::vector<Face> faces = build_shell(points, loops).faces;
  std::vector<Point3> moved;
  for (const Point3& p : points) moved.push_back(p + (shift - Point3(0, 0, 0)));
  faces.push_back(build_shell(moved, {top}).faces[0]);
  return faces;
}

TEST(Sew, ClosedFacesWithoutImprintComeBackUntouched) {
  const auto cube = build_shell(cube_points({0, 0, 0}, 1), cube_loops());
  auto sewn = sew_faces(false, kTol, cube.faces);
  ASSERT_TRUE(sewn);
  ASSERT_EQ(sewn->size(), 6u);
  EXPECT_EQ((*sewn)[0].surface_handle().address(), cube.faces[0].surface_handle().address());
  // Imprinted: always rebuilt.
  auto rebuilt = sew_faces(true, kTol, cube.faces);
  ASSERT_TRUE(rebuilt);
  EXPECT_NE((*rebuilt)[0].surface_handle().address(), cube.faces[0].surface_handle().address());
  EXPECT_FALSE(topology::check_solid_shell(*rebuilt));
}

TEST(Sew, VerticesCloserThanTheToleranceMergeAndTheirEdgesWithThem) {
  struct Case {
    double offset;
    bool closes;
  };
  for (const Case& c : {Case{0.999 * kTol, true}, Case{kTol, false}}) {
    auto sewn = sew_faces(false, kTol, cube_with_loose_top({c.offset, 0, 0}));
    ASSERT_TRUE(sewn) << c.offset;
    EXPECT_EQ(topology::check_solid_shell(*sewn) == std::nullopt, c.closes) << c.offset;
    EXPECT_EQ(distinct_edges(*sewn), c.closes ? 12u : 16u) << c.offset;
  }
}

TEST(Sew, ClustersKeepTheirFirstPoint) {
  // p1, p2 within tol, p2, p3 within tol, p1, p3 not: p3 stays apart.
  const std::vector<Point3> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.6 * kTol, 1, 0},
                                   {1.2 * kTol, 1, 0}};
  const auto shell = build_shell(points, {{{0, 1, 2}}, {{0, 1, 3}}, {{0, 1, 4}}});
  auto sewn = sew_faces(true, kTol, shell.faces);
  ASSERT_TRUE(sewn);
  std::unordered_set<topology::VertexId> vertices;
  topology::for_each_edge_use(*sewn, [&](std::size_t, const auto& e) {
    vertices.insert(e.front().id());
  });
  EXPECT_EQ(vertices.size(), 4u);
}

TEST(Sew, CollapsedEdgesAndFacesDisappear) {
  auto points = cube_points({0, 0, 0}, 1);
  points.push_back({0.1 * kTol, 0, 0});  // 8: beside vertex 0
  points.push_back({1, 1, 1 + 0.1 * kTol});
  points.push_back({1 + 0.1 * kTol, 1, 1});
  points.push_back({1, 1 + 0.1 * kTol, 1});  // 9–11: a speck beside vertex 7
  auto loops = cube_loops();
  loops[0] = {{0, 8, 2, 3, 1}};  // bottom with a tiny edge 0–8
  loops.push_back({{9, 10, 11}});
  const auto shell = build_shell(points, loops);
  auto sewn = sew_faces(false, kTol, shell.faces);
  ASSERT_TRUE(sewn);
  EXPECT_EQ(sewn->size(), 6u);
  EXPECT_EQ(distinct_edges(*sewn), 12u);
  EXPECT_FALSE(topology::check_solid_shell(*sewn));
}

TEST(Sew, EdgesThatBulgeApartStaySeparate) {
  // Two faces over the same two vertices whose middle edges run 0.5 apart.
  const std::vector<Point3> points{{0, 0, 0}, {1, 0, 0}, {0.5, 0.5, 0}, {0.5, 0.5 + 0.5, 0}};
  const auto shell = build_shell(points, {{{0, 1, 2}}, {{1, 0, 3}}});
  auto sewn = sew_faces(false, kTol, shell.faces);
  ASSERT_TRUE(sewn);
  EXPECT_EQ(distinct_edges(*sewn), 5u);
}

// The arc x² + y² = 1, z = 0, from (1, 0) to (0, 1) as a rational quadratic
// with weights 1, w, s²; w = s·√½ keeps it on the circle, s ≠ 1 runs its
// parameter unevenly along it.
topology::Curve conic_arc(double w, double s) {
  using core::Vector4;
  return geometry::NurbsCurve<Vector4>(geometry::KnotVec::bezier_knots(2),
                                       {Vector4(1, 0, 0, 1), Vector4(w, w, 0, w), Vector4(0, s * s, 0, s * s)});
}

// The quarter disc and the rest of the unit square beside it, each with
// edges of its own; they meet along the arc, which each face has as a curve
// of its own.
std::vector<Face> square_split_by(topology::Curve disc_arc, topology::Curve other_arc) {
  const geometry::Plane plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const auto face = [&](const std::vector<Point3>& corners, topology::Curve arc) {
    // corners[0] → corners[1] is the arc, the rest are lines.
    std::vector<topology::Vertex> v;
    for (const Point3& p : corners) v.emplace_back(p);
    topology::Wire w;
    w.push_back(topology::Edge(v[0], v[1], std::move(arc)));
    for (std::size_t i = 1; i < v.size(); ++i)
      w.push_back(topology::Edge(v[i], v[(i + 1) % v.size()],
                                 topology::Curve(geometry::Line<Point3>{corners[i], corners[(i + 1) % v.size()]})));
    return Face::try_new({std::move(w)}, topology::Surface(plane)).value();
  };
  return {face({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, std::move(disc_arc)),
          face({{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, std::move(other_arc))};
}

TEST(Sew, OneArcMadeTwiceMergesHoweverItsParameterRuns) {
  const double even = std::sqrt(0.5);
  const struct Case {
    const char* name;
    double w, s;  // the second face's arc
    std::size_t edges;
  } cases[] = {
      // Sampled at sixteenths, the uneven arc's longest chord stands 1.2e-2
      // off the arc, beyond the reach (10·tol, 9.8e-3); its curve does not.
      {"the same arc, run unevenly", 4.0 * even, 4.0, 5},
      {"the same arc, run evenly", even, 1.0, 5},
      // Its middle 2.1e-2 beyond the circle, past the reach.
      {"an arc bulging off it", 0.8, 1.0, 6},
  };
  for (const Case& c : cases) {
    auto sewn = sew_faces(false, kTol, square_split_by(conic_arc(even, 1.0), conic_arc(c.w, c.s)));
    ASSERT_TRUE(sewn) << c.name;
    EXPECT_EQ(distinct_edges(*sewn), c.edges) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::kernel::solid
