#include "core/check/measure/entities.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantorel::core::check {
namespace {

namespace api = kernel::api;
constexpr double kPi = std::numbers::pi;

api::FaceMeasurement square_face(std::uint32_t index, double z, api::SurfaceFitKind kind) {
  api::FaceMeasurement f;
  f.index = index;
  f.kind = kind;
  f.positions = {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}};
  f.triangles = {{0, 1, 2}, {0, 2, 3}};
  f.area = 1.0;
  f.centroid = {0.5, 0.5, z};
  if (kind == api::SurfaceFitKind::Plane) {
    f.normal = Vector3{0, 0, 1};
    f.origin = Point3{0, 0, z};
  }
  return f;
}

api::EdgeInfo circular_edge(std::uint32_t index, double length) {
  api::EdgeInfo e;
  e.index = index;
  e.kind = api::EdgeKind::Circle;
  e.center = Point3{0, 0, 0};
  e.radius = 2.0;
  e.axis = Vector3{0, 0, 1};
  e.length = length;
  e.samples = {{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}};
  return e;
}

TEST(EdgeEntity, CirclesArcsLinesAndCurves) {
  api::BodyMeasurement body;
  body.tolerance = 0.001;
  body.edges.push_back(circular_edge(4, 2 * kPi * 2));
  body.edges.push_back(circular_edge(5, 0.999 * 2 * kPi * 2));
  api::EdgeInfo line;
  line.index = 6;
  line.kind = api::EdgeKind::Line;
  line.direction = Vector3{1, 0, 0};
  line.start = {0, 0, 0};
  line.end = {3, 0, 0};
  line.length = 3;
  line.samples = {{0, 0, 0}, {1.5, 0, 0}, {3, 0, 0}};
  body.edges.push_back(line);
  api::EdgeInfo curve = circular_edge(7, 1.0);
  curve.axis.reset();  // a circle without its axis is only a curve
  curve.samples = {{1, 1, 1}};
  body.edges.push_back(curve);

  const auto circle = edge_entity(body, 4).value();
  EXPECT_EQ(circle.geometry.geometry, "circle");
  EXPECT_EQ(circle.geometry.sweep_degrees, 360.0);
  EXPECT_EQ(circle.geometry.diameter, 4.0);
  EXPECT_EQ(circle.shapes[0].kind, AnalyticShape::Kind::kCircle);
  EXPECT_EQ(circle.primitives.size(), 2u);  // the sample polyline
  EXPECT_EQ(circle.tolerance, 0.001);
  EXPECT_TRUE(circle.exact);

  const auto arc = edge_entity(body, 5).value();
  EXPECT_EQ(arc.geometry.geometry, "arc");
  EXPECT_NEAR(*arc.geometry.sweep_degrees, 359.64, 1e-9);

  const auto straight = edge_entity(body, 6).value();
  EXPECT_EQ(straight.geometry.geometry, "line");
  EXPECT_EQ(straight.geometry.direction, (Vector3{1, 0, 0}));
  ASSERT_EQ(straight.primitives.size(), 1u);  // start to end, whatever the samples
  EXPECT_EQ(straight.primitives[0].kind, DistancePrimitive::Kind::kSegment);
  EXPECT_EQ(straight.shapes[0], AnalyticShape::segment({0, 0, 0}, {3, 0, 0}));

  const auto free = edge_entity(body, 7).value();
  EXPECT_EQ(free.geometry.geometry, "curve");
  EXPECT_EQ(free.geometry.radius, std::nullopt);
  EXPECT_EQ(free.shapes[0].kind, AnalyticShape::Kind::kNone);
  ASSERT_EQ(free.primitives.size(), 1u);
  EXPECT_EQ(free.primitives[0].kind, DistancePrimitive::Kind::kPoint);

  EXPECT_FALSE(edge_entity(body, 8).has_value());
}

TEST(BodyEntity, FacesNumberTheirShapes) {
  api::BodyMeasurement body;
  body.tolerance = 0.01;
  body.faces = {square_face(10, 0, api::SurfaceFitKind::Plane), square_face(11, 1, api::SurfaceFitKind::None)};
  body.faces[1].area = 2.5;
  const MeasuredEntity bare = body_entity(body, std::nullopt);
  ASSERT_EQ(bare.shapes.size(), 2u);
  EXPECT_EQ(bare.shapes[0], AnalyticShape::plane({0.5, 0.5, 0}, {0, 0, 1}));  // through the face centroid
  EXPECT_EQ(bare.shapes[1].kind, AnalyticShape::Kind::kNone);
  ASSERT_EQ(bare.primitives.size(), 4u);
  EXPECT_EQ(bare.primitives[1].group, 0u);
  EXPECT_EQ(bare.primitives[2].group, 1u);
  EXPECT_EQ(bare.geometry.area, 3.5);
  EXPECT_FALSE(bare.geometry.volume || bare.geometry.centroid || bare.geometry.bbox);

  const BodyMassValues mass{7, 8, {1, 2, 3}, {{0, 0, 0}, {1, 1, 1}}};
  const MeasuredEntity weighed = body_entity(body, mass);
  EXPECT_EQ(weighed.geometry.volume, 7.0);
  EXPECT_EQ(weighed.geometry.area, 8.0);
  EXPECT_EQ(weighed.geometry.centroid, (Point3{1, 2, 3}));

  const auto face = face_entity(body, 10).value();
  EXPECT_EQ(face.geometry.geometry, "plane");
  EXPECT_EQ(face.geometry.center, std::nullopt);  // a plane has a point, not a centre
  EXPECT_EQ(face.primitives[0].group, 0u);
  EXPECT_EQ(face_entity(body, 11).value().geometry.geometry, "surface");
  EXPECT_FALSE(face_entity(body, 0).has_value());

  // A face whose area is its measuring mesh's says so, and so does the body
  // whose area is summed from it; the body's own mass properties do not.
  EXPECT_FALSE(face.area_from_mesh);
  EXPECT_FALSE(bare.area_from_mesh);
  body.faces[1].area_from_mesh = true;
  EXPECT_TRUE(face_entity(body, 11).value().area_from_mesh);
  EXPECT_FALSE(face_entity(body, 10).value().area_from_mesh);
  EXPECT_TRUE(body_entity(body, std::nullopt).area_from_mesh);
  EXPECT_FALSE(body_entity(body, mass).area_from_mesh);
}

// Curved faces are named by their form with its radius and centre (a
// round along a circular edge is a torus: its tube's radius, its centre on
// its axis, and no closest-point shape of its own).
TEST(FaceEntity, CurvedFacesAreNamedWithTheirRadius) {
  struct Case {
    api::SurfaceFitKind kind;
    const char* word;
    AnalyticShape::Kind shape;
  };
  const Case cases[] = {
      {api::SurfaceFitKind::Cylinder, "cylinder", AnalyticShape::Kind::kCylinder},
      {api::SurfaceFitKind::Sphere, "sphere", AnalyticShape::Kind::kSphere},
      {api::SurfaceFitKind::Torus, "torus", AnalyticShape::Kind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    api::BodyMeasurement body;
    body.faces = {square_face(3, 0, c.kind)};
    body.faces[0].origin = Point3{1, 2, 3};
    body.faces[0].axis = Vector3{0, 0, 1};
    body.faces[0].radius = 2.5;
    const MeasuredEntity face = face_entity(body, 3).value();
    EXPECT_EQ(face.geometry.geometry, c.word);
    EXPECT_EQ(face.geometry.radius, 2.5);
    EXPECT_EQ(face.geometry.diameter, 5.0);
    EXPECT_EQ(face.geometry.center, (Point3{1, 2, 3}));
    ASSERT_EQ(face.shapes.size(), 1u);
    EXPECT_EQ(face.shapes[0].kind, c.shape);
  }
}

// A torus face gives the major radius its record carries beside its tube's
// (the kernel's torus, not one worked out again from the points, which here
// lie on no torus at all); a record without one, and any other face, none.
TEST(FaceEntity, ATorusGivesItsRecordsMajorRadiusBesideItsTubes) {
  struct Case {
    api::SurfaceFitKind kind;
    std::optional<double> major;
  };
  const Case cases[] = {{api::SurfaceFitKind::Torus, 10.0},
                        {api::SurfaceFitKind::Torus, 0.25},
                        {api::SurfaceFitKind::Torus, std::nullopt},
                        {api::SurfaceFitKind::Cylinder, std::nullopt}};
  for (const Case& c : cases) {
    api::BodyMeasurement body;
    body.tolerance = 0.001;
    body.faces = {square_face(3, 0, c.kind)};
    body.faces[0].radius = 2;
    body.faces[0].major_radius = c.major;
    const MeasuredEntity e = face_entity(body, 3).value();
    EXPECT_EQ(e.geometry.radius, 2.0);
    EXPECT_EQ(e.geometry.major_radius, c.major);
  }
}

TEST(PlaceEntity, MovesPointsTurnsDirectionsAndRegrowsTheBox) {
  api::BodyMeasurement body;
  body.faces = {square_face(0, 0, api::SurfaceFitKind::Plane)};
  MeasuredEntity e = body_entity(body, BodyMassValues{1, 1, {1, 0, 0}, {{0, 0, 0}, {2, 2, 1}}});
  const double s = std::sqrt(0.5);
  const auto r = kernel::core::Matrix3::from_cols({s, s, 0}, {-s, s, 0}, {0, 0, 1});  // 45° about z
  place_entity(e, r, {10, 0, 0});
  ASSERT_TRUE(e.geometry.bbox.has_value());
  EXPECT_NEAR(e.geometry.bbox->min.x, 10 - 2 * s, 1e-12);
  EXPECT_NEAR(e.geometry.bbox->max.x, 10 + 2 * s, 1e-12);
  EXPECT_NEAR(e.geometry.bbox->min.y, 0, 1e-12);
  EXPECT_NEAR(e.geometry.bbox->max.y, 4 * s, 1e-12);
  EXPECT_NEAR(e.geometry.centroid->x, 10 + s, 1e-12);
  EXPECT_NEAR(e.geometry.centroid->y, s, 1e-12);
  EXPECT_NEAR(e.primitives[0].points[1].x, 10 + s, 1e-12);  // (1, 0, 0) moved
  EXPECT_NEAR(e.shapes[0].vector.z, 1, 1e-12);
  EXPECT_NEAR(e.shapes[0].point.x, 10, 1e-12);  // (0.5, 0.5, 0) turned onto the y axis
}

TEST(MeshBodyEntity, EnclosedVolumeOnlyWhenPositive) {
  kernel::meshing::DisplayMesh sheet;
  sheet.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  sheet.indices = {0, 1, 2, 0, 1, 9};  // the second triangle names no vertex
  const MeasuredEntity e = mesh_body_entity(sheet, kernel::meshing::MeshMassProperties{{}, 0.0, 0.5, {}});
  EXPECT_EQ(e.primitives.size(), 1u);
  EXPECT_EQ(e.geometry.area, 0.5);
  EXPECT_FALSE(e.geometry.volume || e.geometry.centroid);
  EXPECT_FALSE(e.exact);
  EXPECT_EQ(e.tolerance, 0.05);
}

}  // namespace
}  // namespace vantorel::core::check
