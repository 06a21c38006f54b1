#include "kernel/meshing/imported_body_mesh.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::meshing {
namespace {

namespace sg = geometry::step_geometry;

// A unit cube as imported geometry: 12 line curves shared by six plane
// faces whose normals point outwards.
StepBodyGeometry step_cube(double size = 1.0) {
  const std::vector<Point3> points = topology::testing::cube_points({0, 0, 0}, size);
  StepBodyGeometry g;
  std::map<std::pair<std::size_t, std::size_t>, std::uint64_t> edges;
  for (const auto& loops : topology::testing::cube_loops()) {
    const auto& loop = loops[0];
    StepWire wire;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const std::size_t a = loop[i], b = loop[(i + 1) % loop.size()];
      const auto key = std::minmax(a, b);
      auto [it, fresh] = edges.try_emplace(key, g.curves.size());
      if (fresh) g.curves.push_back(sg::Curve(geometry::Line<Point3>{points[key.first], points[key.second]}));
      wire.push_back({it->second, a == key.first});
    }
    const geometry::Plane plane{points[loop[0]], points[loop[1]], points[loop.back()]};
    g.faces.push_back(StepFace{sg::Surface(sg::ElementarySurface(plane)), {wire}, true});
  }
  return g;
}

struct Outcome {
  std::optional<ImportedBodyMesh> result;
  std::vector<ImportIssue> notices;
};

Outcome mesh_step(const StepBodyGeometry& g, const ImportedMeshingServices& services = {},
                  std::optional<std::span<const topology::Face>> exact = std::nullopt,
                  double tolerance = 0.05) {
  Outcome o;
  mesh_imported_bodies(o.result, "part", exact, g, std::nullopt, tolerance, "mesh only", o.notices,
                       services);
  return o;
}

TEST(ImportedBodyMesh, StepBoxIsClosedWithItsVolume) {
  const Outcome o = mesh_step(step_cube());
  ASSERT_TRUE(o.result.has_value());
  EXPECT_TRUE(o.notices.empty());
  EXPECT_EQ(o.result->dropped_faces, 0u);
  EXPECT_TRUE(o.result->body->closed);
  EXPECT_NEAR(o.result->body->mass.volume, 1.0, 1e-6);
  EXPECT_NEAR(o.result->body->mass.area, 6.0, 1e-6);
  EXPECT_EQ(o.result->mesh.face_ranges.size(), 6u);
  EXPECT_EQ(o.result->mesh.edge_ranges.size(), 12u);
  EXPECT_EQ(o.result->body->reason, "mesh only");
}

TEST(ImportedBodyMesh, DroppedFaceOpensTheBody) {
  StepBodyGeometry g = step_cube();
  for (StepEdgeUse& use : g.faces[2].wires[0]) use.edge += 100;  // beyond the curve table
  const Outcome o = mesh_step(g);
  ASSERT_TRUE(o.result.has_value());
  EXPECT_EQ(o.result->dropped_faces, 1u);
  EXPECT_FALSE(o.result->body->closed);
  EXPECT_EQ(o.result->body->mass.volume, 0.0);
  EXPECT_EQ(o.result->mesh.face_ranges[2][1], 0u);
}

TEST(ImportedBodyMesh, ExactFacesComeFirstAndFallBackQuietly) {
  const std::vector<topology::Face> cube = topology::testing::unit_cube().faces;
  const Outcome exact = mesh_step(StepBodyGeometry{}, {}, cube);
  ASSERT_TRUE(exact.result.has_value());
  EXPECT_TRUE(exact.result->body->closed);
  EXPECT_NEAR(exact.result->body->mass.volume, 1.0, 1e-9);
  // A plane face without wires has no mesh: the STEP cube is used instead,
  // without a notice.
  std::vector<topology::Face> broken = cube;
  broken.push_back(topology::Face::try_new({}, geometry::Surface(geometry::Plane{
                                                   Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}))
                       .value());
  const Outcome fallback = mesh_step(step_cube(), {}, broken);
  ASSERT_TRUE(fallback.result.has_value());
  EXPECT_TRUE(fallback.notices.empty());
  EXPECT_EQ(fallback.result->mesh.face_ranges.size(), 6u);
}

// Geometry made where it is read gives the body the given geometry gives:
// made once for the box when the exact faces mesh (or there are none), and
// once more when they fall back to it.
TEST(ImportedBodyMesh, GeometryMadeOnDemandGivesTheSameBody) {
  const std::vector<topology::Face> cube = topology::testing::unit_cube().faces;
  std::vector<topology::Face> broken = cube;
  broken.push_back(
      topology::Face::try_new(
          {}, geometry::Surface(geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}))
          .value());
  struct Case {
    std::optional<std::span<const topology::Face>> exact;
    int made;
  };
  for (const Case& c : {Case{std::nullopt, 1}, Case{cube, 1}, Case{broken, 2}}) {
    const Outcome given = mesh_step(step_cube(2.0), {}, c.exact);
    int made = 0;
    const std::function<StepBodyGeometry()> make = [&] {
      ++made;
      return step_cube(2.0);
    };
    Outcome demanded;
    mesh_imported_bodies(demanded.result, "part", c.exact, make, std::nullopt, 0.05, "mesh only",
                         demanded.notices);
    EXPECT_EQ(made, c.made);
    ASSERT_TRUE(given.result && demanded.result);
    EXPECT_TRUE(demanded.result->mesh == given.result->mesh);
    EXPECT_TRUE(demanded.result->body->mesh == given.result->body->mesh);
    EXPECT_EQ(demanded.result->body->closed, given.result->body->closed);
    EXPECT_EQ(demanded.result->body->mass.volume, given.result->body->mass.volume);
    EXPECT_EQ(demanded.notices, given.notices);
  }
}

// A bilinear patch over [0, 1]² whose one corner control point lies `far`
// above the others: its net bounds the whole surface.
geometry::BsplineSurface<Point3> lifted_patch(double far) {
  return geometry::BsplineSurface<Point3>(
      geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(1),
      {{Point3(0, 0, 0), Point3(0, 1, 0)}, {Point3(1, 0, 0), Point3(1, 1, far)}});
}

// The display chord is clamped by the body's size; a surface that reaches
// far beyond the edges that bound its face makes the body that large, or
// that face is refined at a chord fit for the edges' span.
TEST(ImportedBodySize, HoldsWhatBoundsEachSurfaceBeyondItsEdges) {
  const double cube = std::sqrt(3.0);
  EXPECT_DOUBLE_EQ(imported_body_size(step_cube()), cube);
  EXPECT_EQ(imported_body_size(StepBodyGeometry{}), -std::numeric_limits<double>::infinity());

  StepBodyGeometry spline = step_cube();
  spline.faces[0].surface = sg::Surface(lifted_patch(1e6));
  EXPECT_GE(imported_body_size(spline), 1e6);

  StepBodyGeometry extrusion = step_cube();
  extrusion.faces[0].surface = sg::Surface(sg::SweptSurface(sg::ExtrusionSurface{
      sg::Curve(geometry::Line<Point3>{Point3(0, 0, 0), Point3(1, 0, 0)}), Vector3(0, 0, 5e5)}));
  EXPECT_GE(imported_body_size(extrusion), 5e5);

  // A curve's net, which its five samples see only in part.
  StepBodyGeometry curve = step_cube();
  curve.curves[0] = sg::Curve(geometry::BsplineCurve<Point3>(
      geometry::KnotVec::bezier_knots(2), {Point3(0, 0, 0), Point3(0.5, 0, 3e6), Point3(1, 0, 0)}));
  EXPECT_GE(imported_body_size(curve), 3e6);

  // The exact faces: their vertices and their surfaces' nets.
  std::vector<topology::Face> faces = topology::testing::unit_cube().faces;
  EXPECT_DOUBLE_EQ(imported_body_size(StepBodyGeometry{}, faces), cube);
  faces.push_back(topology::Face::try_new({}, geometry::Surface(lifted_patch(-2e6))).value());
  EXPECT_GE(imported_body_size(StepBodyGeometry{}, faces), 2e6);
  EXPECT_GE(imported_body_size(step_cube(), faces), 2e6);
}

// A stop in the fast run is noted and retried with the lenient search; a
// cancellation is neither: it unwinds as Cancelled, with no notice.
TEST(ImportedBodyMesh, CrashRetriesButCancellationUnwinds) {
  const SurfaceSearches<StepSurface> step = step_surface_searches();
  std::atomic<int> calls{0};
  ImportedMeshingServices crashing_once;
  crashing_once.searches.exact = [&](const StepSurface& s, const Point3& p,
                                     std::optional<Point2> hint, std::size_t trials) {
    if (++calls == 1) base::panic("search broke");
    return step.exact(s, p, hint, trials);
  };
  const Outcome retried = mesh_step(step_cube(), crashing_once);
  ASSERT_TRUE(retried.result.has_value());
  ASSERT_EQ(retried.notices.size(), 1u);
  EXPECT_EQ(retried.notices[0],
            (ImportIssue{"tessellation", "part: fast tessellation crashed, retried robust mode",
                         "part", true}));

  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  ImportedMeshingServices cancelling;
  cancelling.searches.exact = [&](const StepSurface& s, const Point3& p,
                                  std::optional<Point2> hint, std::size_t trials) {
    token.cancel();
    return step.exact(s, p, hint, trials);
  };
  Outcome cancelled;
  EXPECT_THROW(mesh_imported_bodies(cancelled.result, "part", std::nullopt, step_cube(),
                                    std::nullopt, 0.05, "", cancelled.notices, cancelling),
               Cancelled);
  EXPECT_TRUE(cancelled.notices.empty());
  EXPECT_FALSE(cancelled.result.has_value());
}

TEST(ImportedBodyMesh, BothRunsFailingSkipTheBody) {
  ImportedMeshingServices broken;
  broken.searches.exact = [](const StepSurface&, const Point3&, std::optional<Point2>,
                             std::size_t) -> std::optional<Point2> { base::panic("search broke"); };
  const Outcome o = mesh_step(step_cube(), broken);
  EXPECT_FALSE(o.result.has_value());
  ASSERT_EQ(o.notices.size(), 2u);
  EXPECT_EQ(o.notices[1].message, "part: skipped (tessellation crashed)");
}

// One bad face costs that face, not the body: a face refused by its check
// and a face whose job stops in both runs are dropped with their reasons,
// the other faces keep their meshes.
TEST(ImportedBodyMesh, BadFacesAreDroppedAloneWithTheirReasons) {
  const StepBodyGeometry g = step_cube();
  const SurfaceSearches<StepSurface> step = step_surface_searches();
  ImportedMeshingServices services;
  services.face_check = [](const StepBodyGeometry&, std::size_t face) -> std::optional<std::string> {
    if (face == 3) return "surface: refused";
    return std::nullopt;
  };
  const StepSurface& doomed = g.faces[1].surface;
  services.searches.exact = [&](const StepSurface& s, const Point3& p, std::optional<Point2> hint,
                                std::size_t trials) {
    if (s == doomed) base::panic("search broke");
    return step.exact(s, p, hint, trials);
  };
  services.searches.nearest = [&](const StepSurface& s, const Point3& p,
                                  std::optional<Point2> hint, std::size_t trials) {
    if (s == doomed) base::panic("search broke");
    return step.nearest(s, p, hint, trials);
  };
  const Outcome o = mesh_step(g, services);
  ASSERT_TRUE(o.result.has_value());
  EXPECT_EQ(o.result->dropped_faces, 2u);
  EXPECT_FALSE(o.result->body->closed);
  const std::vector<std::string> expected{"part: fast tessellation crashed, retried robust mode",
                                          "part: face 1 dropped (search broke)",
                                          "part: face 3 dropped (surface: refused)"};
  std::vector<std::string> messages;
  for (const ImportIssue& n : o.notices) messages.push_back(n.message);
  EXPECT_EQ(messages, expected);
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_EQ(o.result->mesh.face_ranges[k][1] == 0, k == 1 || k == 3) << k;
}

// A face that meshes into nothing but degenerate triangles leaves as little
// as a face without a mesh: it is dropped, and the body is open.
TEST(ImportedBodyMesh, FaceWithAnEmptyMeshCountsAsDropped) {
  StepBodyGeometry g = step_cube();
  const Point3 c(0.5, 0.5, 0.5);
  g.faces.push_back(StepFace{sg::Surface(geometry::BsplineSurface<Point3>(
                                 geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(1),
                                 {{c, c}, {c, c}})),
                             {}, true});
  const Outcome o = mesh_step(g);
  ASSERT_TRUE(o.result.has_value());
  EXPECT_EQ(o.result->dropped_faces, 1u);
  EXPECT_EQ(o.result->mesh.face_ranges[6][1], 0u);
  EXPECT_FALSE(o.result->body->closed);
}

// Tolerances that no clamp can repair are refused before any work with the
// tolerance sentence, not reported as a crash.
TEST(ImportedBodyMesh, UnusableTolerancesAreRefusedUpFront) {
  const std::string sentence = "part: skipped (tolerance must be no less than 0.000001)";
  const Outcome nan = mesh_step(step_cube(), {}, std::nullopt, std::nan(""));
  EXPECT_FALSE(nan.result.has_value());
  ASSERT_EQ(nan.notices.size(), 1u);
  EXPECT_EQ(nan.notices[0], (ImportIssue{"tessellation", sentence, "part", true}));
  // Without a way to scale the geometry, a part too small for the bound is
  // refused the same way.
  const Outcome tiny = mesh_step(step_cube(1e-4));
  EXPECT_FALSE(tiny.result.has_value());
  ASSERT_EQ(tiny.notices.size(), 1u);
  EXPECT_EQ(tiny.notices[0].message, sentence);
}

TEST(DisplayMesh, TransformMapsNormalsByTheInverseTranspose) {
  DisplayMesh m;
  m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float s = static_cast<float>(std::sqrt(0.5));
  m.normals = {s, s, 0, s, s, 0, s, s, 0};
  m.indices = {0, 1, 2};
  m.edge_points = {2, 2, 2};
  const DisplayMesh stretched =
      transformed(m, core::Matrix4::from_nonuniform_scale(2, 1, 1));
  const double l = std::hypot(0.5, 1.0);
  EXPECT_NEAR(stretched.normals[0], 0.5 / l, 1e-6);
  EXPECT_NEAR(stretched.normals[1], 1.0 / l, 1e-6);
  EXPECT_EQ(stretched.indices, m.indices);
  EXPECT_FLOAT_EQ(stretched.positions[3], 2.0f);

  const DisplayMesh mirrored = transformed(m, core::Matrix4::from_nonuniform_scale(-1, 1, 1));
  EXPECT_EQ(mirrored.indices, (std::vector<std::uint32_t>{0, 2, 1}));
  EXPECT_NEAR(mirrored.normals[0], -s, 1e-6);

  core::Matrix4 halving = core::Matrix4::identity();
  halving(3, 3) = 2.0;
  const DisplayMesh halved = transformed(m, halving);
  EXPECT_FLOAT_EQ(halved.positions[3], 0.5f);
  EXPECT_FLOAT_EQ(halved.edge_points[0], 1.0f);
}

TEST(DisplayMesh, IsIdentityWithin1e12) {
  core::Matrix4 m = core::Matrix4::identity();
  m(0, 3) = 1e-13;
  EXPECT_TRUE(is_identity(m));
  m(0, 3) = 1e-11;
  EXPECT_FALSE(is_identity(m));
  m(0, 3) = std::nan("");
  EXPECT_FALSE(is_identity(m));
}

TEST(DisplayMesh, InsideOutClosedMeshIsStillClosed) {
  DisplayMesh tetra;
  tetra.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  tetra.indices = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
  EXPECT_TRUE(closed_mesh_test(tetra));
  std::vector<std::uint32_t> inside_out;
  for (std::size_t t = 0; t < tetra.indices.size(); t += 3)
    inside_out.insert(inside_out.end(), {tetra.indices[t], tetra.indices[t + 2], tetra.indices[t + 1]});
  DisplayMesh flipped = tetra;
  flipped.indices = inside_out;
  EXPECT_TRUE(closed_mesh_test(flipped));
  EXPECT_NEAR(mesh_mass_properties(std::span(&tetra, 1)).volume, 1.0 / 6.0, 1e-12);
  EXPECT_NEAR(mesh_mass_properties(std::span(&flipped, 1)).volume, -1.0 / 6.0, 1e-12);
  tetra.indices.resize(9);
  EXPECT_FALSE(closed_mesh_test(tetra));
}

TEST(DisplayMesh, SliversBetweenDistinctCornersWithNormalsStayAndCollapsedTrianglesGo) {
  // A tetrahedron whose base, cut at point 4 on its edge 0-1, is (0, 2, 4)
  // and (4, 2, 1), while the side on that edge stays the one triangle
  // (0, 1, 3): only the sliver (0, 4, 1) closes the crack along 0-1.
  mesh::PolygonMesh face;
  face.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0, 0}};
  face.normals = {{0, 0, 1}};
  const auto corner = [](std::size_t p, bool normal) {
    return mesh::StandardVertex{p, std::nullopt, normal ? std::optional<std::size_t>(0) : std::nullopt};
  };
  const auto with_sliver = [&](bool normals, bool collapsed) {
    mesh::PolygonMesh m = face;
    for (const std::array<std::size_t, 3>& t :
         {std::array<std::size_t, 3>{0, 2, 4}, {4, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}})
      m.tri_faces.push_back({corner(t[0], true), corner(t[1], true), corner(t[2], true)});
    m.tri_faces.push_back(
        {corner(0, normals), corner(collapsed ? 0 : 4, normals), corner(1, normals)});
    DisplayMesh d;
    append_face_mesh(d, m, true);
    return d;
  };
  const DisplayMesh kept = with_sliver(true, false);
  EXPECT_EQ(kept.indices.size(), 18u);
  EXPECT_TRUE(closed_mesh_test(kept));
  for (const float n : kept.normals) EXPECT_TRUE(std::isfinite(n));
  // Without normals of its own it would need its facet normal: dropped.
  EXPECT_EQ(with_sliver(false, false).indices.size(), 15u);
  EXPECT_FALSE(closed_mesh_test(with_sliver(false, false)));
  // Two corners at one point: no edge to close, dropped.
  EXPECT_EQ(with_sliver(true, true).indices.size(), 15u);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
