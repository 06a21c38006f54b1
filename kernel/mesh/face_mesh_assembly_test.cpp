#include "kernel/mesh/face_mesh_assembly.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "kernel/geometry/testing/test_support.hpp"
#include "kernel/mesh/testing/test_meshes.hpp"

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

// A latitude-longitude sphere of triangles, as a face mesher makes them:
// `rows` × 2·rows cells, corners with the sphere's normals (outward, or
// inward), windings counter-clockwise seen from outside unless `reversed`;
// with `flipped_half`, the corners of the upper half take inward normals, so
// that the total nearly cancels.
struct SphereCase {
  double radius;
  core::Point3 centre;
  std::size_t rows;
  bool inward_normals;
  bool reversed;
  bool flipped_half;
};

PolygonMesh sphere_triangles(const SphereCase& c) {
  PolygonMesh m;
  const std::size_t cols = 2 * c.rows;
  constexpr double kPi = 3.141592653589793;
  for (std::size_t i = 0; i <= c.rows; ++i)
    for (std::size_t j = 0; j <= cols; ++j) {
      const double theta = kPi * static_cast<double>(i) / static_cast<double>(c.rows);
      const double phi = 2.0 * kPi * static_cast<double>(j) / static_cast<double>(cols);
      const Vector3 d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
      m.positions.push_back(c.centre + d * c.radius);
      const bool inward = c.inward_normals != (c.flipped_half && 2 * i < c.rows);
      m.normals.push_back(inward ? -d : d);
    }
  const auto node = [&](std::size_t i, std::size_t j) {
    const std::size_t k = i * (cols + 1) + j;
    return sv(k, std::nullopt, k);
  };
  for (std::size_t i = 0; i < c.rows; ++i)
    for (std::size_t j = 0; j < cols; ++j) {
      // Seen from outside, (θ, φ) runs clockwise: (i, j), (i, j+1), (i+1, j)
      // is counter-clockwise.
      std::array<StandardVertex, 3> t0{node(i, j), node(i + 1, j), node(i, j + 1)};
      std::array<StandardVertex, 3> t1{node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
      if (c.reversed) {
        std::swap(t0[1], t0[2]);
        std::swap(t1[1], t1[2]);
      }
      m.tri_faces.push_back(t0);
      m.tri_faces.push_back(t1);
    }
  return m;
}

// Triangle meshes may be decided from a cheaper sum with a proven bound;
// whatever path a mesh takes, it must decide as the same faces given as
// polygons (the exact sum, face by face) do: spheres of a few radii, far
// out or at the origin, with either winding and either normals, and with
// half their normals turned so that the total nearly cancels.
TEST(InvertWhenNormalsDisagree, TriangleMeshesDecideAsTheSamePolygonsDo) {
  const std::vector<SphereCase> cases{
      {1.0, {0, 0, 0}, 24, false, false, false},   {1.0, {0, 0, 0}, 24, false, true, false},
      {5.0, {0.3, -0.2, 0.1}, 40, true, false, false}, {2.0, {0, 0, 0}, 40, true, true, false},
      {1e-3, {1e6, -2e6, 5e5}, 16, false, false, false}, {1e-6, {3e8, 0, 0}, 12, false, true, false},
      {1e4, {-7, 2, 9}, 30, false, false, false},  {1.0, {0, 0, 0}, 24, false, false, true},
      {3.0, {1, 2, 3}, 25, true, true, true},      {1e-4, {1e7, 1e7, 1e7}, 25, false, false, true},
  };
  std::size_t inverted = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    PolygonMesh triangles = sphere_triangles(cases[k]);
    PolygonMesh polygons = triangles;
    polygons.tri_faces.clear();
    for (const auto& t : triangles.tri_faces) polygons.other_faces.emplace_back(t.begin(), t.end());
    const std::vector<Vector3> normals = triangles.normals;
    invert_when_normals_disagree(triangles);
    invert_when_normals_disagree(polygons);
    EXPECT_EQ(triangles.normals, polygons.normals) << "case " << k;
    for (std::size_t f = 0; f < triangles.tri_faces.size(); ++f) {
      const std::vector<StandardVertex> corners(triangles.tri_faces[f].begin(), triangles.tri_faces[f].end());
      ASSERT_EQ(corners, polygons.other_faces[f]) << "case " << k << " face " << f;
    }
    inverted += triangles.normals != normals;
  }
  // Both outcomes occur.
  EXPECT_GT(inverted, 2u);
  EXPECT_LT(inverted, cases.size() - 2);
}

// One large triangle against many small agreeing ones: the cheaper sum must
// follow the balance whichever way it tips, also when it tips by a hair.
TEST(InvertWhenNormalsDisagree, OneLargeDisagreeingTriangleDecidesAsPolygonsDo) {
  for (const double scale : {0.5, 0.999999, 1.0, 1.000001, 2.0}) {
    PolygonMesh triangles = sphere_triangles({1.0, {0, 0, 0}, 20, false, false, false});
    // The cheaper sum of the sphere, to size the disagreeing triangle.
    double sphere_total = 0.0;
    for (const auto& f : triangles.tri_faces) {
      const core::Point3& a = triangles.positions[f[0].pos];
      const Vector3 area = core::cross(triangles.positions[f[1].pos] - a, triangles.positions[f[2].pos] - a);
      sphere_total += core::dot(area, triangles.normals[*f[0].nor] + triangles.normals[*f[1].nor] +
                                          triangles.normals[*f[2].nor]);
    }
    // A triangle in z = 0 of area vector (0, 0, s), normals (0, 0, −1) at
    // its corners: its term is −3·s.
    const double side = std::sqrt(scale * sphere_total / 3.0);
    const std::size_t p = triangles.positions.size(), n = triangles.normals.size();
    triangles.positions.insert(triangles.positions.end(), {{0, 0, 0}, {side, 0, 0}, {0, side, 0}});
    triangles.normals.push_back({0, 0, -1});
    triangles.tri_faces.push_back({sv(p, std::nullopt, n), sv(p + 1, std::nullopt, n), sv(p + 2, std::nullopt, n)});
    PolygonMesh polygons = triangles;
    polygons.tri_faces.clear();
    for (const auto& t : triangles.tri_faces) polygons.other_faces.emplace_back(t.begin(), t.end());
    invert_when_normals_disagree(triangles);
    invert_when_normals_disagree(polygons);
    EXPECT_EQ(triangles.normals, polygons.normals) << "scale " << scale;
    // At 1 the balance is the rounding's.
    if (scale != 1.0) {
      EXPECT_EQ(triangles.normals.back() == Vector3(0, 0, 1), scale > 1.0) << "scale " << scale;
    }
  }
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
