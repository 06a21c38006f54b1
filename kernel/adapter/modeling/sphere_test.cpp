/*
 * Checks the ball from its refusals through its topology to its measured volume and area. The
 * first and last tests form a pair: a bad radius or centre is reported as invalid even under a
 * raised cancel flag, while good input under the same flag yields the cancelled error. The tests
 * between them unpack the handle into its solid, count how edges and vertices are shared, and
 * compare mesh measurements with the closed formulas.
 */
#include "kernel/adapter/modeling/sphere.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/face_mass_properties.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Sphere, RefusesRadiiAndCentresBeforeAnyWorkEvenWhenCancelled) {
  struct Case {
    Point3 centre;
    double radius;
    std::string shown;
  };
  // The first radius equals the limit and is refused because the bound is strict. The last two
  // cases have a good radius and a bad centre, yet the message still speaks of the radius and
  // shows the good value.
  const std::vector<Case> cases = {
      {{0, 0, 0}, 1e-6, "0.000001"}, {{0, 0, 0}, 0.0, "0"},   {{0, 0, 0}, -2.0, "-2"},
      {{0, 0, 0}, kNaN, "NaN"},      {{kInf, 0, 0}, 1.0, "1"}, {{0, kNaN, 0}, 0.5, "0.5"},
  };
  for (const bool cancelled : {false, true}) {
    // Each pass has its own token, so the flag raised in the second pass cannot have affected the
    // first. The scope is in place before the flag is raised.
    const CancelToken token = CancelToken::make();
    const CancelScope scope(token);
    if (cancelled) token.cancel();
    for (const Case& c : cases) {
      const KernelResult<api::ShapeHandle> ball = sphere_operation(c.centre, c.radius);
      ASSERT_FALSE(ball.has_value()) << c.shown;
      EXPECT_EQ(ball.error(),
                KernelError::invalid("sphere radius must be positive (got " + c.shown + ")"))
          << c.shown << (cancelled ? " cancelled" : "");
    }
  }
  // Just above the limit of 1e-6, so this radius is accepted.
  EXPECT_TRUE(sphere_operation({0, 0, 0}, 1.0000001e-6).has_value());
  // These radii pass the positive check and fail a later one. Infinity must be caught before the
  // model-space test, which it would also fail with a different text. The 1e150 case pins that the
  // number is written out in full, as a 1 with 150 zeros, not with an exponent.
  const struct {
    Point3 centre;
    double radius;
    std::string message;
  } beyond[] = {
      {{0, 0, 0}, kInf, "sphere radius must be finite (got inf)"},
      {{0, 0, 0}, 1e150,
       "sphere must lie within 1000000000000 of the origin (got radius 1" + std::string(150, '0') +
           ")"},
      {{0, 0, -1e12}, 1, "sphere must lie within 1000000000000 of the origin (got radius 1)"},
  };
  for (const auto& c : beyond) {
    const KernelResult<api::ShapeHandle> ball = sphere_operation(c.centre, c.radius);
    ASSERT_FALSE(ball.has_value()) << c.message;
    EXPECT_EQ(ball.error(), KernelError::invalid(c.message));
  }
}

TEST(Sphere, UnitBallHasItsPolesAndSeamsInTheSkewedFrame) {
  const KernelResult<api::ShapeHandle> ball = sphere_operation({0, 0, 0}, 1.0);
  ASSERT_TRUE(ball.has_value()) << ball.error();
  const topology::Solid& solid = *solid_from_shape(ball.value()).value();
  ASSERT_EQ(solid.boundaries().size(), 1u);
  const std::vector<topology::Face>& faces = solid.boundaries()[0].faces;
  ASSERT_EQ(faces.size(), 4u);
  // Every meridian is used once in each direction; the two poles are the
  // only vertices.
  std::map<topology::EdgeId, std::pair<int, int>> uses;
  std::map<topology::VertexId, Point3> vertices;
  for (const topology::Face& f : faces)
    f.for_each_walked_edge([&](const topology::Edge& e) {
      // A new id starts at (0, 0), so an edge walked in one direction alone would end as (1, 0) or
      // (0, 1) and fail the comparison below.
      auto& [forward, backward] = uses[e.id()];
      ++(e.orientation() ? forward : backward);
      // Recording the front vertex is enough to find both poles: a meridian walked down starts at
      // the north pole, and walked back up at the south pole. A repeated id keeps its first point.
      vertices.emplace(e.front().id(), e.front().point());
    });
  EXPECT_EQ(uses.size(), 4u);
  for (const auto& [id, count] : uses) EXPECT_EQ(count, std::make_pair(1, 1));
  EXPECT_EQ(vertices.size(), 2u);
  EXPECT_EQ(topology::shell_condition_of_faces(faces), topology::ShellCondition::Closed);
  const Point3 north(0.19557108316146984, 0.30732598782516696, 0.9312908721974755);
  const Point3 south(-0.19557108316146973, -0.30732598782516696, -0.9312908721974755);
  // The first edge of the first lune is meridian 0 walked from north to south, so its front and
  // back are the two poles in that order.
  const topology::Edge& first = faces[0].boundaries()[0].at(0);
  EXPECT_LT(core::magnitude(first.front().point() - north), 1e-15);
  EXPECT_LT(core::magnitude(first.back().point() - south), 1e-15);
  // Halfway along its parameters the half circle is at the equator, which for azimuth 0 on the
  // unit ball is the frame's x vector itself.
  const auto [t0, t1] = first.curve().parameter_range();
  EXPECT_LT(core::magnitude(first.curve().evaluate((t0 + t1) / 2) -
                            Point3(0.97313231087452, -0.17847985578033226, -0.14545943287613952)),
            1e-12);
  EXPECT_TRUE(validity_check(solid, {}).valid);
  for (const topology::Face& f : faces) {
    EXPECT_EQ(f.stable_id(), 0u);
    EXPECT_TRUE(f.orientation());
  }
}

TEST(Sphere, VolumeAndAreaMatchTheBallWithinTheMeshBound) {
  struct Case {
    Point3 centre;
    double radius;
  };
  const double tolerance = 1e-3;
  for (const Case& c : {Case{{0, 0, 0}, 1.0}, Case{{1, -2, 3}, 2.5}, Case{{-40, 7, 0.5}, 0.01}}) {
    const KernelResult<api::ShapeHandle> ball = sphere_operation(c.centre, c.radius);
    ASSERT_TRUE(ball.has_value()) << c.radius << ": " << ball.error();
    const topology::Solid& solid = *solid_from_shape(ball.value()).value();
    const double r = c.radius;
    // The small ball needs a finer mesh: radius 0.01 gives 1e-4, while radii 1 and 2.5 keep 1e-3.
    const double tol = std::min(tolerance, r / 100);
    const double volume = solid_signed_volume(solid.boundaries(), tol);
    // The mesh is inscribed, so it encloses less than the ball. The chord
    // tolerance holds along each division; across a cell's diagonal the sag
    // may reach twice that, which bounds the missing volume by 2·tol·area.
    const double exact = 4.0 / 3.0 * std::numbers::pi * r * r * r;
    EXPECT_LT(volume, exact) << r;
    // For the unit ball the allowance is 2 · 0.001 · 4π, about 0.025 below an exact volume of
    // about 4.189.
    EXPECT_GT(volume, exact - 2 * tol * 4 * std::numbers::pi * r * r) << r;
    const meshing::MeshShell meshed = tessellate_shells(solid.boundaries()[0].faces, tol);
    double area = 0.0;
    for (const topology::MeshedFace& f : meshed.faces) {
      const std::optional<mesh::PolygonMesh> m = f.surface();
      ASSERT_TRUE(m.has_value()) << r;
      area += mass_properties(*m, f.orientation()).area;
    }
    // The allowance is the change in 4πr² when r changes by tol, namely 8πr·tol: about 0.025 for
    // the unit ball, whose area is about 12.566.
    EXPECT_NEAR(area, 4 * std::numbers::pi * r * r, 8 * std::numbers::pi * r * tol) << r;
  }
}

TEST(Sphere, ARaisedCancelFlagDropsTheBuiltBall) {
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  // The centre and radius pass the refusals, so here the raised flag decides the result.
  const KernelResult<api::ShapeHandle> ball = sphere_operation({0, 0, 0}, 1.0);
  ASSERT_FALSE(ball.has_value());
  EXPECT_EQ(ball.error(), cancelled_error());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
