/*
 * Tests mesh_mass_properties and BoundingBox::union_with on small inputs whose results can be
 * worked out by hand. A unit cube and a lone triangle serve as building blocks, which the tests
 * turn inward, shift or extend with bad data before measuring. The union cases run from a table,
 * each comparing one merged box with the expected one.
 */
#include "kernel/meshing/display_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace vantorel::kernel::meshing {
namespace {

using core::Point3;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The unit cube on its eight corners (index = x + 2y + 4z), twelve
// triangles wound outward.
DisplayMesh unit_cube() {
  // Bit 0 of the index gives x, bit 1 y and bit 2 z, so corner 3 is (1, 1, 0). The normals are
  // placeholders that the measurement does not read.
  DisplayMesh m;
  for (int i = 0; i < 8; ++i) {
    m.positions.insert(m.positions.end(), {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    m.normals.insert(m.normals.end(), {0, 0, 1});
  }
  m.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
               2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  return m;
}

DisplayMesh turned_inward(DisplayMesh m) {
  // Swapping two corners reverses the winding: the signed volume changes sign, the area stays.
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) std::swap(m.indices[t + 1], m.indices[t + 2]);
  return m;
}

// Expects nine numbers, three per corner, to match the indices 0, 1, 2.
DisplayMesh lone_triangle(std::vector<float> corners) {
  DisplayMesh m;
  m.positions = std::move(corners);
  m.normals.assign(m.positions.size(), 0.0f);
  m.indices = {0, 1, 2};
  return m;
}

MeshMassProperties measure(const DisplayMesh& m) { return mesh_mass_properties(std::span(&m, 1)); }

TEST(MeshMassProperties, UnitCubeEitherWay) {
  const BoundingBox unit{{0, 0, 0}, {1, 1, 1}};
  for (const double sign : {1.0, -1.0}) {
    const MeshMassProperties p = measure(sign > 0 ? unit_cube() : turned_inward(unit_cube()));
    // The six triangles touching corner 0, the origin, add no volume; the other six add 1/6 each.
    EXPECT_DOUBLE_EQ(p.volume, sign);
    EXPECT_DOUBLE_EQ(p.area, 6.0);
    EXPECT_EQ(p.bbox, unit);
    EXPECT_NEAR(p.centroid.x, 0.5, 1e-15);
    EXPECT_NEAR(p.centroid.y, 0.5, 1e-15);
    EXPECT_NEAR(p.centroid.z, 0.5, 1e-15);
  }
}

TEST(MeshMassProperties, SingleTrianglesAgainstTheOrigin) {
  // The triangle's plane passes through the origin, so the volume is exactly 0 and the centroid
  // keeps its default instead of becoming the triangle's own.
  const MeshMassProperties flat = measure(lone_triangle({0, 0, 0, 2, 0, 0, 0, 2, 0}));
  EXPECT_EQ(flat.volume, 0.0);
  EXPECT_EQ(flat.area, 2.0);
  EXPECT_EQ(flat.centroid, Point3(0, 0, 0));

  // The triple product of the unit axes is 1, giving 1/6; each centroid coordinate is (1 + 0 + 0)
  // / 4.
  const MeshMassProperties corner = measure(lone_triangle({1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_DOUBLE_EQ(corner.volume, 1.0 / 6.0);
  EXPECT_DOUBLE_EQ(corner.centroid.x, 0.25);
  EXPECT_DOUBLE_EQ(corner.centroid.z, 0.25);
}

TEST(MeshMassProperties, SeveralMeshesAddUpAndEmptyListsGiveNothing) {
  DisplayMesh shifted = unit_cube();
  // Every third number is an x, so the second cube spans 2 to 3 and the joint centroid lies at
  // (0.5 + 2.5) / 2 = 1.5.
  for (std::size_t k = 0; k < shifted.positions.size(); k += 3) shifted.positions[k] += 2.0f;
  const std::vector<DisplayMesh> both{unit_cube(), shifted};
  const MeshMassProperties p = mesh_mass_properties(both);
  EXPECT_DOUBLE_EQ(p.volume, 2.0);
  EXPECT_DOUBLE_EQ(p.area, 12.0);
  EXPECT_NEAR(p.centroid.x, 1.5, 1e-14);
  EXPECT_EQ(p.bbox, (BoundingBox{{0, 0, 0}, {3, 1, 1}}));

  const MeshMassProperties none = mesh_mass_properties({});
  EXPECT_TRUE(none.bbox.empty());
  EXPECT_EQ(none.bbox, BoundingBox{});
  EXPECT_EQ(none.volume, 0.0);
  EXPECT_EQ(none.area, 0.0);
  EXPECT_EQ(none.centroid, Point3(0, 0, 0));
}

// Edge points widen the box only; non-finite points widen nothing; a
// triangle naming a vertex beyond the positions is passed over, unread.
TEST(MeshMassProperties, BoxTakesFinitePointsAndBadTrianglesAreSkipped) {
  DisplayMesh m = unit_cube();
  // One finite point, one with an infinite x whose 9s must not reach the box, and two numbers that
  // make no point.
  m.edge_points = {5, -1, 0.5f, std::numeric_limits<float>::infinity(), 9, 9, 1, 1};
  // Becomes vertex 8, which no triangle uses; index 9 below is therefore the first one out of
  // range.
  m.positions.insert(m.positions.end(), {std::numeric_limits<float>::quiet_NaN(), 20, 20});
  m.normals.insert(m.normals.end(), {0, 0, 1});
  m.indices.insert(m.indices.end(), {0, 1, 9, 4294967295u, 2, 3});
  m.indices.push_back(1);  // not a whole triple
  const MeshMassProperties p = measure(m);
  EXPECT_EQ(p.bbox, (BoundingBox{{0, -1, 0}, {5, 1, 1}}));
  EXPECT_DOUBLE_EQ(p.volume, 1.0);
  EXPECT_DOUBLE_EQ(p.area, 6.0);
}

struct UnionCase {
  const char* name;
  BoundingBox a, b, expected;
};

TEST(BoundingBox, UnionIgnoresEmptyAndNonFiniteBoxesAndNeverTakesNaN) {
  const BoundingBox empty;
  const BoundingBox unit{{0, 0, 0}, {1, 1, 1}};
  // A NaN left in a result would fail its case, since NaN equals nothing, not even itself. In the
  // inverted case only y is reversed; empty() looks at x alone, so that box still counts.
  const std::vector<UnionCase> cases{
      {"empty with a box", empty, unit, unit},
      {"a box with empty", unit, empty, unit},
      {"empty with an infinite box", empty, {{0, 0, 0}, {kInf, 1, 1}}, empty},
      {"a box with a NaN box", unit, {{kNaN, 0, 0}, {3, 3, 3}}, unit},
      {"grows per axis", unit, {{-1, 0.5, 0.5}, {0.5, 0.5, 4}}, {{-1, 0, 0}, {1, 1, 4}}},
      {"a NaN of the box gives way", {{kNaN, 0, 0}, {1, 1, 1}}, {{-2, 0, 0}, {0, 0, 0}},
       {{-2, 0, 0}, {1, 1, 1}}},
      {"both corners of an inverted axis count", unit, {{0, 5, 0}, {1, -5, 1}},
       {{0, -5, 0}, {1, 5, 1}}},
  };
  for (const UnionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a.union_with(c.b), c.expected);
  }
}

}  // namespace
}  // namespace vantorel::kernel::meshing
