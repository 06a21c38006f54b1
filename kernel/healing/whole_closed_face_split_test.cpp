#include "kernel/healing/whole_closed_face_split.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/healing/robust_split.hpp"
#include "kernel/healing/testing/healing_test_shells.hpp"

namespace vantorel::kernel::healing {
namespace {

constexpr double kPi = std::numbers::pi;

// One face on a sphere of radius 2 about (1, 0, 0) and no boundary, the
// way a face bounded by a vertex loop arrives from a STEP file.
topology::CompressedShell wireless_sphere(bool processor_orientation, bool face_orientation) {
  topology::CompressedShell shell;
  shell.faces.push_back(topology::CompressedFace{
      {},
      face_orientation,
      geometry::Surface(geometry::SphericalSurface{geometry::Sphere{core::Point3(1, 0, 0), 2.0},
                                                   core::Matrix4::identity(),
                                                   processor_orientation})});
  return shell;
}

TEST(WholeClosedFaceSplit, AWirelessSphereBecomesFourLunesOfAClosedSolid) {
  // Both parameter orders and both face orientations give a closed shell
  // of the sphere's volume, enclosed the way the face's normal points.
  for (const bool processor : {true, false})
    for (const bool face : {true, false}) {
      SCOPED_TRACE(::testing::Message() << processor << face);
      auto shell = robust_split(wireless_sphere(processor, face), 4.0);
      ASSERT_TRUE(shell) << to_string(shell.error());
      ASSERT_EQ(shell->faces.size(), 4u);
      for (const topology::Face& lune : shell->faces) {
        ASSERT_EQ(lune.boundaries().size(), 1u);
        EXPECT_EQ(lune.boundaries()[0].size(), 2u);
      }
      EXPECT_EQ(topology::check_solid_shell(shell->faces), std::nullopt);
      const double volume = (processor == face ? 1.0 : -1.0) * 4.0 / 3.0 * kPi * 8.0;
      EXPECT_NEAR(testing::meshed_volume(*shell, 0.005), volume, 0.02 * std::abs(volume));
    }
}

TEST(WholeClosedFaceSplit, AWholeTorusBecomesFourQuartersOfAClosedSolid) {
  // Torus R 3, r 1 about (0, 0, 1): volume 2π²Rr².
  for (const bool face : {true, false}) {
    SCOPED_TRACE(face);
    topology::CompressedShell shell;
    shell.faces.push_back(topology::CompressedFace{
        {},
        face,
        geometry::Surface(geometry::ToroidalSurface{geometry::Torus{core::Point3(0, 0, 1), 3.0, 1.0},
                                                    core::Matrix4::identity(), true})});
    auto healed = robust_split(std::move(shell), 8.0);
    ASSERT_TRUE(healed) << to_string(healed.error());
    ASSERT_EQ(healed->faces.size(), 4u);
    for (const topology::Face& quarter : healed->faces) EXPECT_EQ(quarter.boundaries().at(0).size(), 4u);
    EXPECT_EQ(topology::check_solid_shell(healed->faces), std::nullopt);
    const double volume = (face ? 1.0 : -1.0) * 2.0 * kPi * kPi * 3.0;
    EXPECT_NEAR(testing::meshed_volume(*healed, 0.005), volume, 0.02 * std::abs(volume));
  }
}

// The torus R 3, r 1 about the z axis as a rational B-spline surface over
// [0, 1]²: the nine-point circle along u (about z) times the nine-point
// tube circle along v, the way other systems write a torus as a spline.
// Without its weights the same net is a polynomial ring, closed both ways
// but no torus.
geometry::Surface spline_ring(bool rational) {
  const double h = std::sqrt(0.5);
  const double square[9][3] = {{1, 0, 1},  {1, 1, h},   {0, 1, 1},  {-1, 1, h}, {-1, 0, 1},
                               {-1, -1, h}, {0, -1, 1}, {1, -1, h}, {1, 0, 1}};
  std::vector<std::vector<core::Vector4>> net;
  std::vector<std::vector<core::Point3>> plain;
  for (const auto& a : square) {
    net.emplace_back();
    plain.emplace_back();
    for (const auto& b : square) {
      const double rho = 3.0 + b[0], w = a[2] * b[2];
      net.back().emplace_back(rho * a[0] * w, rho * a[1] * w, b[1] * w, w);
      plain.back().emplace_back(rho * a[0], rho * a[1], b[1]);
    }
  }
  const auto knots = [] {
    return geometry::KnotVec::from_vec({0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1});
  };
  if (rational) return geometry::Surface(geometry::NurbsSurface(knots(), knots(), std::move(net)));
  return geometry::Surface(geometry::BsplineSurface<core::Point3>(knots(), knots(), std::move(plain)));
}

TEST(WholeClosedFaceSplit, ASplineSurfaceClosedBothWaysBecomesFourQuartersOnItsParameterLines) {
  // Both spline forms, each as a wireless face and as the loop of a
  // parallel and a meridian at one vertex run there and back, the way
  // other systems bound a whole torus.
  for (const bool rational : {true, false})
    for (const bool wired : {false, true}) {
      SCOPED_TRACE(::testing::Message() << rational << wired);
      const geometry::Surface ring = spline_ring(rational);
      topology::CompressedShell shell;
      shell.faces.push_back(topology::CompressedFace{{}, true, geometry::clone(ring)});
      if (wired) {
        shell.vertices.push_back(ring.evaluate(0, 0));
        const core::Point3 quarter = ring.evaluate(0.25, 0), across = ring.evaluate(0, 0.25);
        shell.edges.push_back({{0, 0}, testing::line(shell.vertices[0], quarter)});
        shell.edges.push_back({{0, 0}, testing::line(shell.vertices[0], across)});
        shell.faces[0].boundaries.push_back({{1, true}, {0, true}, {1, false}, {0, false}});
      }
      ASSERT_TRUE(split_whole_closed_faces(shell));
      ASSERT_EQ(shell.faces.size(), 4u);
      ASSERT_EQ(shell.edges.size(), 8u);
      // Edge 4i + 2j runs along u from the corner (i/2, j/2), edge 4i + 2j + 1
      // along v: each is that parameter line of the surface, end to end.
      for (std::size_t e = 0; e < 8; ++e) {
        const double i = static_cast<double>(e / 4) / 2, j = static_cast<double>(e / 2 % 2) / 2;
        const bool along_u = e % 2 == 0;
        const auto [t0, t1] = shell.edges[e].curve.parameter_range();
        for (const double f : {0.0, 0.3, 0.5, 1.0}) {
          const double step = 0.5 * f;
          const core::Point3 want =
              along_u ? ring.evaluate(i + step, j) : ring.evaluate(i, j + step);
          EXPECT_LT(core::distance(shell.edges[e].curve.evaluate(t0 + f * (t1 - t0)), want), 1e-12)
              << e << " at " << f;
        }
      }
      auto healed = robust_split(std::move(shell), 8.0);
      ASSERT_TRUE(healed) << to_string(healed.error());
      EXPECT_EQ(topology::check_solid_shell(healed->faces), std::nullopt);
      if (rational) {
        const double volume = 2.0 * kPi * kPi * 3.0;
        EXPECT_NEAR(testing::meshed_volume(*healed, 0.005), volume, 0.02 * volume);
      }
    }
}

TEST(WholeClosedFaceSplit, FacesWithBoundariesOrOnOtherSurfacesKeepTheirForm) {
  topology::CompressedShell plane;
  plane.faces.push_back(topology::CompressedFace{
      {}, true, geometry::Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})});
  EXPECT_FALSE(split_whole_closed_faces(plane));
  EXPECT_EQ(plane.faces.size(), 1u);
  topology::CompressedShell none;
  EXPECT_FALSE(split_whole_closed_faces(none));
}

}  // namespace
}  // namespace vantorel::kernel::healing
