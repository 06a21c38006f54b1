/*
 * Sweeps small planar profiles and inspects the resulting shell face by face. The tests rely on
 * the order of faces in the shell, with the bottom at index 0, the sides from index 1 and the top
 * last, and on the order of edges within a side's ring, so a change to either order shows up here.
 * They cover straight, circular and spline edges, a reversed profile, and the two curve kinds that
 * stop the sweep.
 */
#include "kernel/adapter/modeling/translational_sweep.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>

#include "base/panic.hpp"
#include "kernel/adapter/modeling/testing/modeling_test_support.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Matrix4;
using core::Point3;
using core::Vector3;
using modeling_testing::expect_sound_solid;
using modeling_testing::square_profile;
using topology::Face;

// Derives the placement and the sweep from one vector, so the two arguments cannot disagree.
topology::Solid swept(const Face& face, Vector3 v) {
  return translational_sweep(face, Matrix4::from_translation(v), v);
}

TEST(TranslationalSweep, AHoledSquareGivesCapsSidesInWalkingOrderAndSharedRisers) {
  // A square of side 4 at height 0 with a hole of radius 1; the hole's circle is made of four
  // arcs, so it adds four sides.
  const Face face = square_profile(4, 0, 1);
  const topology::Solid solid = swept(face, {0, 0, 2});
  expect_sound_solid(solid);
  const auto& faces = solid.boundaries()[0].faces;
  ASSERT_EQ(faces.size(), 10u);  // bottom, 4 + 4 sides, top
  // The bottom cap is the face itself turned over, sharing its cells.
  EXPECT_TRUE(faces[0].surface_handle().same_as(face.surface_handle()));
  EXPECT_FALSE(faces[0].orientation());
  // Side i of the outer wire is the plane (a, b, a + sweep) of edge i.
  for (std::size_t i = 0; i < 4; ++i) {
    // Held in a local because the plane pointer taken from it below must not outlive it.
    const geometry::Surface surface = faces[1 + i].surface();
    const auto* plane = std::get_if<geometry::Plane>(&surface.kind);
    ASSERT_NE(plane, nullptr);
    const topology::Edge& e = face.boundaries()[0].at(i);
    EXPECT_EQ(plane->o, e.vertices().first.point());
    EXPECT_EQ(plane->p, e.vertices().second.point());
    EXPECT_EQ(plane->q, e.vertices().first.point() + Vector3(0, 0, 2));
    // The square's edges are walked forwards, so a side's ring starts with the bottom edge itself,
    // sharing its curve.
    EXPECT_TRUE(faces[1 + i].boundaries()[0].at(0).curve_handle().same_as(e.curve_handle()));
  }
  // The hole's arcs give ruled NURBS sides.
  for (std::size_t i = 5; i < 9; ++i)
    EXPECT_TRUE(std::holds_alternative<geometry::NurbsSurface>(faces[i].surface().kind));
  // One riser per bottom vertex, each in exactly two sides (once each way).
  std::set<topology::EdgeId> bottom_and_top;
  // The edges of the two caps are gathered first, so that whatever else a side walks must be a
  // riser.
  for (const Face& cap : {faces[0], faces[9]})
    cap.for_each_walked_edge([&](const topology::Edge& e) { bottom_and_top.insert(e.id()); });
  std::map<topology::EdgeId, int> risers;
  for (std::size_t i = 1; i < 9; ++i)
    faces[i].for_each_walked_edge([&](const topology::Edge& e) {
      // Forward uses count 1 and backward uses 10, so one of each gives 11, while two forward uses
      // would give 2 and two backward uses 20.
      if (!bottom_and_top.count(e.id())) risers[e.id()] += e.orientation() ? 1 : 10;
    });
  // Four corners of the square and four arc ends on the hole.
  EXPECT_EQ(risers.size(), 8u);
  for (const auto& [id, uses] : risers) EXPECT_EQ(uses, 11);
}

TEST(TranslationalSweep, AReversedProfileSweepsAgainstItsNormalAndStaysClosed) {
  Face face = square_profile(1);
  face.invert();  // normal −z, swept along −z
  const topology::Solid solid = swept(face, {0, 0, -1});
  expect_sound_solid(solid);
  const Face& side = solid.boundaries()[0].faces[1];
  // Inverting the profile makes its edges walk against their stored direction, and a side built on
  // such an edge carries a false flag.
  EXPECT_FALSE(side.orientation());
  // The first side comes from the last stored edge, walked backwards.
  EXPECT_TRUE(side.boundaries()[0].at(3).curve_handle().same_as(
      face.boundaries()[0].at(3).curve_handle()));
}

TEST(TranslationalSweep, ASplineEdgeGivesARuledSurfaceOverUnitKnots) {
  const topology::Vertex a(Point3(0, 0, 0)), b(Point3(2, 0, 0));
  // The knots deliberately span 2 to 5, so the test can tell scaled knots from copied ones: (2 −
  // 2) / 3 = 0 and (5 − 2) / 3 = 1.
  const geometry::BsplineCurve<Point3> arc(geometry::KnotVec::from_vec({2, 2, 2, 5, 5, 5}),
                                           {Point3(0, 0, 0), Point3(1, 1, 0), Point3(2, 0, 0)});
  topology::Wire wire{topology::Edge(a, b, geometry::Curve(arc)), line_edge(b, a)};
  auto face = planar_face_from_wires({wire});
  ASSERT_TRUE(face.has_value());
  const topology::Solid solid = swept(face.value(), {0, 0, 3});
  const geometry::Surface side = solid.boundaries()[0].faces[1].surface();
  const auto* ruled = std::get_if<geometry::BsplineSurface<Point3>>(&side.kind);
  ASSERT_NE(ruled, nullptr);
  const std::vector<double> u = ruled->u_knot_vec().as_slice();
  const std::vector<double> unit{0, 0, 0, 1, 1, 1};
  ASSERT_EQ(u.size(), unit.size());
  for (std::size_t k = 0; k < u.size(); ++k) EXPECT_NEAR(u[k], unit[k], 1e-15);
  // Two control points across the sweep at degree 1 need four knots, two at each end.
  EXPECT_EQ(ruled->v_knot_vec().as_slice(), (std::vector<double>{0, 0, 1, 1}));
  ASSERT_EQ(ruled->control_points().size(), 3u);
  // The first index runs along the curve and the second along the sweep, so the middle control
  // point appears at height 0 and again at height 3.
  EXPECT_EQ(ruled->control_points()[1][0], Point3(1, 1, 0));
  EXPECT_EQ(ruled->control_points()[1][1], Point3(1, 1, 3));
}

TEST(TranslationalSweep, EdgesThatCannotBeSweptStopWithTheirText) {
  const geometry::Surface plane(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const geometry::Curve leader(geometry::Line<Point3>{{0, 0, 0}, {1, 0, 0}});
  struct Case {
    geometry::Curve curve;
    const char* text;
  };
  const Case cases[] = {
      {geometry::IntersectionCurve(plane, plane, leader), "not implemented"},
      {geometry::ParameterCurve(geometry::UvCurve(geometry::Line<core::Point2>{{0, 0}, {1, 0}}),
                                plane),
       "internal error: entered unreachable code"},
  };
  for (const Case& c : cases) {
    // A triangle whose first edge carries the curve under test; the other two are plain lines, so
    // the panic can come from that edge alone.
    const topology::Vertex a(Point3(0, 0, 0)), b(Point3(1, 0, 0)), t(Point3(0, 1, 0));
    const Face face = Face::new_unchecked(
        {topology::Wire{topology::Edge(a, b, c.curve), line_edge(b, t), line_edge(t, a)}},
        topology::Shared<geometry::Surface>(plane));
    try {
      swept(face, {0, 0, 1});
      // Reached when the sweep returns normally, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << "swept " << c.text;
    } catch (const base::KernelPanic& stop) {
      EXPECT_EQ(std::string(stop.what()), c.text);
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
