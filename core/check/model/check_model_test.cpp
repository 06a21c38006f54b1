/*
 * Builds small display meshes by hand and checks the model made from them: faces and boxes, panics
 * on broken meshes, recorded against fitted surfaces, the fallbacks for normals, and edges with
 * their convexity. MeshBuilder appends to the flat arrays and keeps ranges and ids in step; a test
 * that needs a broken or odd mesh then alters those arrays directly. Tests without a record or an
 * edge list go through build(), the others fill in a CheckBody themselves.
 */
#include "core/check/model/check_model.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "base/panic.hpp"

namespace vantorel::core::check {
namespace {

using kernel::meshing::DisplayMesh;

// Display meshes made by hand: each face its own vertices with one normal,
// each edge its own polyline.
struct MeshBuilder {
  DisplayMesh mesh;
  // The indices in local count from the face's first corner and are shifted by the vertices
  // already in the mesh. Faces therefore never share a vertex, even where their corners coincide.
  void face(std::uint32_t id, const std::vector<Point3>& corners, const std::vector<std::uint32_t>& local,
            Vector3 normal) {
    const auto base = static_cast<std::uint32_t>(mesh.positions.size() / 3);
    for (const Point3& p : corners) {
      // Coordinates are narrowed to float as in a real display mesh. Whole numbers and halves
      // survive unchanged, so tests that use them can compare for equality.
      for (double c : {p.x, p.y, p.z}) mesh.positions.push_back(static_cast<float>(c));
      for (double c : {normal.x, normal.y, normal.z}) mesh.normals.push_back(static_cast<float>(c));
    }
    // Face ranges count indices: a quad adds the range {start, 6}, not {start, 2}.
    const auto start = static_cast<std::uint32_t>(mesh.indices.size());
    for (std::uint32_t i : local) mesh.indices.push_back(base + i);
    mesh.face_ranges.push_back({start, static_cast<std::uint32_t>(local.size())});
    mesh.face_ids.push_back(id);
  }
  // A rectangle a, b, c, d as two triangles.
  void quad(std::uint32_t id, Point3 a, Point3 b, Point3 c, Point3 d, Vector3 n) {
    face(id, {a, b, c, d}, {0, 1, 2, 0, 2, 3}, n);
  }
  void edge(std::uint32_t id, const std::vector<Point3>& pts) {
    // Edge ranges count points, not floats, hence the division by 3.
    const auto start = static_cast<std::uint32_t>(mesh.edge_points.size() / 3);
    for (const Point3& p : pts)
      for (double c : {p.x, p.y, p.z}) mesh.edge_points.push_back(static_cast<float>(c));
    mesh.edge_ranges.push_back({start, static_cast<std::uint32_t>(pts.size())});
    mesh.edge_ids.push_back(id);
  }
};

// Leaves out the measurement and the listed edges, so faces have to be classified by fitting and
// edges from their polylines.
CheckModel build(const MeshBuilder& b) {
  CheckBody body;
  body.body_id = "b";
  body.mesh = b.mesh;
  return build_check_model(body);
}

TEST(CheckModelTest, FacesFromRangesAndIds) {
  MeshBuilder b;
  // The normal of length 2 has to come out as a unit vector, and the 4 by 2 rectangle gives the
  // area of 8.
  b.quad(10, {0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}, {0, 0, 2});
  b.face(11, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5, 0.5, 1}, {0.2, 0.1, 1}, {9, 9, 9}},
         {0, 1, 2, 0, 2, 3, 6}, {0, 0, 1});
  // An empty range that does have an id still yields a face, so later faces keep their positions.
  b.mesh.face_ranges.push_back({0, 0});
  b.mesh.face_ids.push_back(12);
  b.mesh.face_ranges.push_back({0, 3});  // an eleventh range without id is ignored
  const CheckModel m = build(b);
  ASSERT_EQ(m.faces.size(), 3u);
  EXPECT_EQ(m.faces[0].kind, ModelFaceKind::kPlane);
  EXPECT_EQ(m.faces[0].area, 8.0);
  EXPECT_EQ(m.faces[0].normal, (Vector3{0, 0, 1}));
  EXPECT_EQ(m.normals[0], (Vector3{0, 0, 1}));
  // Seven indices: two triangles, but the seventh still widens the box.
  EXPECT_EQ(m.faces[1].triangles, (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(m.faces[1].bbox_max, (Point3{9, 9, 9}));
  const ModelFace& empty = m.faces[2];
  EXPECT_TRUE(empty.triangles.empty());
  EXPECT_EQ(empty.area, 0.0);
  EXPECT_EQ(empty.kind, ModelFaceKind::kOther);
  // A face without points keeps its inside-out box, with the minimum above the maximum.
  EXPECT_GT(empty.bbox_min.x, empty.bbox_max.x);
  EXPECT_FALSE(empty.normal || empty.axis || empty.origin || empty.radius || empty.inward);
  EXPECT_EQ(m.triangles.size(), 4u);
  // Holds positions in the face list, 0 and 1, not the ids 10 and 11.
  EXPECT_EQ(m.triangle_faces, (std::vector<std::size_t>{0, 0, 1, 1}));
  EXPECT_FALSE(m.exact);
  EXPECT_EQ(m.bvh.triangles().size(), 4u);
}

TEST(CheckModelTest, NanPointStaysOutOfBoxes) {
  MeshBuilder b;
  b.quad(1, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1});
  // Spoils the x of the first point. The other three corners still reach x = 0 and y = 0, so the
  // box is the full unit square and its diagonal the root of 2.
  b.mesh.positions[0] = std::nanf("");
  const CheckModel m = build(b);
  // The point itself stays in the list, as the indices of the mesh count on its place.
  EXPECT_TRUE(std::isnan(m.points[0].x));
  EXPECT_EQ(m.bbox_min, (Point3{0, 0, 0}));
  EXPECT_EQ(m.bbox_max, (Point3{1, 1, 0}));
  EXPECT_EQ(m.size, std::sqrt(2.0));
  EXPECT_EQ(m.faces[0].bbox_max, (Point3{1, 1, 0}));
}

TEST(CheckModelTest, BrokenMeshStopsTheBuild) {
  MeshBuilder b;
  b.quad(1, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1});
  MeshBuilder past = b;
  // The mesh has four points, so 99 is past the end.
  past.mesh.indices[2] = 99;
  EXPECT_THROW(build(past), base::KernelPanic);
  MeshBuilder range = b;
  // In 32 bits this sum wraps to 2 and would look valid; the build has to notice it in wider
  // arithmetic.
  range.mesh.face_ranges[0] = {4, 0xfffffffe};
  EXPECT_THROW(build(range), base::KernelPanic);
  MeshBuilder normals = b;
  // Leaves 11 normal components where four points need 12.
  normals.mesh.normals.pop_back();
  EXPECT_THROW(build(normals), base::KernelPanic);
}

TEST(CheckModelTest, MeasuredFacesKeepTheirRecordAndVoteInward) {
  // A half cylinder of radius 1 about z, normals pointing at the axis.
  MeshBuilder b;
  std::vector<Point3> pts;
  std::vector<std::uint32_t> idx;
  // Nine pairs of points in steps of 22.5 degrees: even numbers on the lower rim, odd ones on the
  // upper.
  for (int k = 0; k <= 8; ++k) {
    const double a = M_PI * k / 8;
    pts.push_back({std::cos(a), std::sin(a), 0});
    pts.push_back({std::cos(a), std::sin(a), 2});
  }
  for (std::uint32_t k = 0; k < 8; ++k) {
    // Two triangles for each strip between neighbouring pairs. For k = 0 they are 0, 2, 3 and 0,
    // 3, 1.
    idx.insert(idx.end(), {2 * k, 2 * k + 2, 2 * k + 3, 2 * k, 2 * k + 3, 2 * k + 1});
  }
  b.face(5, pts, idx, {0, 0, 0});
  // The builder gives a face one normal for all its corners, so the radial ones are written over
  // the zeros afterwards. The z part stays 0.
  for (std::size_t v = 0; v < pts.size(); ++v) {
    b.mesh.normals[3 * v] = static_cast<float>(-pts[v].x);
    b.mesh.normals[3 * v + 1] = static_cast<float>(-pts[v].y);
  }
  CheckBody body;
  body.mesh = b.mesh;
  auto record = std::make_shared<kernel::api::BodyMeasurement>();
  kernel::api::FaceMeasurement f;
  // This has to equal the face's id, 5, for the record to be found; the face's position is 0.
  f.index = 5;
  f.kind = kernel::api::SurfaceFitKind::Cylinder;
  f.axis = Vector3{0, 0, 1};
  f.origin = Point3{0, 0, 0};
  f.radius = 1.0;
  // Far above the triangle sum of about 6.24, so the area expected below can come from nowhere but
  // the record.
  f.area = 100.0;
  record->faces.push_back(f);
  body.measurement = record;
  const CheckModel m = build_check_model(body);
  EXPECT_TRUE(m.exact);
  EXPECT_EQ(m.faces[0].kind, ModelFaceKind::kCylinder);
  EXPECT_EQ(m.faces[0].radius, 1.0);
  EXPECT_EQ(m.faces[0].area, 100.0);
  EXPECT_TRUE(m.faces[0].inward);
  // Without the record the same face is fitted as a cylinder too.
  body.measurement.reset();
  const CheckModel fitted = build_check_model(body);
  EXPECT_EQ(fitted.faces[0].kind, ModelFaceKind::kCylinder);
  // Near, not equal, because the fit works on coordinates that went through float.
  EXPECT_NEAR(*fitted.faces[0].radius, 1.0, 1e-6);
  EXPECT_TRUE(fitted.faces[0].inward);
}

TEST(CheckModelTest, PlanarSummariesAndRepresentativeTriangle) {
  MeshBuilder b;
  b.quad(7, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 1});
  CheckBody body;
  body.mesh = b.mesh;
  auto record = std::make_shared<kernel::api::BodyMeasurement>();
  kernel::api::FaceMeasurement f;
  f.index = 7;
  f.kind = kernel::api::SurfaceFitKind::Plane;
  // Twice unit length on purpose: the summary has to scale it.
  f.normal = Vector3{0, 0, 2};
  record->faces.push_back(f);
  body.measurement = record;
  const CheckModel m = build_check_model(body);
  // Two equal triangles equally far from the weighted centroid: the lower index.
  EXPECT_EQ(m.representative_triangle(0), 0u);
  const auto planes = m.planar_faces();
  ASSERT_EQ(planes.size(), 1u);
  EXPECT_EQ(planes[0].normal, (Vector3{0, 0, 1}));
  EXPECT_EQ(planes[0].area, 4.0);
  // The centroid of the triangle (0,0), (2,0), (2,2): x is 4/3 and y is 2/3, each rounded to six
  // decimals.
  EXPECT_EQ(planes[0].point, (Point3{1.333333, 0.666667, 0}));
  EXPECT_EQ(planes[0].id, 7u);
}

// Both faces have zero vertex normals. The first triangle gets its normal from the winding, x
// cross y = z. The second has its corners on one line, so its area is 0 and the fixed +z has to
// step in.
TEST(CheckModelTest, TriangleNormalFallsBackToGeometryThenUp) {
  MeshBuilder b;
  b.face(1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {0, 0, 0});
  b.face(2, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}, {0, 0, 0});
  const CheckModel m = build(b);
  EXPECT_EQ(m.triangle_normal(0), (Vector3{0, 0, 1}));
  EXPECT_EQ(m.triangle_normal(1), (Vector3{0, 0, 1}));
  EXPECT_EQ(m.triangle_area(1), 0.0);
  EXPECT_EQ(m.triangle_centroid(0), (Point3{1.0 / 3, 1.0 / 3, 0}));
}

// Two faces meeting along the x axis: the floor y >= 0, z = 0 and a wall at
// y = 0 going up (convex, a box edge) or down (concave would need the wall
// on the other side).
MeshBuilder corner(bool inside) {
  // The two faces stay where they are and just their normals turn. With inside false they point to
  // -z and -y, away from the quadrant between the faces, as on the outside of a box; with inside
  // true they point into it, as in a pocket.
  MeshBuilder b;
  b.quad(1, {0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {0, 0, inside ? 1.0 : -1.0});
  b.quad(2, {0, 0, 0}, {0, 0, 5}, {10, 0, 5}, {10, 0, 0}, {0, inside ? 1.0 : -1.0, 0});
  // The edge matches the corners of the two faces by position alone, since the faces have vertices
  // of their own.
  b.edge(20, {{0, 0, 0}, {10, 0, 0}});
  return b;
}

TEST(CheckModelEdgesTest, LineEdgeBetweenTwoFacesWithItsConvexity) {
  const CheckModel convex = build(corner(false));
  ASSERT_EQ(convex.edges.size(), 1u);
  const ModelEdge& e = convex.edges[0];
  EXPECT_EQ(e.kind, ModelEdgeKind::kLine);
  EXPECT_EQ(e.direction, (Vector3{1, 0, 0}));
  EXPECT_EQ(e.tangent, (Vector3{1, 0, 0}));
  EXPECT_EQ(e.length, 10.0);
  EXPECT_EQ(e.midpoint, (Point3{5, 0, 0}));
  EXPECT_EQ(e.faces.size(), 2u);
  EXPECT_EQ(e.convexity, EdgeConvexity::kConvex);
  EXPECT_EQ(build(corner(true)).edges[0].convexity, EdgeConvexity::kConcave);
}

// Six ranges go in and three edges come out: the single point, the empty range and the wrapping
// range are skipped without a panic, unlike a broken face range.
TEST(CheckModelEdgesTest, SkippedRangesSmoothAndBoundaryEdges) {
  MeshBuilder b;
  b.quad(1, {0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}, {0, 0, 1});
  b.quad(2, {5, 0, 0}, {10, 0, 0}, {10, 5, 0}, {5, 5, 0}, {0, 0, 1});
  b.edge(1, {{5, 0, 0}, {5, 5, 0}});                // between coplanar faces
  b.edge(2, {{10, 0, 0}, {10, 5, 0}});              // boundary
  b.edge(3, {{1, 1, 0}});                            // one point
  b.mesh.edge_ranges.push_back({0, 0});              // empty
  b.mesh.edge_ids.push_back(4);
  b.mesh.edge_ranges.push_back({0xffffffff, 2});     // wraps
  b.mesh.edge_ids.push_back(5);
  b.edge(6, {{0, 5, 0}, {0, 5, 0}, {2, 5, 0}, {4, 5, 0}});  // repeated first point
  const CheckModel m = build(b);
  ASSERT_EQ(m.edges.size(), 3u);
  // Both neighbours have the same normal, so the edge is neither convex nor concave.
  EXPECT_EQ(m.edges[0].convexity, EdgeConvexity::kSmooth);
  EXPECT_EQ(m.edges[0].faces, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(m.edges[1].faces, std::vector<std::size_t>{1});
  // Convexity needs two faces to compare, and the edge at x = 10 has one.
  EXPECT_EQ(m.edges[1].convexity, EdgeConvexity::kUnknown);
  EXPECT_EQ(m.edges[2].id, 6u);
  // Halfway along the length of 4, at x = 2. Neither this nor the tangent may be upset by the
  // first segment, which has no length.
  EXPECT_EQ(m.edges[2].midpoint, (Point3{2, 5, 0}));
  EXPECT_EQ(m.edges[2].tangent, (Vector3{1, 0, 0}));
}

TEST(CheckModelEdgesTest, ListedEdgeOverridesTheFit) {
  CheckBody body;
  body.mesh = corner(false).mesh;
  kernel::api::EdgeInfo listed;
  // Equals the id that corner() gives its edge, which is how the listing is matched.
  listed.index = 20;
  listed.kind = kernel::api::EdgeKind::Curve;
  listed.length = 12.5;
  // By its mesh this edge is a straight, convex line of length 10. Each listed value contradicts
  // that, so the checks below show which source wins.
  listed.smooth = true;
  body.listed_edges = std::vector<kernel::api::EdgeInfo>{listed};
  const CheckModel m = build_check_model(body);
  EXPECT_EQ(m.edges[0].kind, ModelEdgeKind::kCurve);
  EXPECT_EQ(m.edges[0].length, 12.5);
  // The direction fitted to the polyline must not survive once the edge is listed as a curve.
  EXPECT_FALSE(m.edges[0].direction);
  EXPECT_EQ(m.edges[0].convexity, EdgeConvexity::kSmooth);
}

}  // namespace
}  // namespace vantorel::core::check
