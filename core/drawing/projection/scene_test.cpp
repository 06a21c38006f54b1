/*
 * Builds projection scenes from solids cut by the kernel and from hand-written measurement
 * records, and checks what projection reads from them: cylinder group flags, seams, size and
 * tolerance, explode offsets and triangle order. Records written by hand serve where a real solid
 * cannot give the input, such as infinite coordinates or a broken triangle index. The tests of the
 * batched inside test take the single-point test as their reference, so the one test with known
 * answers for a single point supports the other two.
 */
#include "core/drawing/projection/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/drawing/projection/testing/projection_test_support.hpp"

namespace vantorel::core::drawing::projection {
namespace {

using namespace testing;

// Three solids separate the flags: a bore through the block is full, hole and thru, a bore with a
// floor loses only thru, and a solid cylinder keeps only full.
TEST(ProjectionScene, ThroughAndBlindBoresAndBossesGetTheirGroupFlags) {
  const auto& ops = kernel_ops();
  const auto block = box_body({0, 0, 0}, {100, 60, 20});
  const CylinderGroup& thru = holed_block_scene().cylinder_groups.at(0);
  ASSERT_EQ(holed_block_scene().cylinder_groups.size(), 1u);
  EXPECT_TRUE(thru.full && thru.hole && thru.thru);
  EXPECT_NEAR(thru.radius, 10.0, 1e-9);
  // The range along the axis must equal the block's thickness of 20, so it measures the wall left
  // in the block.
  EXPECT_NEAR(thru.t_max - thru.t_min, 20.0, 1e-6);

  // The tool runs from z = 10 to z = 30, past the block's top at 20, so the cut opens the top
  // cleanly and leaves a floor at z = 10.
  const auto blind_tool = ops.cylinder({50, 30, 10}, {0, 0, 1}, 10, 20).value();
  const ProjectionScene blind = scene_of(ops.boolean(block, blind_tool, kernel::api::BooleanKind::Cut).value());
  ASSERT_EQ(blind.cylinder_groups.size(), 1u);
  EXPECT_TRUE(blind.cylinder_groups[0].full && blind.cylinder_groups[0].hole);
  EXPECT_FALSE(blind.cylinder_groups[0].thru);

  const ProjectionScene boss = scene_of(ops.cylinder({0, 0, 0}, {0, 0, 1}, 10, 30).value());
  ASSERT_EQ(boss.cylinder_groups.size(), 1u);
  EXPECT_TRUE(boss.cylinder_groups[0].full);
  EXPECT_FALSE(boss.cylinder_groups[0].hole || boss.cylinder_groups[0].thru);
  // The straight seams between the cylinder's faces lie on its full group.
  int seams = 0;
  // How many seams the kernel leaves on a cylinder is not fixed here, so the loop checks what each
  // one is and counts them.
  for (const SceneEdge& e : boss.edges) {
    if (e.seam == 0) continue;
    ++seams;
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.cylinder_group, std::optional<std::size_t>(0));
  }
  // Without this count the loop would also pass on a scene with no seams at all.
  EXPECT_GT(seams, 0);
  // The size is the diagonal of the bounding box, here 20 × 20 × 30, so about 41.23; the tolerance
  // may not fall below a millionth of it.
  EXPECT_NEAR(boss.size, std::sqrt(20.0 * 20.0 * 2 + 30.0 * 30.0), 1e-6);
  EXPECT_GE(boss.tolerance, boss.size * 1e-6);
}

TEST(ProjectionScene, ACounterboreIsNoThroughBoreWhereverItsDrillRuns) {
  // A 100 × 60 × 20 block, a drill of radius 3 at (50, 30) from z0 to z1,
  // and wider bores from the faces to the given depths.
  struct Bore {
    double from, to, radius;  // z
  };
  struct Case {
    // A drill from -1 to 21 overshoots both faces of the block, at z = 0 and z = 20; one from 5 to
    // 21 stops inside and leaves a floor.
    double z0, z1;
    std::vector<Bore> bores;
    bool drill_thru;
  };
  // The wider bore cuts away the end of the drill's wall. In the first case that wall runs only
  // from z = 0 to 14, and in the third only from 3 to 16, touching neither face of the block, yet
  // the drill still counts as thru because its opening goes on through the wider bores.
  const Case cases[] = {
      {-1, 21, {{14, 21, 5}}, true},
      {-1, 21, {{-1, 4, 5}}, true},
      {-1, 21, {{-1, 3, 4.5}, {16, 21, 5.5}}, true},
      {5, 21, {{15, 21, 5}}, false},
  };
  const auto& ops = kernel_ops();
  for (const Case& c : cases) {
    kernel::api::ShapeHandle body = box_body({0, 0, 0}, {100, 60, 20});
    body = ops.boolean(body, ops.cylinder({50, 30, c.z0}, {0, 0, 1}, 3, c.z1 - c.z0).value(),
                       kernel::api::BooleanKind::Cut)
               .value();
    for (const Bore& b : c.bores)
      body = ops.boolean(body, ops.cylinder({50, 30, b.from}, {0, 0, 1}, b.radius, b.to - b.from).value(),
                         kernel::api::BooleanKind::Cut)
                 .value();
    const ProjectionScene scene = scene_of(body);
    // All the bores share one axis, so only their different radii keep them in separate groups:
    // one for the drill and one for each wider bore.
    ASSERT_EQ(scene.cylinder_groups.size(), 1 + c.bores.size()) << c.z0;
    for (const CylinderGroup& g : scene.cylinder_groups) {
      EXPECT_TRUE(g.full && g.hole) << g.radius;
      // The radius picks out the drill, since the order of the groups is not relied on. A wider
      // bore ends on a step and must never be thru, even when the drill below it is.
      EXPECT_EQ(g.thru, std::abs(g.radius - 3) < 1e-6 && c.drill_thru) << "radius " << g.radius << ", drill from " << c.z0;
    }
  }
}

TEST(ProjectionScene, AnAxisAtOneInfinityAddsNothingToTheSize) {
  // Every y is +∞ (or −∞): that axis's extent ∞ − ∞ is not a number, and the
  // size must still be the other axes' diagonal, with a tolerance to match.
  for (const double at : {kInf, -kInf}) {
    MeasuredBody body;
    kernel::api::EdgeInfo edge;
    // The finite extents are 3 in x and 4 in z, which gives the exact diagonal 5 once y is left
    // out.
    edge.samples = {{0, at, 0}, {3, at, 4}};
    edge.kind = kernel::api::EdgeKind::Line;
    body.edges.push_back(edge);
    // A body tolerance that is not a number must not reach the scene; the expected value is the
    // floor of a millionth of the size.
    body.tolerance = std::nan("");
    const auto scene = build_projection_scene({SceneBody{"b", {}, std::make_shared<const MeasuredBody>(body), {}}}, 0.0);
    ASSERT_TRUE(scene.has_value());
    EXPECT_EQ(scene->size, 5.0) << at;
    EXPECT_EQ(scene->tolerance, 1e-6 * 5.0) << at;
  }
}

TEST(ProjectionScene, EmptySourcesExplodeOffsetsAndBrokenRecords) {
  // With no bodies the size falls back to 1, so the tolerance stays above zero. The box is left
  // unset, with its minimum at +∞, so its corners are not usable coordinates.
  const auto empty = build_projection_scene({}, 0.0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size, 1.0);
  EXPECT_EQ(empty->tolerance, 1e-6);
  EXPECT_EQ(empty->min.x, kInf);

  MeasuredBody body;
  kernel::api::FaceMeasurement face;
  face.kind = kernel::api::SurfaceFitKind::Plane;
  face.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  face.triangles = {{0, 1, 2}};
  body.faces.push_back(face);
  kernel::api::EdgeInfo edge;
  edge.samples = {{0, 0, 0}, {1, 0, 0}};
  edge.index = 3;
  edge.kind = kernel::api::EdgeKind::Line;
  body.edges.push_back(edge);
  body.tolerance = 0.01;
  // The empty flag list stands for a body without tangent data; edge 3 then reads as not tangent
  // instead of failing.
  SceneBody scene_body{"c1/b0", {}, std::make_shared<const MeasuredBody>(body), {10, 0, 0}};
  const auto moved = build_projection_scene({scene_body}, 2.0);
  ASSERT_TRUE(moved.has_value());
  // The offset of 10 times the factor 2 moves the corner at the origin to x = 20.
  EXPECT_EQ(moved->triangles[0][0], (Point3{20, 0, 0}));
  EXPECT_EQ(moved->edges[0].key, "c1/b0:e3");
  EXPECT_EQ(moved->edges[0].tangent, 0);  // no flag for that id
  // The body's own 0.01 wins here, as it is far above a millionth of the scene's size.
  EXPECT_EQ(moved->tolerance, 0.01);
  // A negative factor leaves the body in place; it does not pull it to x = -10.
  const auto still = build_projection_scene({scene_body}, -1.0);
  EXPECT_EQ(still->triangles[0][0], (Point3{0, 0, 0}));

  body.faces[0].triangles = {{0, 1, 7}};
  // The scene body holds its own copy of the record, so the changed triangle counts only after a
  // new copy is made.
  scene_body.measured = std::make_shared<const MeasuredBody>(body);
  const auto broken = build_projection_scene({scene_body}, 0.0);
  ASSERT_FALSE(broken.has_value());
  // The whole text is compared, so the prefix, the vertex count and the offending index are all
  // part of what callers may see.
  EXPECT_EQ(broken.error().message, "projection crashed: index out of bounds: the len is 3 but the index is 7");
  EXPECT_EQ(broken.error().kind, kernel::api::KernelErrorKind::Crashed);
}

TEST(ProjectionScene, ReadsEveryFacesTrianglesInOrderMovedByItsBodysOffset) {
  // Two bodies of a plane face and a curved one each, the second body's
  // corners apart from the first's.
  const auto body_at = [](double x) {
    MeasuredBody body;
    kernel::api::FaceMeasurement plane;
    plane.kind = kernel::api::SurfaceFitKind::Plane;
    plane.positions = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, {x + 1, 1, 0}};
    plane.triangles = {{0, 1, 2}, {1, 3, 2}};
    // The kind is left at its default, which the scene must treat as curved: one smooth face per
    // body is expected below.
    kernel::api::FaceMeasurement curved;
    curved.index = 1;
    curved.positions = {{x, 0, 1}, {x + 1, 0, 2}, {x, 1, 3}};
    // The corners are listed backwards so that a scene which sorted or rewound them would fail.
    curved.triangles = {{2, 1, 0}};
    body.faces = {plane, curved};
    body.tolerance = 0.01;
    return body;
  };
  const std::vector<SceneBody> bodies = {
      {"a", {}, std::make_shared<const MeasuredBody>(body_at(0)), {1, 0, 0}},
      {"b", {}, std::make_shared<const MeasuredBody>(body_at(5)), {0, 0, -2}},
  };
  for (const double explode : {0.0, 1.5}) {
    const auto scene = build_projection_scene(bodies, explode);
    ASSERT_TRUE(scene.has_value());
    std::vector<Triangle3> expected;
    // Scene order is body, then face, then triangle. The move is computed by the same expression
    // for every corner, and the results are compared exactly, without a tolerance.
    for (const SceneBody& b : bodies)
      for (const auto& face : b.measured->faces)
        for (const auto& t : face.triangles) {
          Triangle3 moved;
          for (std::size_t k = 0; k < 3; ++k)
            moved[k] = explode > 0 ? face.positions[t[k]] + b.explode_offset * explode : face.positions[t[k]];
          expected.push_back(moved);
        }
    std::vector<Triangle3> walked;
    scene->triangles.each([&](const Triangle3& t) { walked.push_back(t); });
    EXPECT_EQ(walked, expected) << explode;
    ASSERT_EQ(scene->triangles.size(), expected.size());
    // Reading by number must agree with walking; both have to carry the body's offset.
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(scene->triangles[k], expected[k]) << k;
    // The curved faces' corners, moved the same way.
    ASSERT_EQ(scene->smooth_faces.size(), 2u);
    // Each body has one curved face, its second, so f numbers both the body and its smooth face.
    for (std::size_t f = 0; f < 2; ++f) {
      const auto& face = bodies[f].measured->faces[1];
      ASSERT_EQ(scene->smooth_faces[f].vertices.size(), face.positions.size());
      for (std::size_t k = 0; k < face.positions.size(); ++k)
        EXPECT_EQ(scene->smooth_faces[f].vertices[k],
                  explode > 0 ? face.positions[k] + bodies[f].explode_offset * explode : face.positions[k]);
      // The triangles keep indices local to their face, also for the second body; they are not
      // shifted into a list shared by the scene.
      EXPECT_EQ(scene->smooth_faces[f].triangles.items(), face.triangles);
    }
  }
  // Added triangles come after the bodies' ones.
  ProjectionScene scene = build_projection_scene(bodies, 0.0).value();
  const Triangle3 added{Point3{9, 9, 9}, Point3{8, 9, 9}, Point3{9, 8, 9}};
  scene.triangles.push_back(added);
  EXPECT_EQ(scene.triangles[scene.triangles.size() - 1], added);
}

TEST(PointInsideTriangles, CountsTheCrossingsOfOneFixedRay) {
  // No triangles means no crossings, and zero is even, so the point is outside.
  EXPECT_FALSE(point_inside_triangles({}, {0, 0, 0}));
  const ProjectionScene box = scene_of(box_body({0, 0, 0}, {10, 10, 10}));
  const auto& cube = box.triangles;
  // From inside a convex box a ray leaves once, which is odd. From outside it either misses or
  // enters and leaves, so the count is even for the other two points.
  EXPECT_TRUE(point_inside_triangles(cube, {5, 5, 5}));
  EXPECT_FALSE(point_inside_triangles(cube, {15, 5, 5}));
  EXPECT_FALSE(point_inside_triangles(cube, {5, 5, -1}));
}

TEST(ProjectionScene, PointsTestedTogetherAreInsideExactlyWhenTestedAloneAndTryOnlyNearbyTriangles) {
  const auto& ops = kernel_ops();
  kernel::api::ShapeHandle plate = box_body({0, 0, 0}, {60, 60, 10});
  // The axes stand at 12, 24, 36 and 48 in x and y, and the tools run from z = -1 to 11, past both
  // faces of the plate.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      plate = ops.boolean(plate, ops.cylinder({12.0 + 12 * i, 12.0 + 12 * j, -1}, {0, 0, 1}, 3, 12).value(),
                          kernel::api::BooleanKind::Cut)
                  .value();
  const ProjectionScene scene = scene_of(plate);
  ASSERT_EQ(scene.cylinder_groups.size(), 16u);
  for (const CylinderGroup& g : scene.cylinder_groups) EXPECT_TRUE(g.thru);

  // Points beyond and inside the bores, inside the material, on its faces,
  // edges and corners, a mesh vertex, and points off the finite numbers.
  std::vector<Point3> points = {{12, 12, -0.3}, {12, 12, 10.3}, {12, 12, 5}, {18, 18, 5}, {0, 0, 0},
                                {60, 60, 10},   {30, 0, 5},     {30, 30, 10}, {-1, 30, 5}, {15, 12, 5},
                                scene.triangles[7][1]};
  // Multiples of irrational-like steps, reduced to their fractions, spread the points evenly and
  // identically on every run. They reach 2 beyond the plate in x and y and 1 in z, so both answers
  // occur.
  for (int k = 0; k < 200; ++k)
    points.push_back({-2 + 64 * std::fmod(k * 0.6180339887, 1.0), -2 + 64 * std::fmod(k * 0.7548776662, 1.0),
                      -1 + 12 * std::fmod(k * 0.5698402910, 1.0)});
  // These two must stay the last points, because the count of tried pairs below drops the last
  // two.
  points.push_back({std::nan(""), 1, 1});
  points.push_back({kInf, 0, 0});
  const std::vector<char> together = points_inside_triangles(scene.triangles, points);
  ASSERT_EQ(together.size(), points.size());
  // The batch is compared with the single test and not with a known answer, so points lying
  // exactly on a face or an edge may count either way, as long as both agree.
  for (std::size_t k = 0; k < points.size(); ++k)
    EXPECT_EQ(together[k] != 0, point_inside_triangles(scene.triangles, points[k])) << k;
  // Every pair would be triangles × points; only the triangles whose box a
  // point's ray may cross are tried.
  std::size_t tried = 0;
  points_inside_triangles(scene.triangles, std::span(points).first(points.size() - 2), &tried);
  // For 211 points the bound is less than one pair per triangle on average, where testing
  // everything would take 211 per triangle.
  EXPECT_LT(tried, scene.triangles.size()) << tried << " pairs of " << scene.triangles.size() << " triangles";
  EXPECT_TRUE(points_inside_triangles(scene.triangles, {}).empty());
}

TEST(ProjectionScene, PointsTestedTogetherInAnyLayoutAnswerAsEachAlone) {
  // The points are listed by where they lie across the ray: sets that fill
  // one cell, one line of cells, a wide spread with far outliers, and the
  // bores' ends of a row, each point answered as it is when tested alone.
  const auto& ops = kernel_ops();
  kernel::api::ShapeHandle plate = box_body({0, 0, 0}, {80, 20, 10});
  for (int i = 0; i < 6; ++i)
    plate = ops.boolean(plate, ops.cylinder({8.0 + 12 * i, 10, -1}, {0, 0, 1}, 2, 12).value(),
                        kernel::api::BooleanKind::Cut)
                .value();
  const ProjectionScene scene = scene_of(plate);
  std::vector<Point3> row;
  for (int i = 0; i < 6; ++i)
    for (const double z : {-0.01, 5.0, 10.01}) {
      // One point on the bore's axis and one 1.5 away, still within the radius of 2, each just
      // below the plate, halfway up and just above it.
      row.push_back({8.0 + 12 * i, 10, z});
      row.push_back({9.5 + 12 * i, 10, z});
    }
  std::vector<Point3> along_ray;  // equal across the ray: one cell holds all
  // The steps run from z of about 2.6 at k = -3 to 11.4 at k = 8, above the plate's top at 10, so
  // points that look the same across the ray must still get different answers.
  for (int k = -3; k < 9; ++k)
    along_ray.push_back(Point3{40, 10, 5} + Vector3{0.537691883602275, 0.27309587764884014, 0.7976879589911379} * k);
  // The far outliers stretch the set's extent enormously, leaving the ordinary points crowded
  // together within it; multiplying two such coordinates also overflows a double.
  std::vector<Point3> spread = {{1e300, 1e300, 1e300}, {-1e300, 5, 5}, {0.5, 0.5, 0.5}};
  for (int k = 0; k < 300; ++k)
    spread.push_back({-5 + 90 * std::fmod(k * 0.6180339887, 1.0), -5 + 30 * std::fmod(k * 0.7548776662, 1.0),
                      -2 + 14 * std::fmod(k * 0.5698402910, 1.0)});
  // A single point is a set with no extent across the ray, which the layout must handle as well.
  const std::vector<std::pair<const char*, std::vector<Point3>>> cases = {
      {"one point", {{40, 10, 5}}}, {"bores' ends", row}, {"along the ray", along_ray}, {"spread", spread}};
  for (const auto& [name, points] : cases) {
    const std::vector<char> together = points_inside_triangles(scene.triangles, points);
    ASSERT_EQ(together.size(), points.size()) << name;
    for (std::size_t k = 0; k < points.size(); ++k)
      EXPECT_EQ(together[k] != 0, point_inside_triangles(scene.triangles, points[k])) << name << " " << k;
  }
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
