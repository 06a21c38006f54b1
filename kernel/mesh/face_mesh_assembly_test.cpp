#include "kernel/mesh/face_mesh_assembly.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "kernel/geometry/test_support.hpp"
#include "kernel/mesh/test_meshes.hpp"

namespace vantorel::kernel::mesh {
namespace {

using core::Vector3;
using geometry::testing::stop_text;
using testing::sv;

// A triangle counter-clockwise seen from +z, all corners with the given
// normal, plus one normal no face uses.
PolygonMesh ccw_triangle(const Vector3& normal) {
  PolygonMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.uv_coords = {{0, 0}, {1, 0}, {0, 1}};
  m.normals = {normal, normal, normal, {1, 0, 0}};
  m.tri_faces = {{sv(0, 0, 0), sv(1, 1, 1), sv(2, 2, 2)}};
  return m;
}

TEST(InvertWhenNormalsDisagree, AgreeingMeshStaysAsItIs) {
  const PolygonMesh input = ccw_triangle({0, 0, 1});
  PolygonMesh m = input;
  invert_when_normals_disagree(m);
  EXPECT_EQ(m, input);
}

TEST(InvertWhenNormalsDisagree, DisagreeingMeshTurnsInsideOutAndBackAgain) {
  const PolygonMesh input = ccw_triangle({0, 0, -1});
  PolygonMesh m = input;
  invert_when_normals_disagree(m);
  EXPECT_EQ(m.normals, (std::vector<Vector3>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {-1, 0, 0}}));
  EXPECT_EQ(m.tri_faces[0], (std::array{sv(2, 2, 2), sv(1, 1, 1), sv(0, 0, 0)}));
  EXPECT_EQ(m.positions, input.positions);
  EXPECT_EQ(m.uv_coords, input.uv_coords);

  // Normals and windings turned together: the total is negative again.
  invert_when_normals_disagree(m);
  EXPECT_EQ(m, input);
}

TEST(InvertWhenNormalsDisagree, ZeroTotalsAndNonFiniteFacesChangeNothing) {
  PolygonMesh no_normals = ccw_triangle({0, 0, -1});
  for (auto& v : no_normals.tri_faces[0]) v.nor.reset();
  const PolygonMesh before = no_normals;
  invert_when_normals_disagree(no_normals);
  EXPECT_EQ(no_normals, before);

  // An overflowing face is left out; the small disagreeing one decides.
  PolygonMesh m = ccw_triangle({0, 0, -1});
  const double huge = std::numeric_limits<double>::max();
  m.positions.insert(m.positions.end(), {{0, 0, 0}, {huge, 0, 0}, {0, huge, 0}});
  m.tri_faces.push_back({sv(3, std::nullopt, 0), sv(4, std::nullopt, 0), sv(5, std::nullopt, 0)});
  m.normals[0] = {0, 0, 1};  // the huge face alone would vote to keep
  m.tri_faces[0] = {sv(0, 0, 1), sv(1, 1, 1), sv(2, 2, 1)};
  invert_when_normals_disagree(m);
  EXPECT_EQ(m.normals[1], Vector3(0, 0, 1));
  EXPECT_EQ(m.tri_faces[0][0], sv(2, 2, 1));
}

TEST(InvertWhenNormalsDisagree, QuadsAndPolygonsVoteToo) {
  PolygonMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m.normals = {{0, 0, -1}};
  m.quad_faces = {{sv(0, std::nullopt, 0), sv(1), sv(2), sv(3)}};
  m.other_faces = {{sv(0), sv(1, std::nullopt, 0), sv(2), sv(3)}};
  invert_when_normals_disagree(m);
  EXPECT_EQ(m.normals[0], Vector3(0, 0, 1));
  EXPECT_EQ(m.quad_faces[0], (std::array{sv(3), sv(2), sv(1), sv(0, std::nullopt, 0)}));
  EXPECT_EQ(m.other_faces[0], (std::vector{sv(3), sv(2), sv(1, std::nullopt, 0), sv(0)}));
}

// Triangles and quads take their own unrolled path; on meshes of a few
// faces with scattered corners, normals and corners without a normal, every one
// must decide as the same faces given as polygons do.
TEST(InvertWhenNormalsDisagree, TrianglesAndQuadsDecideAsTheSamePolygonsDo) {
  std::mt19937_64 random(20261228);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  const auto point = [&] { return core::Point3(coordinate(random), coordinate(random), coordinate(random)); };
  int inverted = 0;
  for (int round = 0; round < 200; ++round) {
    PolygonMesh fixed_size, polygons;
    for (int i = 0; i < 8; ++i) fixed_size.positions.push_back(point());
    for (int i = 0; i < 3; ++i) fixed_size.normals.push_back(point().to_vec());
    polygons.positions = fixed_size.positions;
    polygons.normals = fixed_size.normals;
    const auto corner = [&](std::size_t pos) {
      const std::size_t n = random() % 4;  // 3: no normal
      return n < 3 ? sv(pos, std::nullopt, n) : sv(pos);
    };
    fixed_size.tri_faces = {{corner(0), corner(1), corner(2)}, {corner(3), corner(4), corner(5)}};
    fixed_size.quad_faces = {{corner(4), corner(5), corner(6), corner(7)}};
    for (const auto& t : fixed_size.tri_faces) polygons.other_faces.emplace_back(t.begin(), t.end());
    for (const auto& q : fixed_size.quad_faces) polygons.other_faces.emplace_back(q.begin(), q.end());
    const std::vector<Vector3> normals = fixed_size.normals;
    invert_when_normals_disagree(fixed_size);
    invert_when_normals_disagree(polygons);
    EXPECT_EQ(fixed_size.normals, polygons.normals) << "round " << round;
    inverted += fixed_size.normals != normals;
  }
  // Both outcomes occur, so the comparison says something either way.
  EXPECT_GT(inverted, 0);
  EXPECT_LT(inverted, 200);
}

// A triangle and the same triangle wound the other way, far from the
// origin, give terms that cancel but for their rounding, so the total's sign
// is that rounding's: the triangle path must decide as the polygon path
// does, operation for operation, on each of them. Every other round adds a
// third triangle with two corners in one point (its term is 0), so that the
// triangles do not pair up evenly.
TEST(InvertWhenNormalsDisagree, NearlyCancellingTrianglesDecideAsPolygonsToTheBit) {
  std::mt19937_64 random(20261229);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  const auto point = [&] {
    return core::Point3(1e3 + coordinate(random), -2e3 + coordinate(random), 5e2 + coordinate(random));
  };
  int inverted = 0;
  for (int round = 0; round < 200; ++round) {
    PolygonMesh triangles;
    for (int i = 0; i < 3; ++i) triangles.positions.push_back(point());
    triangles.normals = {Vector3(coordinate(random), coordinate(random), coordinate(random)),
                         Vector3(coordinate(random), coordinate(random), coordinate(random))};
    triangles.tri_faces = {{sv(0, std::nullopt, 0), sv(1, std::nullopt, 1), sv(2, std::nullopt, 0)},
                           {sv(1, std::nullopt, 1), sv(0, std::nullopt, 0), sv(2, std::nullopt, 0)}};
    if (round % 2 == 1) triangles.tri_faces.push_back({sv(2, std::nullopt, 1), sv(2), sv(0, std::nullopt, 0)});
    PolygonMesh polygons = triangles;
    polygons.tri_faces.clear();
    for (const auto& t : triangles.tri_faces) polygons.other_faces.emplace_back(t.begin(), t.end());
    const std::vector<Vector3> normals = triangles.normals;
    invert_when_normals_disagree(triangles);
    invert_when_normals_disagree(polygons);
    EXPECT_EQ(triangles.normals, polygons.normals) << "round " << round;
    inverted += triangles.normals != normals;
  }
  EXPECT_GT(inverted, 20);
  EXPECT_LT(inverted, 180);
}

TEST(FinishMeshEdit, ReplacesFaceListsAndValidatesOnlyWhenAsked) {
  auto bad_faces = [] {
    MeshFaceLists faces;
    faces.tri_faces = {{sv(0), sv(1), sv(3)}};
    faces.quad_faces = {{sv(0), sv(1), sv(2), sv(2)}};
    return faces;
  };
  PolygonMesh unchecked = ccw_triangle({0, 0, 1});
  finish_mesh_edit(unchecked, bad_faces(), MeshIndexCheck::kOff);
  EXPECT_EQ(unchecked.tri_faces, bad_faces().tri_faces);
  EXPECT_EQ(unchecked.quad_faces, bad_faces().quad_faces);
  EXPECT_TRUE(unchecked.other_faces.empty());

  PolygonMesh checked = ccw_triangle({0, 0, 1});
  EXPECT_EQ(stop_text([&] { finish_mesh_edit(checked, bad_faces(), MeshIndexCheck::kOn); }),
            "OutOfRange(StandardVertex { pos: 3, uv: None, nor: None })");

  PolygonMesh valid = ccw_triangle({0, 0, 1});
  MeshFaceLists good;
  good.other_faces = {{sv(2, 2, 3), sv(1, 1, 1), sv(0, 0, 0)}};
  EXPECT_EQ(stop_text([&] { finish_mesh_edit(valid, good, MeshIndexCheck::kOn); }), "<no stop>");
}

}  // namespace
}  // namespace vantorel::kernel::mesh
