#include "kernel/adapter/queries/edge_classes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <set>
#include <vector>

#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/edits/testing/delete_test_solids.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Shell;
using topology::testing::build_shell;
using topology::testing::FaceLoops;

EdgeFaceIncidence incidence_of(const Shell& shell) {
  const std::vector<Shell> shells{shell};
  return edge_face_incidence(shells);
}

// A 3 × 3 × 1 block with a 1 × 1 pocket of depth 0.5 sunk into its top.
// Faces: 0 top (with the pocket's rim as a hole), 1 bottom, 2–5 outer
// sides, 6–9 pocket walls, 10 pocket floor.
Shell pocketed_block() {
  std::vector<Point3> points;
  const double outer[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  const double inner[4][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  for (double z : {0.0, 1.0})
    for (const auto& xy : outer) points.emplace_back(xy[0], xy[1], z);
  for (double z : {0.5, 1.0})
    for (const auto& xy : inner) points.emplace_back(xy[0], xy[1], z);
  const std::vector<FaceLoops> faces{
      {{4, 5, 6, 7}, {12, 15, 14, 13}}, {{0, 3, 2, 1}},
      {{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{2, 3, 7, 6}}, {{3, 0, 4, 7}},
      {{9, 8, 12, 13}}, {{10, 9, 13, 14}}, {{11, 10, 14, 15}}, {{8, 11, 15, 12}},
      {{8, 9, 10, 11}},
  };
  return Shell{build_shell(points, faces).faces};
}

// The class expected for an edge between faces of the pocketed block.
std::uint8_t expected_pocket_convexity(std::uint32_t a, std::uint32_t b) {
  const bool a_inside = a >= 6, b_inside = b >= 6;
  if (!a_inside && !b_inside) return kConvex;   // the block's own edges
  if (a_inside != b_inside) return kConvex;     // the rim: top against a wall
  return kConcave;                              // walls and floor
}

TEST(EdgeClasses, BoxEdgesConvexAndCavityEdgesConcave) {
  for (bool cavity : {false, true}) {
    SCOPED_TRACE(cavity);
    Shell cube = testing::cube_shell({0, 0, 0}, 2);
    if (cavity) cube = testing::inside_out(cube);
    const EdgeFaceIncidence t = incidence_of(cube);
    const std::vector<EdgeClass> classes = classify_edges(t);
    ASSERT_EQ(classes.size(), 12u);
    for (std::uint32_t i = 0; i < classes.size(); ++i) {
      EXPECT_EQ(classes[i].edge, i);
      EXPECT_EQ(classes[i].faces, t.edge_faces[i]);
      EXPECT_FALSE(classes[i].smooth);
      EXPECT_EQ(classes[i].convexity, cavity ? kConcave : kConvex);
    }
  }
}

TEST(EdgeClasses, PocketFloorAndCornersConcaveRimConvex) {
  const EdgeFaceIncidence t = incidence_of(pocketed_block());
  const std::vector<EdgeClass> classes = classify_edges(t);
  ASSERT_EQ(classes.size(), 24u);
  std::size_t concave = 0;
  for (const EdgeClass& c : classes) {
    ASSERT_EQ(c.faces.size(), 2u);
    SCOPED_TRACE(::testing::Message() << "faces " << c.faces[0] << ", " << c.faces[1]);
    EXPECT_FALSE(c.smooth);
    EXPECT_EQ(c.convexity, expected_pocket_convexity(c.faces[0], c.faces[1]));
    concave += c.convexity == kConcave;
  }
  EXPECT_EQ(concave, 8u);  // four floor edges, four inner corners
}

// Two halves of one cylinder meet tangentially along their seams; the caps
// meet the side at a right angle.
TEST(EdgeClasses, CylinderSeamsSmoothCapEdgesConvex) {
  const double r = 2.0, h = 3.0;
  topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(r, h);
  // The side faces walk their loops about the outward normal; their surface
  // is the profile revolved from the top down, so that its normal does too.
  const topology::Shared<geometry::Surface> side(geometry::Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{
          topology::Curve(geometry::Line<Point3>{Point3(r, 0, h), Point3(r, 0, 0)}),
          geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}}));
  cylinder.faces[2].set_surface_handle(side);
  cylinder.faces[3].set_surface_handle(side);
  ASSERT_GT(face_normal_at_point(Point3(0, r, 1), side, true)->y, 0.99);
  const EdgeFaceIncidence t = incidence_of(Shell{cylinder.faces});
  const std::vector<EdgeClass> classes = classify_edges(t);
  ASSERT_EQ(classes.size(), 6u);
  std::set<std::uint32_t> seams;
  for (const topology::Edge& s : cylinder.seams) seams.insert(*t.index_of(s));
  for (const EdgeClass& c : classes) {
    SCOPED_TRACE(c.edge);
    const bool seam = seams.contains(c.edge);
    EXPECT_EQ(c.smooth, seam);
    EXPECT_EQ(c.convexity, seam ? kNotClassified : kConvex);
  }
}

// A rounded edge: the round meets the two faces beside it tangentially,
// and every other edge, the quarter circles included, is a convex corner.
TEST(EdgeClasses, FilletMeetsItsSidesSmoothly) {
  const EdgeFaceIncidence t = incidence_of(testing::filleted_cube());
  const std::vector<EdgeClass> classes = classify_edges(t);
  ASSERT_EQ(classes.size(), 15u);
  std::size_t smooth = 0;
  for (const EdgeClass& c : classes) {
    ASSERT_EQ(c.faces.size(), 2u);
    SCOPED_TRACE(::testing::Message() << "faces " << c.faces[0] << ", " << c.faces[1]);
    const bool beside_round = (c.faces[0] == 3 || c.faces[0] == 5) && c.faces[1] == 4;
    const bool beside_round_rev = c.faces[0] == 4 && (c.faces[1] == 3 || c.faces[1] == 5);
    const bool tangent = beside_round || beside_round_rev;
    EXPECT_EQ(c.smooth, tangent);
    EXPECT_EQ(c.convexity, tangent ? kNotClassified : kConvex);
    smooth += c.smooth;
  }
  EXPECT_EQ(smooth, 2u);
}

// Two quads of an open sheet folded along their common edge by the angle
// whose cosine is given, up (towards the normals) or down.
TEST(EdgeClasses, FoldAngleAgainstTheTangencyThreshold) {
  struct Case {
    double cosine;
    double side;  // +1 folds up, −1 down
    bool smooth;
    std::uint8_t convexity;
  };
  const Case cases[] = {
      {1.0, 1.0, true, kNotClassified},      {0.99995, 1.0, true, kNotClassified},
      {0.9998, 1.0, false, kConcave},        {0.9998, -1.0, false, kConvex},
      {0.0, 1.0, false, kConcave},           {-0.5, -1.0, false, kConvex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cosine << " side " << c.side);
    const double s = c.side * std::sqrt(1.0 - c.cosine * c.cosine);
    const std::vector<Point3> points{{0, 0, 0},  {1, 0, 0},         {1, -1, 0},
                                     {0, -1, 0}, {1, c.cosine, s}, {0, c.cosine, s}};
    const Shell sheet{build_shell(points, {{{0, 3, 2, 1}}, {{0, 1, 4, 5}}}).faces};
    const EdgeFaceIncidence t = incidence_of(sheet);
    const std::vector<EdgeClass> classes = classify_edges(t);
    ASSERT_EQ(classes.size(), 7u);
    std::size_t shared = 0;
    for (const EdgeClass& e : classes) {
      if (e.faces.size() != 2) {
        EXPECT_FALSE(e.smooth);  // the sheet's border
        EXPECT_EQ(e.convexity, kNotClassified);
        continue;
      }
      ++shared;
      EXPECT_EQ(e.smooth, c.smooth);
      EXPECT_EQ(e.convexity, c.convexity);
    }
    EXPECT_EQ(shared, 1u);
  }
}

// Entries that do not name two distinct faces, and a face whose surface
// gives no nearest point, are never classified.
TEST(EdgeClasses, UnclassifiableEdges) {
  const EdgeFaceIncidence cube = incidence_of(testing::cube_shell({0, 0, 0}, 1));
  const std::uint32_t f = cube.edge_faces[0][0];
  const std::vector<std::vector<std::uint32_t>> entries{{f}, {f, f}, {f, f, cube.edge_faces[0][1]}};
  for (const auto& entry : entries) {
    EdgeFaceIncidence t = cube;
    t.edge_faces[0] = entry;
    const EdgeClass c = classify_edges(t)[0];
    EXPECT_EQ(c.faces, entry);
    EXPECT_FALSE(c.smooth);
    EXPECT_EQ(c.convexity, kNotClassified);
  }
  // A torus whose core circle passes through the edge's midpoint: the
  // nearest-point search has no answer there.
  EdgeFaceIncidence t = cube;
  const Point3 mid = t.edges[0].curve().evaluate(0.5);
  const geometry::Torus torus{Point3(mid.x, mid.y + 2.0, mid.z), 2.0, 0.5};
  EXPECT_FALSE(face_normal_at_point(mid, topology::Shared<geometry::Surface>(
                                             geometry::Surface(geometry::ToroidalSurface{torus})),
                                    true));
  t.faces[f].set_surface_handle(
      topology::Shared<geometry::Surface>(geometry::Surface(geometry::ToroidalSurface{torus})));
  const EdgeClass c = classify_edges(t)[0];
  EXPECT_FALSE(c.smooth);
  EXPECT_EQ(c.convexity, kNotClassified);
}

TEST(EdgeClasses, LookupByIdentityAndAbsentEdges) {
  const Shell cube = testing::cube_shell({0, 0, 0}, 1);
  const EdgeFaceIncidence t = incidence_of(cube);
  std::vector<EdgeClass> classes = classify_edges(t);
  classes[3].smooth = true;
  classes[3].convexity = kNotClassified;
  const topology::Edge& e = t.edges[3];
  EXPECT_TRUE(edge_is_smooth(t, classes, e.inverse()));
  EXPECT_EQ(edge_convexity(t, classes, e.inverse()), kNotClassified);
  EXPECT_EQ(edge_convexity(t, classes, t.edges[4]), kConvex);
  const topology::Edge foreign = testing::cube_shell({0, 0, 0}, 1).faces[0].boundaries()[0].at(0);
  EXPECT_FALSE(edge_is_smooth(t, classes, foreign));
  EXPECT_EQ(edge_convexity(t, classes, foreign), kNotClassified);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
