#include "kernel/adapter/queries/sampled_face.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "kernel/adapter/queries/testing/analysis_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point2;
using core::Point3;
using core::Vector3;

const SampledBody& sampled(const KernelResult<SampledBody>& result) {
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value();
}

// Every grid sample of the curved faces measures the radius the body was
// built with, signed positive because the faces point outward, and the
// closedness flags follow the surface kinds; planar faces stop after their
// mesh and keep no grid.
TEST(SampledFace, CurvedFacesMeasureTheirRadiusAndPlanesStopAfterTheMesh) {
  struct Case {
    const char* name;
    ShapeHandle body;
    std::size_t face;
    double k_max, k_min;
    bool closed_u, closed_v, plane;
  };
  const Case cases[] = {
      {"upper hemisphere r 2", testing::sphere_body(2), 0, 0.5, 0.5, false, true, false},
      {"lower hemisphere r 2", testing::sphere_body(2), 1, 0.5, 0.5, false, true, false},
      {"cylinder side r 4", testing::cylinder_body(4, 3), 2, 0.25, 0.0, false, true, false},
      {"cylinder cap", testing::cylinder_body(4, 3), 0, 0.0, 0.0, false, false, true},
      {"box face", testing::box_body({0, 0, 0}, {2, 3, 4}), 3, 0.0, 0.0, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelResult<SampledBody> result = sample_body(c.body, std::nullopt);
    const SampledBody& body = sampled(result);
    ASSERT_TRUE(body.faces.at(c.face).has_value());
    const SampledFace& face = *body.faces[c.face];
    EXPECT_EQ(face.is_plane, c.plane);
    EXPECT_EQ(face.closed_u, c.closed_u);
    EXPECT_EQ(face.closed_v, c.closed_v);
    EXPECT_FALSE(face.triangles.empty());
    EXPECT_EQ(face.uvs.size(), face.points.size());
    ASSERT_TRUE(face.mesh_uv_box.has_value());
    if (c.plane) {
      EXPECT_FALSE(face.parameter_box.has_value());
      EXPECT_TRUE(face.grid.empty());
      EXPECT_EQ(face.median_area_element, 0.0);
      continue;
    }
    EXPECT_EQ(face.grid.size(), 121u);
    EXPECT_GT(face.median_area_element, 0.0);
    for (const GridSample& g : face.grid) {
      const std::optional<CurvatureSample> s = curvature_sample_at(face, g.u, g.v);
      ASSERT_TRUE(s.has_value());
      if (std::isnan(s->k_max)) continue;  // a pole of the sphere
      // The principal split is a square root of a rounded difference.
      EXPECT_NEAR(s->k_max, c.k_max, 1e-7);
      EXPECT_NEAR(s->k_min, c.k_min, 1e-7);
      // Outward: away from the axis or centre through the origin.
      const Vector3 radial(s->point.x, s->point.y, c.k_min == 0.0 ? 0.0 : s->point.z);
      EXPECT_GT(core::dot(s->normal, radial), 0.0);
    }
  }
}

// The locator finds mesh vertices and off-surface points on their foot, the
// differential of a sphere has L = E/r, N = G/r, M = 0, and a face used from
// its other side reports the opposite normal and second form.
TEST(SampledFace, ProbesLocatePointsAndMeasureTheSecondForm) {
  const double r = 2.0;
  const KernelResult<SampledBody> result = sample_body(testing::sphere_body(r), std::nullopt);
  const SampledFace& face = *sampled(result).faces.at(0);
  for (std::size_t i = 0; i < face.points.size(); i += 97) {
    const Point3 p = face.points[i];
    const Point3 off = p + (p - Point3(0, 0, 0)) * 0.25;  // 0.5 outside the sphere
    for (const Point3& q : {p, off}) {
      const std::optional<Point2> uv = locate_point_on_sampled_face(face, q, std::nullopt, 1e-9);
      ASSERT_TRUE(uv.has_value());
      EXPECT_NEAR(core::distance(face.surface.evaluate(uv->x, uv->y), p), 0.0, 1e-9);
    }
    const std::optional<Point2> uv = locate_point_on_sampled_face(face, p, std::nullopt, 1e-9);
    const std::optional<SurfaceDifferential> d = surface_differential_at(face, uv->x, uv->y);
    ASSERT_TRUE(d.has_value());
    if (d->sin_angle < 1e-6) continue;
    EXPECT_NEAR(d->l, d->e / r, 1e-9);
    EXPECT_NEAR(d->n, d->g / r, 1e-9);
    EXPECT_NEAR(d->m, 0.0, 1e-9);

    SampledFace reversed = face;
    reversed.same_sense = false;
    const std::optional<SurfaceDifferential> e = surface_differential_at(reversed, uv->x, uv->y);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->normal, -d->normal);
    EXPECT_EQ(e->l, -d->l);
    EXPECT_EQ(e->n, -d->n);
  }
}

TEST(SampledFace, ParametersWrapAcrossClosedDirectionsAndClampElsewhere) {
  SampledFace face(geometry::Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  face.parameter_box = UvBox{0.0, 4.0, 1.0, 3.0};
  face.closed_u = true;
  const struct {
    Point2 in, out;
  } cases[] = {
      {{-1.0, 2.0}, {3.0, 2.0}},  // a quarter turn below the start wraps to three quarters
      {{9.0, 2.0}, {1.0, 2.0}},
      {{2.0, 7.0}, {2.0, 3.0}},   // the open direction clamps
      {{2.0, -7.0}, {2.0, 1.0}},
      {{std::nan(""), 2.5}, {0.0, 2.5}},
  };
  for (const auto& c : cases) {
    const Point2 got = clamp_parameter(face, c.in);
    EXPECT_DOUBLE_EQ(got.x, c.out.x);
    EXPECT_DOUBLE_EQ(got.y, c.out.y);
  }
}

// A seam corner (one position, two uvs) becomes two vertices; a quad with
// a corner lacking its uv gives no triangles but keeps its other corners.
TEST(SampledFace, MeshCornersBecomeOneVertexPerPositionAndUv) {
  const topology::Face plane = solid::testing::box({0, 0, 0}, {1, 1, 1})[0];
  mesh::PolygonMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m.uv_coords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}};
  m.tri_faces = {{{{0, 0, {}}, {1, 1, {}}, {2, 2, {}}}}, {{{0, 4, {}}, {2, 2, {}}, {3, 3, {}}}}};
  m.quad_faces = {{{{0, 0, {}}, {1, 1, {}}, {2, std::nullopt, {}}, {3, 3, {}}}}};
  const SampledFace face = sample_face(plane, true, m);
  ASSERT_EQ(face.uvs.size(), 5u);  // (0,0), (1,1), (2,2), (0,4), (3,3)
  EXPECT_EQ(face.points[3], Point3(0, 0, 0));
  EXPECT_EQ(face.uvs[3], Point2(2, 0));
  ASSERT_EQ(face.triangles.size(), 2u);
  EXPECT_EQ(face.triangles[1], (std::array<std::size_t, 3>{3, 2, 4}));
  ASSERT_TRUE(face.mesh_uv_box.has_value());
  EXPECT_EQ(*face.mesh_uv_box, (UvBox{0, 2, 0, 1}));
}

// Without a mesh a curved face takes its grid over the usable domain.
TEST(SampledFace, FaceWithoutMeshSamplesTheUsableDomain) {
  const KernelResult<SampledBody> result = sample_body(testing::sphere_body(1), std::vector<std::uint32_t>{});
  const SampledBody& body = sampled(result);
  const SampledFace face = sample_face(body.incidence.faces[0], true, std::nullopt);
  EXPECT_TRUE(face.uvs.empty());
  EXPECT_FALSE(face.mesh_uv_box.has_value());
  ASSERT_TRUE(face.parameter_box.has_value());
  EXPECT_EQ(*face.parameter_box, (UvBox{0, std::numbers::pi, 0, 2 * std::numbers::pi}));
  EXPECT_EQ(face.grid.size(), 121u);
  EXPECT_DOUBLE_EQ(face.grid.back().u, std::numbers::pi);
}

TEST(SampledFace, BodySamplingSelectsFacesAndRefusesWhatIsNoSolid) {
  const KernelResult<SampledBody> none =
      sample_body(testing::cylinder_body(1, 1), std::vector<std::uint32_t>{});
  EXPECT_EQ(sampled(none).faces.size(), 4u);
  for (const auto& f : sampled(none).faces) EXPECT_FALSE(f.has_value());
  EXPECT_EQ(sampled(none).incidence.edges.size(), 6u);
  EXPECT_NEAR(sampled(none).model_size, std::sqrt(2 * 2 + 2 * 2 + 1.0), 1e-9);

  const KernelResult<SampledBody> some =
      sample_body(testing::cylinder_body(1, 1), std::vector<std::uint32_t>{2, 9});
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(sampled(some).faces[i].has_value(), i == 2);

  auto mesh_only = std::make_shared<meshing::MeshOnlyBody>();
  mesh_only->reason = "open mesh";
  const KernelResult<SampledBody> refused = sample_body(make_mesh_only_handle(mesh_only), std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, KernelErrorKind::MeshOnly);
  const KernelResult<SampledBody> face =
      sample_body(make_face_handle(solid::testing::box({0, 0, 0}, {1, 1, 1})[0]), std::nullopt);
  ASSERT_FALSE(face.has_value());
  EXPECT_EQ(face.error().message, "expected a solid, got a face");
}


// The locator's answers along each of its roads: the analytic search on a
// plane (clamped into the box), projections from a hint, the mesh or the
// grid alone, and the general fallback for a far point, which may answer
// beyond the tolerance; with no samples and no search nothing is answered.
TEST(SurfaceProbes, LocatorRoads) {
  SampledFace plane(geometry::Surface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  plane.parameter_box = UvBox{0.0, 1.0, 0.0, 1.0};
  const std::optional<Point2> beyond =
      locate_point_on_sampled_face(plane, {3, 0.5, 7}, std::nullopt, 1e-9);
  ASSERT_TRUE(beyond.has_value());
  EXPECT_EQ(*beyond, Point2(1.0, 0.5));

  const KernelResult<SampledBody> result = sample_body(testing::cylinder_body(4, 3), std::nullopt);
  const SampledFace& side = *sampled(result).faces.at(2);
  SampledFace grid_only = side;
  grid_only.uvs.clear();
  grid_only.points.clear();
  SampledFace bare = grid_only;
  bare.grid.clear();
  const Point3 on{0, 4, 1.25};
  const std::optional<Point2> near_hint =
      locate_point_on_sampled_face(side, on, std::nullopt, 1e-9);
  ASSERT_TRUE(near_hint.has_value());
  const struct {
    const char* name;
    const SampledFace* face;
    std::optional<Point2> hint;
  } roads[] = {
      {"mesh and grid", &side, std::nullopt},
      {"grid only", &grid_only, std::nullopt},
      {"hint only", &bare, Point2(near_hint->x + 0.05, near_hint->y - 0.1)},
      {"nothing but the search", &bare, std::nullopt},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    const std::optional<Point2> uv = locate_point_on_sampled_face(*road.face, on, road.hint, 1e-9);
    ASSERT_TRUE(uv.has_value());
    EXPECT_NEAR(core::distance(side.surface.evaluate(uv->x, uv->y), on), 0.0, 1e-9);
  }

  // Ten times the radius out: the foot on the side, 36 away.
  const Point3 far{0, 40, 1.5};
  const std::optional<Point2> uv = locate_point_on_sampled_face(side, far, std::nullopt, 1e-9);
  ASSERT_TRUE(uv.has_value());
  EXPECT_NEAR(core::distance(side.surface.evaluate(uv->x, uv->y), Point3(0, 4, 1.5)), 0.0, 1e-7);

  const double nan = std::nan("");
  EXPECT_FALSE(locate_point_on_sampled_face(bare, {nan, 0, 0}, std::nullopt, 1e-9).has_value());
}

// At a pole the parameter directions collapse: the normal comes from the
// surface itself and the regularity is 0.
TEST(SurfaceProbes, PoleOfASphere) {
  const double r = 2.0;
  const KernelResult<SampledBody> result = sample_body(testing::sphere_body(r), std::nullopt);
  const SampledFace& face = *sampled(result).faces.at(0);
  ASSERT_TRUE(face.parameter_box.has_value());
  std::size_t poles = 0;
  for (const double u : {face.parameter_box->u_min, face.parameter_box->u_max}) {
    const Point3 p = face.surface.evaluate(u, 1.0);
    if (std::hypot(p.x, p.y) > 1e-9) continue;
    ++poles;
    const std::optional<SurfaceDifferential> d = surface_differential_at(face, u, 1.0);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->sin_angle, 0.0);
    EXPECT_NEAR(core::magnitude(d->normal), 1.0, 1e-12);
    EXPECT_NEAR(core::dot(d->normal, p - Point3(0, 0, 0)), r, 1e-9);  // outward
  }
  EXPECT_GT(poles, 0u);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
