/*
 * Builds small bodies from faces of known geometry, sends them through
 * face_classification_operation and compares the records with values worked out by hand. Most
 * tests go through body_of, which wraps faces into a one-shell solid, and classified, which
 * unwraps the answer. Face numbers follow the order in which the faces were given, so a test picks
 * its record by position. The later tests look at state outside the answer: the shared cache of
 * face triangles, which they clear or release themselves, and the cancel flag installed for a
 * scope.
 */
#include "kernel/adapter/edits/face_classification.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "kernel/adapter/bodies/face_triangles.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/bodies/testing/patch_test_faces.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/adapter/shared_caches.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {
namespace {

using namespace testing;
using api::FaceClass;
using api::SurfaceKind;
using topology::Shell;

// The solid is built unchecked because many cases hold a single patch, which does not close a
// volume.
api::ShapeHandle body_of(std::vector<Face> faces) {
  std::vector<Shell> shells;
  shells.push_back(Shell{std::move(faces)});
  return make_solid_handle(topology::Solid::new_unchecked(std::move(shells)));
}

api::FaceClassification classified(const api::ShapeHandle& body) {
  auto answer = face_classification_operation(body);
  EXPECT_TRUE(answer) << answer.error();
  // A failed operation is recorded above and yields an empty classification, so callers must
  // assert the number of records before they index into them.
  return answer ? *answer : api::FaceClassification{};
}

// The closed cylinder with its side faces on a generating line that runs
// down, so that their normals point away from the axis.
std::vector<Face> cylinder_boss(double r, double h) {
  std::vector<Face> faces = topology::testing::closed_cylinder(r, h).faces;
  const topology::Shared<Surface> side(
      revolved_segment(Point3(r, 0, h), Point3(r, 0, 0), Point3(0, 0, 0), Vector3(0, 0, 1)));
  // Faces 2 and 3 make up the side; the caps keep their own surfaces and wires.
  for (std::size_t k = 2; k < 4; ++k) faces[k].set_surface_handle(side);
  return faces;
}

// A quarter meridian of the sphere of radius r about the origin, in the xz
// plane from (r, 0, 0) up to (0, 0, r).
topology::Curve quarter_meridian(double r) {
  // The weight of the middle control point is cos 45°, which makes this quadratic an exact
  // circular arc. Control points are homogeneous, so (r, 0, r) is stored multiplied by w; for r =
  // 2 the arc's middle comes out at about (1.414, 0, 1.414).
  const double w = std::sqrt(0.5);
  return geometry::NurbsCurve<core::Vector4>(
      geometry::KnotVec::bezier_knots(2),
      {core::Vector4(r, 0, 0, 1), core::Vector4(r * w, 0, r * w, w), core::Vector4(0, 0, r, 1)});
}

void expect_vector(const std::optional<Vector3>& got, std::optional<Vector3> want,
                   const char* name, const char* field, bool either_sign = false) {
  // Presence is compared before value, so a field that should be unset fails when it is filled. A
  // fatal failure here leaves only this helper, and the calling test goes on.
  ASSERT_EQ(got.has_value(), want.has_value()) << name << ": " << field;
  if (!want) return;
  const Vector3 g = *got;
  // An axis is a line without a preferred sense, so the wanted vector is turned to the side of the
  // one received. Normals are compared with their sign.
  if (either_sign && core::dot(g, *want) < 0.0) want = -*want;
  EXPECT_LT(core::distance(Point3(g.x, g.y, g.z), Point3(want->x, want->y, want->z)), 1e-6)
      << name << ": " << field;
}

void expect_number(const std::optional<double>& got, std::optional<double> want,
                   const char* name, const char* field) {
  ASSERT_EQ(got.has_value(), want.has_value()) << name << ": " << field;
  if (want) {
    EXPECT_NEAR(*got, *want, 1e-6) << name << ": " << field;
  }
}

TEST(FaceClassification, EachKindOfSurfaceIsRecognisedWithItsMeasuresAndConcavity) {
  const double r = 1.0, h = 2.0;
  const Face torus_patch = parameter_rectangle(
      geometry::ToroidalSurface{geometry::Torus{Point3(0, 0, 1), 3.0, 1.0}}, 0.0, 1.0, -0.5, 0.5);
  // The profile is r = 1 + h, so the slope is 1 and the angle 45°. Its normals have a part towards
  // the axis, hence concave as built and convex once inverted. The expected centre is the origin
  // of the axis, not the apex at (0, 0, −1).
  const Face cone_patch = parameter_rectangle(
      revolved_segment(Point3(1, 0, 0), Point3(2, 0, 1), Point3(0, 0, 0), Vector3(0, 0, 1)), 0,
      1, 0, 1.5);
  // The generating line is square to the axis, so h is 0 all over and a revolved surface has to
  // come out as a plane.
  const Face ring = parameter_rectangle(
      revolved_segment(Point3(1, 0, 0), Point3(2, 0, 0), Point3(0, 0, 0), Vector3(0, 0, 2)), 0, 1,
      0, 1.5);
  // The meridian runs upwards, which turns the normals towards the centre. The range from 0.2 to
  // 0.8 stays clear of the pole, where the distance from the axis falls to zero.
  const Face revolved_sphere = parameter_rectangle(
      geometry::RevolutedCurve{geometry::RevolutionSurface{
          quarter_meridian(2.0), geometry::Revolution{Point3(0, 0, 0), Vector3(0, 0, 1)}}},
      0.2, 0.8, 0.0, 1.0);
  // This surface type gives no axis, so the sphere has to be found by the fit, unlike the revolved
  // one above.
  const Face sphere_patch = parameter_rectangle(
      geometry::SphericalSurface{geometry::Sphere{Point3(1, 2, 3), 2.0}}, 1.0, 2.0, 0.0, 1.0);
  // The control heights 0, 0.3, 0 give a parabolic arch that is 0.15 high in the middle, with z =
  // 0.6 x (1 − x). It is neither flat nor circular, so the fit finds no kind and only the sign of
  // the curvature is left.
  const Face bent = Face::try_new(bounded_flat_patch().boundaries(),
                                  geometry::BsplineSurface<Point3>(
                                      geometry::KnotVec::bezier_knots(2),
                                      geometry::KnotVec::from_vec({0, 0, 3, 3}),
                                      {{Point3(0, 0, 0), Point3(0, 3, 0)},
                                       {Point3(0.5, 0, 0.3), Point3(0.5, 3, 0.3)},
                                       {Point3(1, 0, 0), Point3(1, 3, 0)}}))
                        .value();

  struct Case {
    const char* name;
    std::vector<Face> faces;
    std::size_t face;  // the one checked
    SurfaceKind kind;
    bool concave;
    // Measures left out of a case are expected to be unset in the record, not merely ignored.
    std::optional<Vector3> normal = std::nullopt;
    std::optional<Vector3> axis = std::nullopt;
    std::optional<Point3> center = std::nullopt;
    std::optional<double> radius = std::nullopt;
    std::optional<double> major_radius = std::nullopt;
    std::optional<double> cone_angle = std::nullopt;
  };
  const std::vector<Face> boss = cylinder_boss(r, h);
  // Turning the whole shell inside out makes the same side faces the wall of a hole; the measures
  // stay and only the concavity changes.
  const std::vector<Face> hole = inside_out(Shell{boss}).faces;
  const Case cases[] = {
      {"cylinder cap", boss, 1, SurfaceKind::Plane, false, Vector3(0, 0, 1)},
      {"cylinder boss", boss, 2, SurfaceKind::Cylinder, false, {}, Vector3(0, 0, 1),
       Point3(0, 0, 0), r},
      {"cylinder hole", hole, 3, SurfaceKind::Cylinder, true, {}, Vector3(0, 0, 1),
       Point3(0, 0, 0), r},
      {"flat ring", {ring}, 0, SurfaceKind::Plane, false, Vector3(0, 0, 1)},
      {"cone facing its axis", {cone_patch}, 0, SurfaceKind::Cone, true, {}, Vector3(0, 0, 1),
       Point3(0, 0, 0), {}, {}, 45.0},
      {"cone facing away", {cone_patch.inverse()}, 0, SurfaceKind::Cone, false, {},
       Vector3(0, 0, 1), Point3(0, 0, 0), {}, {}, 45.0},
      {"revolved sphere facing its centre", {revolved_sphere}, 0, SurfaceKind::Sphere, true, {},
       {}, Point3(0, 0, 0), 2.0},
      {"sphere surface", {sphere_patch}, 0, SurfaceKind::Sphere, false, {}, {}, Point3(1, 2, 3),
       2.0},
      {"torus, rounded outside", {torus_patch}, 0, SurfaceKind::Torus, false, {},
       Vector3(0, 0, 1), Point3(0, 0, 1), 1.0, 3.0},
      {"torus, rounded inside corner", {torus_patch.inverse()}, 0, SurfaceKind::Torus, true, {},
       Vector3(0, 0, 1), Point3(0, 0, 1), 1.0, 3.0},
      {"flat B-spline", {bounded_flat_patch()}, 0, SurfaceKind::Plane, false, Vector3(0, 0, 1)},
      {"flat B-spline reversed", {bounded_flat_patch().inverse()}, 0, SurfaceKind::Plane, false,
       Vector3(0, 0, -1)},
      // A bump, outward side up: it bends away from its normal.
      {"B-spline bump", {bent}, 0, SurfaceKind::Freeform, false},
      {"B-spline dent", {bent.inverse()}, 0, SurfaceKind::Freeform, true},
  };
  for (const Case& c : cases) {
    const api::FaceClassification out = classified(body_of(c.faces));
    ASSERT_EQ(out.face_classes.size(), c.faces.size()) << c.name;
    const FaceClass& f = out.face_classes[c.face];
    EXPECT_EQ(f.index, c.face) << c.name;
    EXPECT_EQ(f.kind, c.kind) << c.name;
    EXPECT_EQ(f.concave, c.concave) << c.name;
    expect_vector(f.normal, c.normal, c.name, "normal");
    expect_vector(f.axis, c.axis, c.name, "axis", true);
    // Points are rewritten as vectors so that expect_vector can check them too.
    std::optional<Vector3> center, want_center;
    if (f.center) center = Vector3(f.center->x, f.center->y, f.center->z);
    if (c.center) want_center = Vector3(c.center->x, c.center->y, c.center->z);
    expect_vector(center, want_center, c.name, "center");
    expect_number(f.radius, c.radius, c.name, "radius");
    expect_number(f.major_radius, c.major_radius, c.name, "major radius");
    expect_number(f.cone_angle, c.cone_angle, c.name, "cone angle");
    EXPECT_GT(f.area, 0.0) << c.name;
  }
}

TEST(FaceClassification, PlanesFaceOutOfTheBodyWhateverTheirFlag) {
  // The same cube with every face stored the other way round: its plane
  // reversed, its wires reversed and its flag cleared, so that it walks and
  // faces as before.
  const std::vector<Face> cube = cube_shell({0, 0, 0}, 2).faces;
  std::vector<Face> flipped;
  for (const Face& f : cube) {
    std::vector<Wire> wires;
    for (const Wire& w : f.boundaries()) wires.push_back(w.inverse());
    // Reversing both surface and wires yields the opposite face, and inverse() then turns it back.
    // The body is unchanged, but the planes now go through the inverting branch of
    // analyse_surface.
    Face g = Face::new_unchecked(std::move(wires),
                                 topology::Shared<Surface>(topology::inverted(f.surface())));
    flipped.push_back(g.inverse());
  }
  for (const std::vector<Face>* faces : std::vector<const std::vector<Face>*>{&cube, &flipped}) {
    const api::FaceClassification out = classified(body_of(*faces));
    ASSERT_EQ(out.face_classes.size(), 6u);
    for (const FaceClass& f : out.face_classes) {
      ASSERT_TRUE(f.normal);
      EXPECT_EQ(f.kind, SurfaceKind::Plane);
      EXPECT_FALSE(f.axis);
      EXPECT_FALSE(f.concave);
      // The representative point lies on the face; the normal leads away
      // from the cube's centre.
      EXPECT_NEAR(core::magnitude(*f.normal), 1.0, 1e-12);
      // The cube runs from 0 to 2, so its centre is (1, 1, 1) and each face lies 1 away from it.
      // An inward normal would give −1, a point off the face's plane some other value.
      EXPECT_NEAR(core::dot(f.point - Point3(1, 1, 1), *f.normal), 1.0, 1e-9);
      EXPECT_NEAR(f.area, 4.0, 1e-9);
    }
    ASSERT_EQ(out.edge_classes.size(), 12u);
    for (const api::EdgeClass& e : out.edge_classes) EXPECT_EQ(e.convexity, 1);
  }
}

TEST(FaceClassification, LoopsListEdgeNumbersAsTheFaceWalksItsWires) {
  const std::vector<Face> block = topology::testing::block_with_hole().faces;
  const std::vector<Face> turned = inside_out(Shell{block}).faces;
  const api::FaceClassification forward = classified(body_of(block));
  const api::FaceClassification reversed = classified(body_of(turned));
  ASSERT_EQ(forward.face_classes.size(), 10u);
  for (std::size_t i = 0; i < forward.face_classes.size(); ++i)
    EXPECT_EQ(forward.face_classes[i].index, i);
  const FaceClass& top = forward.face_classes[0];
  ASSERT_EQ(top.loops.size(), 2u);
  // The top is face 0 and its edges are met first, so the outer wire takes the numbers 0 to 3 and
  // the wire of the hole 4 to 7.
  EXPECT_EQ(top.loops[0], (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(top.loops[1], (std::vector<std::uint32_t>{4, 5, 6, 7}));
  EXPECT_NEAR(top.area, 8.0, 1e-9);
  // Turned over, each wire names the same edges backwards (the numbers
  // themselves follow first use, which the turning changes).
  const auto edges_named = [](const std::vector<Face>& faces, const std::vector<std::uint32_t>& loop) {
    const std::vector<Shell> shells{Shell{faces}};
    const EdgeFaceIncidence incidence = edge_face_incidence(shells);
    std::vector<topology::EdgeId> ids;
    for (std::uint32_t e : loop) ids.push_back(incidence.edges.at(e).id());
    return ids;
  };
  const FaceClass& top_turned = reversed.face_classes[0];
  ASSERT_EQ(top_turned.loops.size(), 2u);
  for (std::size_t w = 0; w < 2; ++w) {
    std::vector<topology::EdgeId> want = edges_named(block, top.loops[w]);
    // The order must match exactly, without rotation: a reversed wire starts with what was its
    // last edge.
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(edges_named(turned, top_turned.loops[w]), want) << w;
  }
}

TEST(FaceClassification, AFaceWithoutAreaIsRepresentedByTheMiddleOfItsFirstEdge) {
  // Three corners on one line enclose nothing.
  const Face sliver = polygon_face({Point3(1, 1, 1), Point3(2, 1, 1), Point3(3, 1, 1)},
                                   Surface(geometry::Plane{Point3(0, 0, 1), Point3(1, 0, 1),
                                                           Point3(0, 1, 1)}));
  const api::FaceClassification out = classified(body_of({sliver}));
  ASSERT_EQ(out.face_classes.size(), 1u);
  EXPECT_EQ(out.face_classes[0].area, 0.0);
  // The first edge runs from (1, 1, 1) to (2, 1, 1), which puts its middle at x = 1.5. The kind is
  // still found because a plane is read from the surface without samples.
  EXPECT_EQ(out.face_classes[0].point, Point3(1.5, 1, 1));
  EXPECT_EQ(out.face_classes[0].kind, SurfaceKind::Plane);
}

TEST(FaceClassification, OneTessellationServesRepeatedCallsOnABody) {
  // Starting from an empty cache makes the check after the first call show that this call filled
  // it.
  clear_face_triangle_cache();
  const api::ShapeHandle body = body_of(cylinder_boss(1.0, 2.0));
  const api::FaceClassification first = classified(body);
  ASSERT_TRUE(face_triangle_cache_holds(body));
  auto solid = solid_from_shape(body);
  ASSERT_TRUE(solid);
  const std::shared_ptr<const FaceTriangles> cached = face_triangles(body, (*solid)->boundaries());
  const api::FaceClassification second = classified(body);
  // Equal pointers mean that the second call did not tessellate again. Holding cached also keeps
  // its address from being reused by a new set of triangles.
  EXPECT_EQ(face_triangles(body, (*solid)->boundaries()), cached);
  EXPECT_EQ(second.face_classes, first.face_classes);
  EXPECT_EQ(second.edge_classes, first.edge_classes);
  // The areas are those of the cached triangles.
  for (std::size_t i = 0; i < first.face_classes.size(); ++i) {
    double area = 0.0;
    for (const Triangle& t : (*cached)[i])
      area += 0.5 * core::magnitude(core::cross(t[1] - t[0], t[2] - t[0]));
    EXPECT_DOUBLE_EQ(first.face_classes[i].area, area);
  }
}

// Once no model is open, the triangles kept for a body (and with them the
// body) are let go.
TEST(FaceClassification, TheKeptTrianglesGoWithTheSharedCaches) {
  const api::ShapeHandle body = body_of(cylinder_boss(1.0, 2.0));
  (void)classified(body);
  ASSERT_TRUE(face_triangle_cache_holds(body));
  // The handle body stays alive here, so the entry has to go because of the release and not
  // because its key vanished. The call after it shows that the cache can be filled again.
  release_shared_caches();
  EXPECT_FALSE(face_triangle_cache_holds(body));
  (void)classified(body);
  EXPECT_TRUE(face_triangle_cache_holds(body));
}

TEST(FaceClassification, ARaisedCancelFlagIsReportedAfterTheWork) {
  const CancelToken token = CancelToken::make();
  // The flag is raised before the work begins. classify_face swallows a stop during the surface
  // analysis, so the operation as a whole has to report the cancellation.
  token.cancel();
  const CancelScope scope(token);
  const auto answer = face_classification_operation(body_of(cube_shell({0, 0, 0}, 1).faces));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "the operation was cancelled");
  EXPECT_EQ(answer.error().kind, KernelErrorKind::Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
