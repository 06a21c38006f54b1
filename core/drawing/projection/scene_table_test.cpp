// The scene's grouping and flags on hand-made faces, where the sector
// coverage, the group tolerance and the seams can be set exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/drawing/projection/scene.hpp"

namespace vantorel::core::drawing::projection {
namespace {

using kernel::api::EdgeInfo;
using kernel::api::EdgeKind;
using kernel::api::FaceMeasurement;
using kernel::api::SurfaceFitKind;

constexpr double kDeg = std::numbers::pi / 180.0;

// A cylinder face about the Z axis through `centre`, from angle a0 to a1
// (degrees) in 10° steps, z from 0 to h; `inward` turns its triangles to
// face the axis (a bore).
FaceMeasurement cylinder_face(Point3 centre, double radius, double a0, double a1, double h, bool inward,
                              std::uint32_t id, Vector3 axis = {0, 0, 1}) {
  FaceMeasurement f;
  f.kind = SurfaceFitKind::Cylinder;
  f.origin = centre;
  f.axis = axis;
  f.radius = radius;
  f.index = id;
  const int steps = static_cast<int>(std::round((a1 - a0) / 10.0));
  for (int k = 0; k <= steps; ++k) {
    const double a = (a0 + 10.0 * k) * kDeg;
    const Point3 p{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), centre.z};
    f.positions.push_back(p);
    f.positions.push_back({p.x, p.y, p.z + h});
  }
  for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(steps); ++k) {
    const std::uint32_t b0 = 2 * k, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
    if (inward) {
      f.triangles.push_back({b0, t0, b1});
      f.triangles.push_back({b1, t0, t1});
    } else {
      f.triangles.push_back({b0, b1, t0});
      f.triangles.push_back({b1, t1, t0});
    }
  }
  return f;
}

ProjectionScene scene_of(std::vector<FaceMeasurement> faces, std::vector<EdgeInfo> edges = {},
                         std::vector<std::uint8_t> flags = {}) {
  MeasuredBody body;
  body.faces = std::move(faces);
  body.edges = std::move(edges);
  body.tolerance = 0.001;
  auto scene = build_projection_scene({SceneBody{"b0", std::move(flags), std::make_shared<const MeasuredBody>(body), {}}}, 0.0);
  EXPECT_TRUE(scene.has_value());
  return scene ? std::move(scene).value() : ProjectionScene{};
}

EdgeInfo line_edge(Point3 a, Point3 b, std::uint32_t id) {
  EdgeInfo e;
  e.samples = {a, b};
  e.start = a;
  e.end = b;
  e.kind = EdgeKind::Line;
  e.index = id;
  return e;
}

TEST(SceneGroups, CoverageOrientationAndTolerancesDecideTheFlags) {
  struct Case {
    const char* name;
    std::vector<FaceMeasurement> faces;
    std::size_t groups;
    bool full;
    bool hole;
  };
  const Case cases[] = {
      {"340 degrees is full", {cylinder_face({0, 0, 0}, 10, 0, 340, 20, false, 1)}, 1, true, false},
      {"330 degrees is not", {cylinder_face({0, 0, 0}, 10, 0, 330, 20, false, 1)}, 1, false, false},
      {"a 90 degree fillet", {cylinder_face({0, 0, 0}, 5, 0, 90, 20, false, 1)}, 1, false, false},
      {"two halves of a bore",
       {cylinder_face({0, 0, 0}, 10, 0, 180, 20, true, 1), cylinder_face({0, 0, 0}, 10, 180, 360, 20, true, 2)},
       1, true, true},
      {"axes 0.01 apart at size 100",
       {cylinder_face({0, 0, 0}, 10, 0, 180, 20, false, 1), cylinder_face({0.01, 0, 0}, 10, 180, 360, 20, false, 2),
        cylinder_face({80, 50, 0}, 3, 0, 360, 20, false, 3)},
       3, false, false},
      {"a counterbore", {cylinder_face({0, 0, 0}, 10, 0, 360, 5, true, 1), cylinder_face({0, 0, 5}, 5, 0, 360, 15, true, 2)},
       2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectionScene s = scene_of(c.faces);
    ASSERT_EQ(s.cylinder_groups.size(), c.groups);
    EXPECT_EQ(s.cylinder_groups[0].full, c.full);
    EXPECT_EQ(s.cylinder_groups[0].hole, c.hole);
  }
}

TEST(SceneGroups, AZeroAxisIsTakenAsZForTheNormals) {
  const ProjectionScene s = scene_of({cylinder_face({0, 0, 0}, 10, 0, 90, 20, false, 4, {0, 0, 0})});
  ASSERT_EQ(s.smooth_faces.size(), 1u);
  EXPECT_EQ(s.smooth_faces[0].key, "b0:s4");
  for (const Vector3& n : s.smooth_faces[0].normals) EXPECT_NEAR(n.z, 0.0, 1e-12);
  EXPECT_NEAR(s.smooth_faces[0].normals[0].x, 1.0, 1e-12);
}

TEST(SceneEdges, SeamsLieOnFullGroupsOrOnTheirBodysSpheres) {
  // A bore split in two halves: the tangent lines at 0° and 180° are its
  // seams; a fillet's boundary line is tangent but no seam.
  std::vector<FaceMeasurement> faces = {cylinder_face({0, 0, 0}, 10, 0, 180, 20, true, 1),
                                        cylinder_face({0, 0, 0}, 10, 180, 360, 20, true, 2),
                                        cylinder_face({50, 0, 0}, 5, 0, 90, 20, false, 3)};
  FaceMeasurement sphere;
  sphere.kind = SurfaceFitKind::Sphere;
  sphere.origin = Point3{0, 0, 60};
  sphere.radius = 8;
  sphere.positions = {{8, 0, 60}, {0, 8, 60}, {0, 0, 68}};
  sphere.triangles = {{0, 1, 2}};
  faces.push_back(sphere);
  EdgeInfo arc;
  arc.kind = EdgeKind::Circle;
  arc.index = 3;
  for (int k = 0; k <= 9; ++k) {
    const double a = k * 10.0 * kDeg;
    arc.samples.push_back({8 * std::cos(a), 0, 60 + 8 * std::sin(a)});
  }
  const std::vector<EdgeInfo> edges = {line_edge({10, 0, 0}, {10, 0, 20}, 0), line_edge({-10, 0, 0}, {-10, 0, 20}, 1),
                                       line_edge({55, 0, 0}, {55, 0, 20}, 2), arc,
                                       line_edge({10, 0, 0}, {10, 0, 20}, 9)};
  const ProjectionScene s = scene_of(faces, edges, {1, 1, 1, 1});
  ASSERT_EQ(s.edges.size(), 5u);
  EXPECT_EQ(s.edges[0].seam, 1);
  EXPECT_EQ(s.edges[0].cylinder_group, std::optional<std::size_t>(0));
  EXPECT_EQ(s.edges[1].seam, 1);
  EXPECT_EQ(s.edges[2].tangent, 1);
  EXPECT_EQ(s.edges[2].seam, 0);
  EXPECT_EQ(s.edges[2].cylinder_group, std::optional<std::size_t>(1));
  EXPECT_EQ(s.edges[3].seam, 1);  // on the sphere
  EXPECT_EQ(s.edges[3].cylinder_group, std::nullopt);
  // An id past the short flag list: not tangent, so no seam either.
  EXPECT_EQ(s.edges[4].tangent, 0);
  EXPECT_EQ(s.edges[4].seam, 0);
}

TEST(SceneEdges, ATangentRingAroundAWholeBoreEndsItAndIsNoSeam) {
  // The bore's top ring, where a round meets it, and the same ring on a
  // quarter cylinder (a fillet face): only the whole bore's ring ends one.
  EdgeInfo ring;
  ring.kind = EdgeKind::Curve;
  ring.index = 0;
  for (int k = 0; k <= 36; ++k) ring.samples.push_back({10 * std::cos(k * 10 * kDeg), 10 * std::sin(k * 10 * kDeg), 20});
  EdgeInfo quarter = ring;
  quarter.index = 1;
  quarter.samples.resize(10);
  for (Point3& p : quarter.samples) p.x += 50;
  const ProjectionScene s = scene_of({cylinder_face({0, 0, 0}, 10, 0, 360, 20, true, 1),
                                      cylinder_face({50, 0, 0}, 10, 0, 90, 20, false, 2)},
                                     {ring, quarter}, {1, 1});
  ASSERT_EQ(s.edges.size(), 2u);
  EXPECT_EQ(s.edges[0].seam, 0);
  EXPECT_EQ(s.edges[0].rim_group, std::optional<std::size_t>(0));
  EXPECT_EQ(s.edges[0].cylinder_group, std::nullopt);
  EXPECT_EQ(s.edges[1].seam, 0);
  EXPECT_EQ(s.edges[1].rim_group, std::nullopt);
  // Both lie on their cylinders, whose circles they are seen end-on.
  EXPECT_EQ(s.edges[0].curve_group, std::optional<std::size_t>(0));
  EXPECT_EQ(s.edges[1].curve_group, std::optional<std::size_t>(1));
}

}  // namespace
}  // namespace vantorel::core::drawing::projection

namespace vantorel::core::drawing::projection {
namespace {

// A corner that is not a finite number marks no sector of its cylinder
// group (its angle would index before the sector table); the rest of the
// face still counts.
TEST(SceneGroups, ANonFiniteCornerMarksNoSector) {
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    FaceMeasurement f = cylinder_face({0, 0, 0}, 5.0, 0.0, 360.0, 10.0, false, 0);
    f.positions[3] = {bad, 0.0, 10.0};
    const ProjectionScene scene = scene_of({f});
    ASSERT_EQ(scene.cylinder_groups.size(), 1u) << bad;
  }
}

}  // namespace
}  // namespace vantorel::core::drawing::projection

namespace vantorel::core::drawing::projection {
namespace {

// A bore r 10 whose top ends in a rolling-ball round of radius rho under a
// top plane turned `tilt` degrees about x (through (0, 0, 20)): the ring
// where the ball touches the bore, p + rho·(u + m) its far rail on the plane.
struct MouthEdges {
  EdgeInfo ring;
  EdgeInfo rail;
};
MouthEdges rounded_mouth(double tilt, double rho) {
  const Vector3 m{0, -std::sin(tilt * kDeg), std::cos(tilt * kDeg)};
  const double d = 20 * m.z;
  MouthEdges out;
  out.ring.kind = out.rail.kind = EdgeKind::Curve;
  out.ring.index = 0;
  out.rail.index = 1;
  for (int k = 0; k <= 72; ++k) {
    const double a = k * 5.0 * kDeg;
    const Vector3 u{std::cos(a), std::sin(a), 0};
    const double z = (d - rho * (1 + dot(m, u)) - m.y * 10 * u.y) / m.z;
    const Point3 p{10 * u.x, 10 * u.y, z};
    out.ring.samples.push_back(p);
    out.rail.samples.push_back(p + (u + m) * rho);
  }
  return out;
}

// A plane through `origin` turned `tilt` degrees about x from facing +z.
FaceMeasurement plane_face(double tilt, Point3 origin, std::uint32_t id) {
  FaceMeasurement f;
  f.kind = SurfaceFitKind::Plane;
  f.normal = Vector3{0, -std::sin(tilt * kDeg), std::cos(tilt * kDeg)};
  f.origin = origin;
  f.index = id;
  const Vector3 y = cross(*f.normal, Vector3{1, 0, 0});
  for (const auto& [a, b] : {std::pair{-30.0, -30.0}, {30.0, -30.0}, {30.0, 30.0}, {-30.0, 30.0}})
    f.positions.push_back(*f.origin + Vector3{a, 0, 0} + y * b);
  f.triangles = {{0, 1, 2}, {0, 2, 3}};
  return f;
}

TEST(SceneGroups, ABoreWhoseRingEndsInARoundUnderAPlaneKnowsTheRoundsRadius) {
  struct Case {
    double tilt, rho;
    bool rail;        // the round's far rail is an edge
    double rail_off;  // lifted off the plane this far
    std::vector<double> rounds;
  };
  const Case cases[] = {
      {0, 2, true, 0, {2}},      {30, 0.5, true, 0, {0.5}}, {45, 2, true, 0, {2}},
      {30, 2, false, 0, {}},     {30, 2, true, 0.05, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tilt) + "° rho " + std::to_string(c.rho));
    MouthEdges mouth = rounded_mouth(c.tilt, c.rho);
    for (Point3& q : mouth.rail.samples) q.z += c.rail_off;
    std::vector<EdgeInfo> edges = {mouth.ring};
    if (c.rail) edges.push_back(mouth.rail);
    // The bottom face, parallel to a flat top, gives one radius all round
    // too (the ball reaching down to it), but touches it on no edge.
    const ProjectionScene s = scene_of({cylinder_face({0, 0, -10}, 10, 0, 360, 25, true, 1),
                                        plane_face(180, {0, 0, -10}, 2), plane_face(c.tilt, {0, 0, 20}, 3)},
                                       edges, {1, 1});
    ASSERT_EQ(s.cylinder_groups.size(), 1u);
    ASSERT_EQ(s.edges.at(0).rim_group, std::optional<std::size_t>(0));
    ASSERT_EQ(s.cylinder_groups[0].mouth_rounds.size(), c.rounds.size());
    for (std::size_t k = 0; k < c.rounds.size(); ++k)
      EXPECT_NEAR(s.cylinder_groups[0].mouth_rounds[k], c.rounds[k], 1e-9);
  }
}

// A range of the scene's triangles walks them as their numbers read them,
// across empty faces, a second body moved by an offset and the triangles
// added after the bodies: every range of a small scene.
TEST(SceneTriangles, ARangeWalksTheTrianglesItsNumbersName) {
  const auto body = [](std::initializer_list<std::size_t> per_face, double x0) {
    auto measured = std::make_shared<kernel::api::BodyMeasurement>();
    for (const std::size_t n : per_face) {
      FaceMeasurement f;
      for (std::size_t k = 0; k < n; ++k) {
        const auto at = static_cast<std::uint32_t>(f.positions.size());
        const double x = x0 + static_cast<double>(measured->faces.size() * 10 + k);
        f.positions.push_back({x, 0, 0});
        f.positions.push_back({x, 1, 0});
        f.positions.push_back({x, 0, 1});
        f.triangles.push_back({at + 2, at, at + 1});
      }
      measured->faces.push_back(std::move(f));
    }
    return measured;
  };
  SceneTriangles triangles;
  triangles.add_body(body({3, 0, 5}, 0), std::nullopt);
  triangles.add_body(body({0, 2}, 100), Vector3{0, 0, 7});
  triangles.push_back({Point3{-1, 0, 0}, Point3{-2, 0, 0}, Point3{-3, 0, 0}});
  triangles.push_back({Point3{-4, 0, 0}, Point3{-5, 0, 0}, Point3{-6, 0, 0}});
  ASSERT_EQ(triangles.size(), 12u);
  for (std::size_t begin = 0; begin <= triangles.size(); ++begin) {
    for (std::size_t end = begin; end <= triangles.size(); ++end) {
      std::vector<Triangle3> walked, expected;
      triangles.each_in(begin, end, [&](const Triangle3& t) { walked.push_back(t); });
      for (std::size_t k = begin; k < end; ++k) expected.push_back(triangles[k]);
      EXPECT_EQ(walked, expected) << begin << " to " << end;
    }
  }
}

}  // namespace
}  // namespace vantorel::core::drawing::projection
