/*
 * Checks the conversions to mate elements, the reduction of several matches to one, the shared
 * body listing and the box diagonal. Conversions are first tried on hand-written values, where
 * results are compared exactly and refusals by their full message, and then on a tessellated
 * cylinder, where measured values need tolerances. The listing tests depend on the order of calls,
 * because the first outcome stays with its body; each scenario there builds a body of its own.
 */
#include "core/assembly/mates/mate_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "core/assembly/mates/testing/mates_test_support.hpp"
#include "core/regen/measure/mesh_measure.hpp"

namespace vantorel::core::assembly {
namespace {

using testing::ops;

// The inputs are not unit vectors, so these equalities also show the normalisation: {0, 0, 5} has
// length 5 and becomes exactly {0, 0, 1}. The anchor matters only for the line; circles take their
// centre.
TEST(EdgeReferenceGeometry, LinesCirclesAndArcs) {
  const Point3 anchor{1, 2, 3};
  auto line = edge_reference_geometry("line", anchor, Vector3{0, 0, 5}, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(std::get<MateAxis>(*line), (MateAxis{std::nullopt, anchor, {0, 0, 1}, "line"}));
  auto arc = edge_reference_geometry("arc", anchor, std::nullopt, Point3{0, 0, 0}, Vector3{0, 2, 0}, 3.0);
  EXPECT_EQ(std::get<MateCircle>(*arc), (MateCircle{{0, 0, 0}, {0, 1, 0}, 3.0, "arc"}));
  auto circle = edge_reference_geometry("circle", anchor, std::nullopt, Point3{0, 0, 0}, Vector3{0, 0, -1}, 2.0);
  EXPECT_EQ(std::get<MateCircle>(*circle).label, "circle");

  // Cases that lack or spoil one input carry the others the checks need, so the expected message
  // can come from one check only. The axis of length 1e-13 lies below the 1e-12 limit. The last
  // case supplies every optional value and is still refused, because the geometry name decides.
  const struct {
    const char* name;
    base::Result<MateGeometry, std::string> got;
    const char* error;
  } refusals[] = {
      {"line without direction", edge_reference_geometry("line", anchor, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
       "line without a direction"},
      {"zero direction", edge_reference_geometry("line", anchor, Vector3{0, 0, 0}, std::nullopt, std::nullopt, std::nullopt),
       "line has no direction"},
      {"no centre", edge_reference_geometry("arc", anchor, std::nullopt, std::nullopt, Vector3{0, 0, 1}, 1.0),
       "circle without a centre"},
      {"no axis", edge_reference_geometry("circle", anchor, std::nullopt, Point3{}, std::nullopt, 1.0),
       "circle without an axis"},
      {"zero axis", edge_reference_geometry("circle", anchor, std::nullopt, Point3{}, Vector3{0, 0, 1e-13}, 1.0),
       "circle axis has no direction"},
      {"no radius", edge_reference_geometry("circle", anchor, std::nullopt, Point3{}, Vector3{0, 0, 1}, std::nullopt),
       "circle without a radius"},
      {"spline", edge_reference_geometry("curve", anchor, Vector3{1, 0, 0}, Point3{}, Vector3{0, 0, 1}, 1.0),
       "mates need a straight or circular edge (this edge is free-form)"},
  };
  // The trace names the failing row, which the shared loop body could not show by itself.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.got.has_value());
    EXPECT_EQ(r.got.error(), r.error);
  }
}

TEST(FaceReferenceGeometry, PlanesCylindersSpheresAndFreeForm) {
  auto plane = face_reference_geometry(MateFaceKind::kPlane, Vector3{0, 0, 2}, std::nullopt, std::nullopt, std::nullopt,
                                       Point3{1, 1, 1});
  EXPECT_EQ(std::get<MatePlane>(*plane), (MatePlane{{1, 1, 1}, {0, 0, 1}, "plane"}));
  // The centroid is optional for a plane, unlike the normal.
  auto plane_at_origin = face_reference_geometry(MateFaceKind::kPlane, Vector3{1, 0, 0}, std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt);
  EXPECT_EQ(std::get<MatePlane>(*plane_at_origin).origin, (Point3{0, 0, 0}));
  // A cylinder without a radius is accepted, and the absence is kept in the axis.
  auto bare = face_reference_geometry(MateFaceKind::kCylinder, std::nullopt, Vector3{0, 0, 3}, Point3{1, 0, 0},
                                      std::nullopt, std::nullopt);
  EXPECT_EQ(std::get<MateAxis>(*bare), (MateAxis{std::nullopt, {1, 0, 0}, {0, 0, 1}, "cylinder"}));
  auto ball = face_reference_geometry(MateFaceKind::kSphere, std::nullopt, std::nullopt, Point3{0, 0, 4}, 2.0, std::nullopt);
  EXPECT_EQ(std::get<MatePoint>(*ball), (MatePoint{2.0, {0, 0, 4}, "sphere"}));

  // The NaN axis covers the negated length test, which a plain "too short" comparison would let
  // through. The kOther row has a normal and a centre, yet the kind alone refuses it.
  const struct {
    base::Result<MateGeometry, std::string> got;
    const char* error;
  } refusals[] = {
      {face_reference_geometry(MateFaceKind::kPlane, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
       "planar face without a normal"},
      {face_reference_geometry(MateFaceKind::kPlane, Vector3{0, 0, 0}, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
       "face normal has no direction"},
      {face_reference_geometry(MateFaceKind::kCylinder, std::nullopt, Vector3{0, 0, 1}, std::nullopt, 1.0, std::nullopt),
       "cylinder without an axis point"},
      {face_reference_geometry(MateFaceKind::kCylinder, std::nullopt, std::nullopt, Point3{}, 1.0, std::nullopt),
       "cylinder without an axis"},
      {face_reference_geometry(MateFaceKind::kCylinder, std::nullopt, Vector3{NAN, 0, 0}, Point3{}, 1.0, std::nullopt),
       "cylinder axis has no direction"},
      {face_reference_geometry(MateFaceKind::kSphere, std::nullopt, std::nullopt, std::nullopt, 1.0, std::nullopt),
       "sphere without a centre"},
      {face_reference_geometry(MateFaceKind::kOther, Vector3{0, 0, 1}, std::nullopt, Point3{}, 1.0, Point3{}),
       "mates need a planar, cylindrical or spherical face (this face is free-form)"},
  };
  for (const auto& r : refusals) {
    ASSERT_FALSE(r.got.has_value());
    EXPECT_EQ(r.got.error(), r.error);
  }
}

TEST(ResolveFaceReference, MeasuredFacesOfAKernelMesh) {
  // Radius 3 and height 10 along z are the values expected of the measured faces below.
  const auto body = ops().cylinder({0, 0, 0}, {0, 0, 1}, 3, 10).value();
  const auto mesh = ops().tessellation(body, 0.01).value();
  // Face 5 is the top, 1 to 4 the quarters of the wall.
  auto top = resolve_face_reference(mesh, 5);
  ASSERT_TRUE(top.has_value()) << top.error();
  const auto& plane = std::get<MatePlane>(*top);
  EXPECT_NEAR(plane.origin.z, 10.0, 1e-5);
  // The absolute value leaves open which way the measured normal points.
  EXPECT_NEAR(std::abs(plane.normal.z), 1.0, 1e-9);
  auto wall = resolve_face_reference(mesh, 2);
  ASSERT_TRUE(wall.has_value()) << wall.error();
  const auto& axis = std::get<MateAxis>(*wall);
  EXPECT_EQ(axis.label, "cylinder");
  EXPECT_NEAR(*axis.radius, 3.0, 0.01);
  EXPECT_EQ(resolve_face_reference(mesh, 99).error(), "no face 99");

  // Every measured arc of the rims becomes a circle labelled "arc".
  for (std::uint32_t id : mesh.edge_ids) {
    // Runs over the edges of the whole mesh, so straight edges turn up beside the rim arcs; the
    // else branch below expects those to become lines.
    const auto edge = core::regen::measure_edge(mesh, id);
    ASSERT_TRUE(edge.has_value());
    const auto& g = edge->geometry;
    auto element = edge_reference_geometry(edge->geometry_name, *g.start, g.direction, g.center, g.axis, g.radius);
    ASSERT_TRUE(element.has_value()) << element.error();
    if (edge->geometry_name == "arc") {
      EXPECT_NEAR(std::get<MateCircle>(*element).radius, 3.0, 1e-4);
    } else {
      EXPECT_EQ(std::get<MateAxis>(*element).label, "line");
    }
  }

  // A saddle is no plane, cylinder or sphere.
  kernel::api::DisplayMesh saddle;
  // Samples z = 0.4xy on a grid of 4 by 4 points with x and y from -1.5 to 1.5, so the corners
  // reach 0.9 in height, positive on one diagonal and negative on the other.
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 3; ++j) {
      const double x = i - 1.5, y = j - 1.5;
      for (double v : {x, y, 0.4 * x * y}) saddle.positions.push_back(static_cast<float>(v));
      // The gradient gives the exact surface normal (-0.4y, -0.4x, 1) before scaling, so the
      // normals bend with the surface and do not suggest a flat face.
      const Vector3 n = kernel::core::normalize(Vector3{-0.4 * y, -0.4 * x, 1});
      for (double v : {n.x, n.y, n.z}) saddle.normals.push_back(static_cast<float>(v));
    }
  for (std::uint32_t i = 0; i < 3; ++i)
    for (std::uint32_t j = 0; j < 3; ++j) {
      // Points are stored with j running fastest, so a + 4 is the next point in x and a + 1 the
      // next in y. For i = 2 and j = 1, a is 9 and the cell becomes triangles 9, 13, 14 and 9, 14,
      // 10.
      const std::uint32_t a = i * 4 + j;
      saddle.indices.insert(saddle.indices.end(), {a, a + 4, a + 5, a, a + 5, a + 1});
    }
  // One range over all 54 indices (9 cells, 2 triangles each) makes the grid a single face, listed
  // under id 0.
  saddle.face_ranges.push_back({0, static_cast<std::uint32_t>(saddle.indices.size())});
  saddle.face_ids.push_back(0);
  EXPECT_EQ(resolve_face_reference(saddle, 0).error(),
            "mates need a planar, cylindrical or spherical face (this face is free-form)");
}

TEST(SingleMateGeometry, CoincidingElementsReduceToTheFirst) {
  const MateGeometry wall_a = MateAxis{3.0, {0, 0, 0}, {0, 0, 1}, "cylinder"};
  // Same line as wall_a although the origin is 7 further along it and the direction is reversed.
  const MateGeometry wall_b = MateAxis{3.0, {0, 0, 7}, {0, 0, -1}, "cylinder"};
  const MateGeometry wall_4 = MateAxis{4.0, {0, 0, 0}, {0, 0, 1}, "cylinder"};
  const MateGeometry bare_axis = MateAxis{std::nullopt, {0, 0, 0}, {0, 0, 1}, "line"};
  const MateGeometry plane = MatePlane{{0, 0, 0}, {0, 0, 1}, "plane"};
  // Shifted by 5 in x and y, which stays in the plane, and by 0.0001 along the normal, well under
  // the tolerance of 0.01 used below.
  const MateGeometry plane_up = MatePlane{{5, 5, 0.0001}, {0, 0, 1}, "plane"};
  const MateGeometry plane_flipped = MatePlane{{0, 0, 0}, {0, 0, -1}, "plane"};
  const MateGeometry ring = MateCircle{{0, 0, 0}, {0, 0, 1}, 2.0, "circle"};
  // The reversed normal and the other label would be accepted; the centre, 0.1 away against a
  // tolerance of 0.01, is what sets it apart from ring.
  const MateGeometry ring_moved = MateCircle{{0.1, 0, 0}, {0, 0, -1}, 2.0, "arc"};
  const MateGeometry ball = MatePoint{1.0, {1, 1, 1}, "sphere"};

  std::vector<MateGeometry> coaxial{wall_a, wall_b};
  // The result equals wall_a in every field, so the first element is returned as it stands and not
  // averaged with the second.
  EXPECT_EQ(single_mate_geometry(coaxial, "face", 0.01).value(), wall_a);
  std::vector<MateGeometry> planes{plane, plane_up};
  EXPECT_EQ(single_mate_geometry(planes, "face", 0.01).value(), plane);
  std::vector<MateGeometry> one{ball};
  EXPECT_EQ(single_mate_geometry(one, "face", 0.01).value(), ball);

  const std::string two_faces =
      "the face selector matched 2 faces with different geometry; a mate needs one (add near, normal, plane or radius)";
  // Each pair fails on a different rule: radius 3 against 4, radius against none, opposed normals,
  // different element types, and centres too far apart.
  const std::vector<std::vector<MateGeometry>> different = {
      {wall_a, wall_4}, {wall_a, bare_axis}, {plane, plane_flipped}, {plane, wall_a}, {ring, ring_moved}};
  for (const auto& list : different) EXPECT_EQ(single_mate_geometry(list, "face", 0.01).error(), two_faces);
  // The message counts all matches, 3, although the first two agree and only the last differs.
  std::vector<MateGeometry> three_edges{ring, ring, ring_moved};
  EXPECT_EQ(single_mate_geometry(three_edges, "edge", 0.01).error(),
            "the edge selector matched 3 edges with different geometry; a mate needs one (add near, normal, plane or radius)");
  EXPECT_EQ(single_mate_geometry({}, "face", 0.01).error(), "the face selector matched nothing");
  EXPECT_EQ(single_mate_geometry({}, "edge", 0.01).error(), "the edge selector matched nothing");
}

TEST(BodyTopology, ListsOnceAndKeepsTheOutcome) {
  const auto& kernel = testing::test_kernel();
  const ComponentBody box = testing::box_component_body("b", {0, 0, 0}, {10, 20, 30});
  // Each thread writes its own slot, so the vector needs no lock. The empty error is a placeholder
  // that the assertions below expect to be replaced.
  std::vector<BodyTopology> seen(4, base::Err(std::string()));
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&] { slot = body_topology(kernel, box); });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(seen[0].has_value()) << seen[0].error();
  EXPECT_EQ(seen[0].value()->faces.size(), 6u);
  EXPECT_EQ(seen[0].value()->edges.size(), 12u);
  // Equal pointers, not just equal lists, show that the four threads share one listing.
  for (const auto& s : seen) EXPECT_EQ(s.value().get(), seen[0].value().get());

  // A mesh-only body has no faces or edges and asks no kernel.
  const ComponentBody mesh_only = testing::mesh_only_body("m", {0, 0, 0}, {1, 1, 1});
  auto empty = body_topology(testing::KernelWithoutOperations(), mesh_only);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty.value()->faces.empty() && empty.value()->edges.empty());

  // Needs a fresh body: box already holds a listing, so a kernel without operations would be
  // answered with that.
  const ComponentBody stored = testing::box_component_body("s", {0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(body_topology(testing::KernelWithoutOperations(), stored).error(), "the kernel cannot list faces");
  // The stored error answers every later request, whichever kernel asks.
  EXPECT_EQ(body_topology(kernel, stored).error(), "the kernel cannot list faces");

  ComponentBody unreadable = testing::mesh_only_body("u", {0, 0, 0}, {1, 1, 1});
  // Text that cannot be read as a body leads to an error, not to the empty lists of a mesh-only
  // body. The wording is left open; it only has to be non-empty and the same on the second
  // request.
  unreadable.body_text = "not a body";
  const auto first = body_topology(kernel, unreadable);
  ASSERT_FALSE(first.has_value());
  EXPECT_FALSE(first.error().empty());
  EXPECT_EQ(body_topology(kernel, unreadable).error(), first.error());
}

TEST(BoxDiagonal, OfABoxAndOfAnEmptyOne) {
  kernel::api::BoundingBox box;
  // Sides of 3, 4 and 12 give the whole number 13: 9 + 16 + 144 = 169.
  box.min = {1, 1, 1};
  box.max = {4, 5, 13};
  EXPECT_DOUBLE_EQ(box_diagonal(box), 13.0);
  EXPECT_EQ(box_diagonal(kernel::api::BoundingBox{}), 0.0);
}

}  // namespace
}  // namespace vantorel::core::assembly
