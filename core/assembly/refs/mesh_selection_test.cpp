/*
 * Exercises the mesh pickers on a mesh of two stacked squares, face 7 at height 0 and face 9 at
 * height 10. The tests go from the bare nearest searches, through damaged ranges and indices, to
 * whole selectors, where the order of the ids and the exact error texts matter.
 */
#include "core/assembly/refs/mesh_selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assembly/refs/testing/mesh_test_support.hpp"

namespace vantorel::core::assembly::refs {
namespace {

using Ids = std::vector<std::uint32_t>;

TEST(MeshSelectionTest, NearPointsPickTheNearestFaceAndEdgeFirstOnTies) {
  const DisplayMesh mesh = testing::two_squares();
  EXPECT_EQ(nearest_mesh_face(mesh, {5, 5, 1}), 7u);
  EXPECT_EQ(nearest_mesh_face(mesh, {5, 5, 9}), 9u);
  // Height 5 is equally far from both squares, so the face met first stays.
  EXPECT_EQ(nearest_mesh_face(mesh, {5, 5, 5}), 7u);
  // Beside the squares the nearest side counts: face 9 is 15 away, face 7 is √(15² + 10²) ≈ 18.03
  // away.
  EXPECT_EQ(nearest_mesh_face(mesh, {25, 5, 10}), 9u);
  EXPECT_EQ(nearest_mesh_edge(mesh, {5, -1, 0}), 3u);
  // This point is 5 from edge 3 and 5 from the first segment of edge 4, so the tie goes to edge 3.
  EXPECT_EQ(nearest_mesh_edge(mesh, {5, 5, 0}), 3u);
  EXPECT_EQ(nearest_mesh_edge(mesh, {15, 0, 0}), 3u);  // past the end: the clamped end is nearest
  // The upright second segment of edge 4 is 1 away, which shows that segments after the first are
  // searched.
  EXPECT_EQ(nearest_mesh_edge(mesh, {11, 10, 7}), 4u);
  EXPECT_FALSE(nearest_mesh_face(DisplayMesh{}, {0, 0, 0}).has_value());
  EXPECT_FALSE(nearest_mesh_edge(DisplayMesh{}, {0, 0, 0}).has_value());
}

TEST(MeshSelectionTest, IndicesBeyondTheArraysArePassedOver) {
  DisplayMesh mesh = testing::two_squares();
  // The mesh has 8 points, 12 indices and 5 edge points, so 99, 30 and 40 all lie beyond their
  // arrays.
  mesh.indices[0] = 99;                  // the first triangle of face 7 is broken
  mesh.face_ranges.push_back({30, 6});   // a face beyond the indices
  mesh.face_ids.push_back(11);
  mesh.edge_ranges.push_back({40, 2});   // an edge beyond its points
  mesh.edge_ids.push_back(5);
  // The point lies in the broken triangle. The other half of face 7 is 8/√2 ≈ 5.66 away, still
  // nearer than face 9 at 10.
  EXPECT_EQ(nearest_mesh_face(mesh, {9, 1, 0}), 7u);  // through the second triangle
  EXPECT_EQ(nearest_mesh_edge(mesh, {5, -1, 0}), 3u);
}

part::FaceSelector near_faces(std::vector<part::ExprPoint3> near, std::optional<Ids> ids = std::nullopt) {
  part::FaceSelector s;
  s.near = std::move(near);
  s.ids = std::move(ids);
  return s;
}

TEST(MeshSelectionTest, MeshOnlyFaceSelectionTakesNearThenIds) {
  const DisplayMesh mesh = testing::two_squares();
  const part::ParameterScope none;
  // Picks keep the order of the near points, 9 and then 7, unsorted. The listed 2 follows although
  // the mesh has no such face.
  EXPECT_EQ(select_mesh_faces("bracket", mesh, near_faces({{5, 5, 9}, {1, 1, 0}}, Ids{2}), none).value(),
            (Ids{9, 7, 2}));
  part::FaceSelector with_normal = near_faces({{5, 5, 9}});
  with_normal.normal = part::AxisDirection{};
  EXPECT_EQ(select_mesh_faces("bracket", mesh, with_normal, none).error(),
            "'bracket' is a STEP component: select faces with near or ids");
  EXPECT_EQ(select_mesh_faces("bracket", mesh, part::FaceSelector{}, none).error(),
            "the face selector needs near or ids for a STEP component");
  // A near point on an empty mesh picks nothing and ends in the same message as a selector without
  // near and ids.
  EXPECT_EQ(select_mesh_faces("bracket", DisplayMesh{}, near_faces({{0, 0, 0}}), none).error(),
            "the face selector needs near or ids for a STEP component");
  // The first point evaluates, so the index in the message must be that of the second.
  EXPECT_EQ(select_mesh_faces("bracket", mesh, near_faces({{0, 0, 0}, {0, "q", 0}}), none).error(),
            "face.near[1]: in expression \"q\": unknown name 'q'");
  // A cam face takes the same near points and ids and consults nothing else.
  EXPECT_EQ(cam_mesh_face_ids(mesh, with_normal, none).value(), (Ids{9}));
  EXPECT_EQ(cam_mesh_face_ids(DisplayMesh{}, near_faces({{0, 0, 0}}), none).error(), "the face selector matched nothing");
}

TEST(MeshSelectionTest, MeshOnlyEdgeSelectionTakesNearThenIds) {
  const DisplayMesh mesh = testing::two_squares();
  const part::ParameterScope none;
  part::EdgeSelector s;
  // The point lies on the upright part of edge 4, so 4 comes before the listed 3.
  s.near = std::vector<part::ExprPoint3>{{10, 10, 5}};
  s.ids = Ids{3};
  EXPECT_EQ(select_mesh_edges("bracket", mesh, s, none).value(), (Ids{4, 3}));
  // near and ids are still set; one refused key is enough to turn the whole selector down.
  s.all = true;
  EXPECT_EQ(select_mesh_edges("bracket", mesh, s, none).error(),
            "'bracket' is a STEP component: select edges with near or ids");
  EXPECT_EQ(select_mesh_edges("bracket", mesh, part::EdgeSelector{}, none).error(),
            "the edge selector needs near or ids for a STEP component");
  part::EdgeSelector bad;
  bad.near = std::vector<part::ExprPoint3>{{"1/0", 0, 0}};
  EXPECT_EQ(select_mesh_edges("bracket", mesh, bad, none).error(),
            "edge.near[0]: in expression \"1/0\": division by zero");
}

}  // namespace
}  // namespace vantorel::core::assembly::refs
