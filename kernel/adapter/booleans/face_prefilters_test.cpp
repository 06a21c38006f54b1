#include "kernel/adapter/booleans/face_prefilters.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/geometry/knot_vec.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Edge;
using topology::Face;
using topology::Shell;
using topology::Surface;
using topology::Vertex;

// A flat patch z = height over [x0, x1] × [0, 1] as a bilinear B-spline.
Face spline_patch(double x0, double x1, double height) {
  const geometry::KnotVec k = geometry::KnotVec::bezier_knots(1);
  return Face::new_unchecked(
      {}, topology::Shared<Surface>(Surface(geometry::BsplineSurface<Point3>(
              k, k, {{{x0, 0, height}, {x0, 1, height}}, {{x1, 0, height}, {x1, 1, height}}}))));
}

// A plane face in z = 0 bounded by a line and a quadratic NURBS arc whose
// middle control point (1, 2, 0) carries weight `w`.
Face face_with_arc(double w) {
  const Vertex a(Point3(0, 0, 0)), b(Point3(2, 0, 0));
  const Edge line(a, b, topology::Curve(geometry::Line<Point3>{a.point(), b.point()}));
  const Edge arc(b, a,
                 topology::Curve(geometry::NurbsCurve<core::Vector4>(
                     geometry::KnotVec::bezier_knots(2),
                     {{2, 0, 0, 1}, {1 * w, 2 * w, 0, w}, {0, 0, 0, 1}})));
  return Face::new_unchecked({topology::Wire{line, arc}},
                             topology::Shared<Surface>(Surface(
                                 geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
}

TEST(ShellsControlBox, BoundsPlanesByTheirEdgesAndGivesUpOnUnboundedPieces) {
  const std::vector<Shell> box{{solid::testing::box({-1, 0, 2}, {3, 1, 5})}};
  EXPECT_EQ(shells_control_box(box), (BoundingBox{{-1, 0, 2}, {3, 1, 5}}));

  const std::vector<Shell> arc{{{face_with_arc(0.5)}}};
  EXPECT_EQ(shells_control_box(arc), (BoundingBox{{0, 0, 0}, {2, 2, 0}}));
  for (double bad_weight : {0.0, -1.0}) {
    const std::vector<Shell> broken{{{face_with_arc(bad_weight)}}};
    EXPECT_FALSE(shells_control_box(broken).has_value()) << bad_weight;
  }
  // Revolution faces have no control net.
  const std::vector<Shell> cylinder{{solid::testing::cylinder(0, 0, 1, 0, 1)}};
  EXPECT_FALSE(shells_control_box(cylinder).has_value());
  EXPECT_FALSE(shells_control_box({}).has_value());
}

TEST(FacesNearBox, ExcludesOnlySplineFacesBeyondTheGrownBox) {
  // The box reaches x = 1; grown by 0.5 it ends at 1.5.
  const std::vector<Shell> shells{{{spline_patch(5, 6, 0),     // far
                                    spline_patch(1.5, 2, 0),   // touches the grown box
                                    spline_patch(1.75, 2, 0),  // just beyond
                                    face_with_arc(1)}}};       // plane: never excluded
  const BoundingBox box{{0, 0, 0}, {1, 1, 1}};
  EXPECT_EQ(faces_near_box(shells, box, 0.5), (std::vector<std::uint8_t>{0, 1, 0, 1}));
  EXPECT_EQ(faces_near_box(shells, std::nullopt, 0.5), (std::vector<std::uint8_t>{1, 1, 1, 1}));
}

TEST(FaceCylindersNear, RecordsTheCylinderFacesInFaceOrder) {
  const std::vector<Shell> cylinder{{solid::testing::cylinder(2, 3, 1.5, 0, 4)}};
  const std::vector<Shell> box{{solid::testing::box({10, 0, 0}, {11, 1, 1})}};
  const double size = 5;
  const std::optional<CancelToken> token;
  const std::vector<FaceCylinder> records =
      face_cylinders_near({size, token}, cylinder, cylinder[0].faces, box);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_FALSE(records[0].present);
  EXPECT_FALSE(records[1].present);
  for (std::size_t k = 2; k < 4; ++k) {
    ASSERT_TRUE(records[k].present);
    EXPECT_NEAR(records[k].radius, 1.5, 1e-12);
    EXPECT_NEAR(std::abs(records[k].axis.z), 1.0, 1e-12);
    EXPECT_NEAR(records[k].point.x, 2, 1e-12);
    EXPECT_NEAR(records[k].point.y, 3, 1e-12);
  }
  // Fewer faces in the list than in the shells: as many records as faces.
  EXPECT_EQ(face_cylinders_near({size, token}, cylinder, std::span(cylinder[0].faces).first(3), box)
                .size(),
            3u);

  const std::optional<CancelToken> raised = CancelToken::make();
  raised->cancel();
  EXPECT_THROW(face_cylinders_near({size, raised}, cylinder, cylinder[0].faces, box), Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
