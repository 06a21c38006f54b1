// The display meshes of a ball cut from, intersected and united with a
// block, against the body's own surfaces: every face's mesh area against its
// exact area, the meshes' enclosed volume against the closed form, and every
// mesh vertex on the body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/display_tessellation.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/testing/ball_in_block_test_support.hpp"
#include "kernel/adapter/queries/flux_volume.hpp"
#include "kernel/adapter/queries/testing/turned_body_test_support.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using testing::made;

// Signed distance to the block (0,0,0)–(10,10,10): negative inside.
double block_distance(const Point3& p) {
  double outside = 0.0, inside = -1e300;
  for (int a = 0; a < 3; ++a) {
    const double d = std::max(-p[a], p[a] - 10.0);
    inside = std::max(inside, d);
    if (d > 0) outside += d * d;
  }
  return inside > 0 ? std::sqrt(outside) : inside;
}

// The ball's frame tilts its poles so that about r 5.3689 they lie on the
// block's top and bottom sides: the boolean merges such a pole into the
// side's crossing beside it, the vertex 3e-6 to 7e-5 off the pole. The walk
// round such a cap piece in (u, v) took the vertex at two pairs a quarter
// turn apart, left the loop open and closed it round the far side of the
// ball: a piece of 3.2 mm² meshed as 227 mm², 9.02 mm² as 15.7 mm², the
// union's meshes enclosing 1556 mm³ where it holds 1013.46.
TEST(BallBlockMeshes, FacesMeshTheirOwnAreasWithAPoleBesideASide) {
  for (const testing::BallInBlock& b : testing::balls_with_a_pole_beside_a_side()) {
    for (const testing::BallBlockAnswer& op : testing::ball_block_answers(b)) {
      const ShapeHandle body = made(boolean_operation(made(box_operation({0, 0, 0}, {10, 10, 10})),
                                                      made(sphere_operation(b.centre, b.r)), op.kind));
      std::vector<double> exact;
      for (const topology::Shell& shell : solid_from_shape(body).value()->boundaries()) {
        const auto areas = shell_flux_face_areas(shell);
        ASSERT_TRUE(areas);
        exact.insert(exact.end(), areas->begin(), areas->end());
      }
      double whole = 0.0;
      for (const double a : exact) whole += a;
      // The display's finest chord for this block, and a coarser one.
      for (const double tolerance : {0.002, 0.01}) {
        SCOPED_TRACE(std::string(op.name) + " ball r " + base::plain_number(b.r) + " at x " +
                     base::plain_number(b.centre.x) + ", chord " + base::plain_number(tolerance));
        const auto meshed = tessellate_body(body, tolerance);
        ASSERT_TRUE(meshed) << meshed.error();
        const meshing::DisplayMesh& m = meshed.value();
        ASSERT_EQ(m.face_ranges.size(), exact.size());
        const auto at = [&](std::uint32_t i) {
          return Point3(m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]);
        };
        double volume = 0.0, farthest = 0.0;
        for (std::size_t f = 0; f < exact.size(); ++f) {
          double area = 0.0;
          const auto [first, count] = m.face_ranges[f];
          for (std::uint32_t t = first; t < first + count; t += 3) {
            const Point3 p = at(m.indices[t]), q = at(m.indices[t + 1]), s = at(m.indices[t + 2]);
            area += 0.5 * core::magnitude(core::cross(q - p, s - p));
            volume += core::dot(p - Point3::origin(),
                                core::cross(q - Point3::origin(), s - Point3::origin())) / 6;
            for (const Point3& x : {p, q, s}) {
              const double ball = core::magnitude(x - b.centre) - b.r, block = block_distance(x);
              const double d = op.kind == api::BooleanKind::Cut         ? std::max(block, -ball)
                               : op.kind == api::BooleanKind::Intersect ? std::max(block, ball)
                                                                        : std::min(block, ball);
              farthest = std::max(farthest, std::abs(d));
            }
          }
          // Chords cut a face short by the order of its size times the
          // chord tolerance.
          EXPECT_NEAR(area, exact[f], 2 * tolerance * std::sqrt(exact[f]) + 1e-3 * exact[f])
              << "face " << f;
        }
        EXPECT_LE(farthest, tolerance);
        // The chords' sag, at most the tolerance, over the curved part.
        EXPECT_NEAR(volume, op.volume, tolerance * whole);
      }
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
