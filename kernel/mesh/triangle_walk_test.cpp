/*
 * Checks the triangle walk's order and count on one small mesh, and the hash direction against
 * fixed values.
 */
#include "kernel/mesh/triangle_walk.hpp"

#include <gtest/gtest.h>

#include "kernel/mesh/hash_direction.hpp"
#include "kernel/mesh/testing/test_meshes.hpp"

namespace vantorel::kernel::mesh {
namespace {

using testing::sv;

TEST(TriangleWalk, TrianglesThenQuadsThenPolygonFans) {
  PolygonMesh m;
  // All positions coincide: the walk passes corners on without looking at coordinates, so
  // triangles without area are still listed.
  m.positions.assign(9, core::Point3(0, 0, 0));
  m.tri_faces = {{sv(8), sv(7), sv(6)}};
  m.quad_faces = {{sv(0), sv(1), sv(2), sv(3)}};
  // Two corners yield no triangle, five yield three; with the stored triangle and the quad's two
  // that makes the six expected.
  m.other_faces = {{sv(4), sv(5)}, {sv(0), sv(2), sv(4), sv(6), sv(8)}};
  const std::vector<TriangleCorners> expected = {{sv(8), sv(7), sv(6)}, {sv(0), sv(1), sv(2)},
                                                 {sv(0), sv(2), sv(3)}, {sv(0), sv(2), sv(4)},
                                                 {sv(0), sv(4), sv(6)}, {sv(0), sv(6), sv(8)}};
  EXPECT_EQ(triangle_list(m), expected);
  EXPECT_EQ(triangle_count(m), expected.size());
}

TEST(HashDirection, FixedUnitDirectionOfThePoint) {
  // Reference values of the defining formula, evaluated independently.
  struct Case {
    core::Point3 p;
    core::Vector3 expected;
  };
  // The origin has no direction of its own to normalise, yet a unit vector is expected there too.
  const Case cases[] = {
      {{1, 2, 3}, {-0.9853094629316559, 0.04788049684191173, 0.16392900987776216}},
      {{0, 0, 0}, {-0.4841436119529594, 0.8724440942811428, -0.0666803221280361}},
  };
  for (const Case& c : cases) {
    const core::Vector3 d = hash_direction(c.p);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(d[i], c.expected[i], 1e-15);
    EXPECT_NEAR(core::magnitude(d), 1.0, 1e-15);
  }
}

}  // namespace
}  // namespace vantorel::kernel::mesh
