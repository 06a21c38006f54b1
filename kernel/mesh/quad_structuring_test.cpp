#include "kernel/mesh/quad_structuring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/mesh/face_mesh_assembly.hpp"
#include "kernel/mesh/testing/test_meshes.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Point3;
using core::Vector3;
using geometry::testing::stop_text;

constexpr double kPi = 3.141592653589793;

// A corner whose pos, uv and nor are all i.
StandardVertex corner(std::size_t i) { return {i, i, i}; }

// Points with matching uv (x, y) and normals +z.
PolygonMesh mesh_of(const std::vector<Point3>& points) {
  PolygonMesh m;
  for (const Point3& p : points) {
    m.positions.push_back(p);
    m.uv_coords.push_back({p.x, p.y});
    m.normals.push_back({0, 0, 1});
  }
  return m;
}

TessellationOptions with_mode(StructuringMode mode) {
  TessellationOptions o;
  o.tolerance = 0.01;
  o.structuring = mode;
  return o;
}

// Two triangles on the diagonal of the unit square, the fourth corner
// lifted by `lift` along the first triangle's normal.
PolygonMesh diagonal_pair(double lift) {
  PolygonMesh m = mesh_of({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, lift}});
  m.tri_faces = {{corner(0), corner(1), corner(2)}, {corner(0), corner(2), corner(3)}};
  return m;
}

TEST(StructureFaceMesh, ModeNoneLeavesTheMeshEvenWithNegativeTolerances) {
  PolygonMesh m = diagonal_pair(0);
  const PolygonMesh before = m;
  TessellationOptions o = with_mode(StructuringMode::kNone);
  o.quad_plane_tolerance = -1;
  o.quad_score_limit = std::nan("");
  structure_face_mesh(m, o);
  EXPECT_EQ(m, before);
}

TEST(StructureFaceMesh, RefusesNegativeOrNaNLimits) {
  for (const auto& change : {+[](TessellationOptions& o) { o.quad_plane_tolerance = -1e-9; },
                             +[](TessellationOptions& o) { o.quad_score_limit = std::nan(""); }}) {
    TessellationOptions o = with_mode(StructuringMode::kPairTriangles);
    change(o);
    PolygonMesh m = diagonal_pair(0);
    EXPECT_EQ(stop_text([&] { structure_face_mesh(m, o); }), "tolerance must be no less than 0");
  }
}

TEST(StructureFaceMesh, PairsTheDiagonalPairUnlessTheApexIsTooFarAbove) {
  struct Case {
    double lift;
    bool merged;
  };
  for (const Case c : {Case{0.0, true}, Case{0.02, false}, Case{-0.02, true}}) {
    PolygonMesh m = diagonal_pair(c.lift);
    structure_face_mesh(m, with_mode(StructuringMode::kPairTriangles));
    if (c.merged) {
      EXPECT_TRUE(m.tri_faces.empty()) << c.lift;
      ASSERT_EQ(m.quad_faces.size(), 1u) << c.lift;
      EXPECT_EQ(m.quad_faces[0], (std::array{corner(0), corner(1), corner(2), corner(3)}));
    } else {
      EXPECT_EQ(m.tri_faces.size(), 2u) << c.lift;
      EXPECT_TRUE(m.quad_faces.empty()) << c.lift;
    }
    EXPECT_EQ(m.positions.size(), 4u);
  }
}

// A 3 × 3 grid of points, each of its four cells split on a diagonal:
// pairing rebuilds exactly the four cells (rectangles score 0 and go first).
TEST(StructureFaceMesh, PairingAGridRestoresItsCells) {
  std::vector<Point3> points;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) points.push_back({double(i), double(j), 0});
  PolygonMesh m = mesh_of(points);
  auto id = [](int i, int j) { return corner(std::size_t(i * 3 + j)); };
  std::set<std::set<std::size_t>> cells;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      m.tri_faces.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      m.tri_faces.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
      cells.insert({id(i, j).pos, id(i + 1, j).pos, id(i + 1, j + 1).pos, id(i, j + 1).pos});
    }
  structure_face_mesh(m, with_mode(StructuringMode::kPairTriangles));
  EXPECT_TRUE(m.tri_faces.empty());
  ASSERT_EQ(m.quad_faces.size(), 4u);
  std::set<std::set<std::size_t>> found;
  for (const auto& q : m.quad_faces) found.insert({q[0].pos, q[1].pos, q[2].pos, q[3].pos});
  EXPECT_EQ(found, cells);
  // Counter-clockwise like the triangles they came from.
  PolygonMesh upward = m;
  invert_when_normals_disagree(upward);
  EXPECT_EQ(upward, m);
}

TEST(StructureFaceMesh, EqualScoresGoToThePairFoundFirst) {
  // t1 = (0,0) (2,0) (1,1) can pair with t0 on its left or with t2, its
  // mirror image, on its right; both quads score exactly 2/sqrt(2).
  PolygonMesh m = mesh_of({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}});
  m.tri_faces = {{corner(0), corner(2), corner(3)},
                 {corner(0), corner(1), corner(2)},
                 {corner(1), corner(4), corner(2)}};
  TessellationOptions o = with_mode(StructuringMode::kPairTriangles);
  o.quad_score_limit = 2.0;
  structure_face_mesh(m, o);
  EXPECT_EQ(m.quad_faces, (std::vector{std::array{corner(0), corner(1), corner(2), corner(3)}}));
  EXPECT_EQ(m.tri_faces, (std::vector{std::array{corner(1), corner(4), corner(2)}}));
}

TEST(StructureFaceMesh, AllQuadsSplitsATriangleAroundItsCentroid) {
  const double h = std::sqrt(3.0) / 2;
  PolygonMesh m = mesh_of({{0, 0, 0}, {1, 0, 0}, {0.5, h, 0}});
  m.tri_faces = {{corner(0), corner(1), corner(2)}};
  structure_face_mesh(m, with_mode(StructuringMode::kAllQuads));

  EXPECT_TRUE(m.tri_faces.empty());
  EXPECT_EQ(m.positions.size(), 7u);
  EXPECT_EQ(m.uv_coords.size(), 7u);
  EXPECT_EQ(m.normals.size(), 7u);
  // Midpoints M01, M12, M20, then the centre.
  EXPECT_EQ(m.positions[3], Point3(0.5, 0, 0));
  EXPECT_EQ(m.positions[5], Point3(0.25, h / 2, 0));
  EXPECT_NEAR(m.positions[6].y, h / 3, 1e-15);
  EXPECT_EQ(m.normals[6], Vector3(0, 0, 1));
  const auto c = [](std::size_t i) { return corner(i); };
  EXPECT_EQ(m.quad_faces,
            (std::vector{std::array{c(0), c(3), c(6), c(5)}, std::array{c(1), c(4), c(6), c(3)},
                         std::array{c(2), c(5), c(6), c(4)}}));
  PolygonMesh again = m;
  invert_when_normals_disagree(again);
  EXPECT_EQ(again, m);
}

TEST(StructureFaceMesh, AllQuadsSharesMidpointsAndFallsBackForFlatCorners) {
  // Two triangles on one edge that do not pair (the apex is 0.5 above the
  // first triangle's plane): the shared edge's midpoint is made once.
  PolygonMesh m = mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5}});
  m.tri_faces = {{corner(0), corner(1), corner(2)}, {corner(2), corner(1), corner(3)}};
  structure_face_mesh(m, with_mode(StructuringMode::kAllQuads));
  EXPECT_EQ(m.quad_faces.size(), 6u);
  EXPECT_EQ(m.positions.size(), 4u + 3u + 1u + 2u + 1u);
  // M12 of the first triangle is M01 of the second (it runs 2 -> 1 there).
  EXPECT_EQ(m.quad_faces[1][1], corner(5));
  EXPECT_EQ(m.quad_faces[3], (std::array{corner(2), corner(5), corner(10), corner(9)}));

  // A triangle with a 176° corner keeps its corners as (v0, v1, v2, v2).
  const double a = 176.0 * kPi / 180.0;
  PolygonMesh flat = mesh_of({{0, 0, 0}, {1, 0, 0}, {1 + std::cos(kPi - a), std::sin(kPi - a), 0}});
  flat.tri_faces = {{corner(0), corner(1), corner(2)}};
  structure_face_mesh(flat, with_mode(StructuringMode::kAllQuads));
  EXPECT_EQ(flat.quad_faces, (std::vector{std::array{corner(0), corner(1), corner(2), corner(2)}}));
  EXPECT_EQ(flat.positions.size(), 3u);
}

TEST(FaceAdjacency, ThirdFaceOnAnEdgeLinksToTheFirstOnly) {
  PolygonMesh m = mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}});
  m.tri_faces = {{corner(0), corner(1), corner(2)},
                 {corner(1), corner(0), corner(3)},
                 {corner(0), corner(1), corner(4)}};
  const auto adjacency = face_adjacency(m);
  EXPECT_EQ(adjacency, (std::vector<std::vector<std::size_t>>{{1, 2}, {0}, {0}}));

  // uv plays no part in the edge key; nor does.
  PolygonMesh other_uv = m;
  other_uv.tri_faces[1][0].uv = 4;
  EXPECT_EQ(face_adjacency(other_uv), adjacency);
  PolygonMesh other_normal = m;
  other_normal.tri_faces[1][0].nor = 4;
  EXPECT_EQ(face_adjacency(other_normal), (std::vector<std::vector<std::size_t>>{{2}, {}, {0}}));
}

TEST(BlendNormal, AveragesOnlyWithinTheMergeAngle) {
  const double limit = std::cos(kPi / 4);
  const Vector3 c(0, 0, 1);
  auto tilted = [](double deg) {
    return Vector3(std::sin(deg * kPi / 180), 0, std::cos(deg * kPi / 180));
  };
  EXPECT_EQ(blend_normal(c, tilted(60), limit), c);
  const Vector3 b = blend_normal(c, tilted(30), limit);
  EXPECT_NEAR(b.x, std::sin(15 * kPi / 180), 1e-15);
  EXPECT_NEAR(core::magnitude(b), 1.0, 1e-15);
  const Vector3 opposite = blend_normal(c, -c, -1.0);  // sum vanishes
  EXPECT_EQ(opposite, c);
}

}  // namespace
}  // namespace vantorel::kernel::mesh
