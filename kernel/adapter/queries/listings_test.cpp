#include "kernel/adapter/queries/listings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/queries/edge_geometry.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::EdgeInfo;
using core::Point3;
using core::Vector3;
using testing::cube_shell;
using testing::solid_of;
constexpr double kPi = std::numbers::pi;

std::vector<EdgeInfo> edges_of(const topology::Solid& solid) {
  KernelResult<std::vector<EdgeInfo>> listed = edge_listing_operation(make_solid_handle(solid));
  EXPECT_TRUE(listed.has_value()) << listed.error();
  return listed.has_value() ? listed.value() : std::vector<EdgeInfo>{};
}

std::vector<FaceInfo> faces_of(const topology::Solid& solid) {
  KernelResult<std::vector<FaceInfo>> listed = face_listing_operation(make_solid_handle(solid));
  EXPECT_TRUE(listed.has_value()) << listed.error();
  return listed.has_value() ? listed.value() : std::vector<FaceInfo>{};
}

// A face stored the other way round (wires reversed, plane inverted, flag
// clear) that walks and faces exactly as `face` does.
topology::Face stored_reversed(const topology::Face& face) {
  std::vector<topology::Wire> wires;
  for (const topology::Wire& w : face.boundaries()) wires.push_back(w.inverse());
  topology::Face reversed = topology::Face::new_unchecked(
      std::move(wires), topology::Shared<geometry::Surface>(topology::inverted(face.surface())));
  reversed.invert();
  return reversed;
}

// Two boxes in one solid: records are numbered across shells, every edge a
// line of its box's side with its first vertex where the faces first walk
// it, every face a plane facing out of its box (also the ones stored
// reversed) with one loop of four sides of 16 steps, corners once.
TEST(Listings, BoxesListStraightSharpEdgesAndOutwardPlanarFaces) {
  topology::Shell first = cube_shell({0, 0, 0}, 2);
  first.faces[1] = stored_reversed(first.faces[1]);
  first.faces[4] = stored_reversed(first.faces[4]);
  const topology::Solid solid = solid_of({first, cube_shell({5, 0, 0}, 1)});

  const std::vector<EdgeInfo> edges = edges_of(solid);
  ASSERT_EQ(edges.size(), 24u);
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    SCOPED_TRACE(i);
    const EdgeInfo& e = edges[i];
    EXPECT_EQ(e.index, i);
    EXPECT_EQ(e.kind, api::EdgeKind::Line);
    EXPECT_NEAR(e.length, i < 12 ? 2.0 : 1.0, 1e-12);
    EXPECT_FALSE(e.smooth);
    ASSERT_TRUE(e.direction.has_value());
    EXPECT_NEAR(core::dot(*e.direction, e.end - e.start), e.length, 1e-12);
    EXPECT_FALSE(e.center || e.radius || e.axis);
    ASSERT_EQ(e.samples.size(), 33u);
    EXPECT_EQ(e.samples.front(), e.start);
  }
  // The bottom face walks 0 -> 2 first: edge 0 is listed in that direction.
  EXPECT_EQ(edges[0].start, Point3(0, 0, 0));
  EXPECT_EQ(edges[0].end, Point3(0, 2, 0));

  const std::vector<FaceInfo> faces = faces_of(solid);
  ASSERT_EQ(faces.size(), 12u);
  for (std::uint32_t i = 0; i < faces.size(); ++i) {
    SCOPED_TRACE(i);
    const FaceInfo& f = faces[i];
    EXPECT_EQ(f.index, i);
    ASSERT_TRUE(f.planar && f.normal && f.origin);
    ASSERT_EQ(f.loops.size(), 1u);
    EXPECT_EQ(f.loops[0].size(), 64u);
    const Point3 centre = i < 6 ? Point3(1, 1, 1) : Point3(5.5, 0.5, 0.5);
    // Outward: the loop's points lie ahead of the box centre along the normal.
    EXPECT_GT(core::dot(*f.normal, f.loops[0][0] - centre), 0.0);
    EXPECT_NEAR(core::magnitude(*f.normal), 1.0, 1e-12);
  }
}

// A cylinder's arcs are circles of its radius, half a turn long; its seams
// are lines between the two halves of one side surface and meet smoothly;
// the caps are planes, the sides are not.
TEST(Listings, CylinderListsArcsSmoothSeamsAndPlanarCaps) {
  const topology::Solid cylinder = solid_of({{solid::testing::cylinder(0, 0, 2, 0, 3)}});
  const std::vector<EdgeInfo> edges = edges_of(cylinder);
  ASSERT_EQ(edges.size(), 6u);
  int arcs = 0, seams = 0;
  for (const EdgeInfo& e : edges) {
    if (e.kind == api::EdgeKind::Circle) {
      ++arcs;
      EXPECT_NEAR(*e.radius, 2.0, 1e-9);
      EXPECT_NEAR(e.length, 2.0 * kPi, 1e-9);
      EXPECT_NEAR(std::abs(e.axis->z), 1.0, 1e-12);
      EXPECT_NEAR(e.center->x, 0.0, 1e-9);
      EXPECT_NEAR(e.center->y, 0.0, 1e-9);
      EXPECT_FALSE(e.direction.has_value());
      EXPECT_FALSE(e.smooth);
    } else {
      ++seams;
      EXPECT_EQ(e.kind, api::EdgeKind::Line);
      EXPECT_NEAR(e.length, 3.0, 1e-12);
      EXPECT_TRUE(e.smooth);
    }
  }
  EXPECT_EQ(arcs, 4);
  EXPECT_EQ(seams, 2);

  const std::vector<FaceInfo> faces = faces_of(cylinder);
  ASSERT_EQ(faces.size(), 4u);
  EXPECT_TRUE(faces[0].planar);
  EXPECT_NEAR(faces[0].normal->z, -1.0, 1e-12);
  EXPECT_TRUE(faces[1].planar);
  EXPECT_NEAR(faces[1].normal->z, 1.0, 1e-12);
  for (int i : {2, 3}) {
    EXPECT_FALSE(faces[i].planar);
    EXPECT_FALSE(faces[i].normal.has_value());
    ASSERT_EQ(faces[i].loops.size(), 1u);
    // Two arcs and two seams of 16 steps, corners once.
    EXPECT_EQ(faces[i].loops[0].size(), 64u);
  }
}

geometry::Curve full_circle(double r) {
  const double w = std::sqrt(0.5);
  std::vector<core::Vector4> cps;
  for (int i = 0; i <= 8; ++i) {
    const double angle = i * kPi / 4.0;
    const double radius = i % 2 == 1 ? r / w : r;
    const double weight = i % 2 == 1 ? w : 1.0;
    cps.emplace_back(radius * std::cos(angle) * weight, radius * std::sin(angle) * weight, 0.0,
                     weight);
  }
  return geometry::NurbsCurve<core::Vector4>(
      geometry::KnotVec::from_vec({0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}),
      std::move(cps));
}

// The three kinds by their samples: a closed circle is still a circle, a
// spline that is neither straight nor round is a curve measured along its
// samples, and a short line is a line.
TEST(EdgeGeometry, TellsLinesCirclesAndCurvesApartBySamples) {
  // Edges have two vertices; a closed curve's lie at one point.
  const topology::Vertex a(Point3(3, 0, 0)), a_again(Point3(3, 0, 0));
  const topology::Edge circle(a, a_again, full_circle(3.0));
  const EdgeInfo round = describe_edge_geometry(4, circle, 32);
  EXPECT_EQ(round.kind, api::EdgeKind::Circle);
  EXPECT_EQ(round.index, 4u);
  EXPECT_NEAR(round.length, 2.0 * kPi * 3.0, 1e-9);
  EXPECT_NEAR(round.axis->z, 1.0, 1e-12);  // counter-clockwise seen from +z

  const topology::Vertex b(Point3(0, 0, 0)), c(Point3(3, 1, 2));
  const geometry::BsplineCurve<Point3> wave(geometry::KnotVec::from_vec({0, 0, 0, 0, 1, 1, 1, 1}),
                                            {Point3(0, 0, 0), Point3(1, 2, 0), Point3(2, -2, 1),
                                             Point3(3, 1, 2)});
  const topology::Edge spline(b, c, geometry::Curve(wave));
  const EdgeInfo curve = describe_edge_geometry(0, spline, 32);
  EXPECT_EQ(curve.kind, api::EdgeKind::Curve);
  double polygon = 0.0;
  for (std::size_t i = 1; i < curve.samples.size(); ++i)
    polygon += core::distance(curve.samples[i - 1], curve.samples[i]);
  EXPECT_EQ(curve.length, polygon);
  EXPECT_FALSE(curve.direction || curve.center || curve.radius || curve.axis);

  // Listed backwards, the same spline starts at its other end.
  const EdgeInfo back = describe_edge_geometry(0, spline.inverse(), 32);
  EXPECT_EQ(back.start, Point3(3, 1, 2));
  EXPECT_NEAR(core::distance(back.samples.front(), Point3(3, 1, 2)), 0.0, 1e-12);

  const topology::Vertex d(Point3(0, 0, 1e-3));
  const topology::Edge tiny(b, d, geometry::Curve(geometry::Line<Point3>{b.point(), d.point()}));
  EXPECT_EQ(describe_edge_geometry(0, tiny, 32).kind, api::EdgeKind::Line);
}

// Two squares along x = 0, the second tilted up by an angle: smooth only
// when they lie within the 0.9999 dot product of each other. Edges used
// once are not in the table.
TEST(EdgeGeometry, SmoothTableComparesTheTwoFaceNormalsAtTheEdgeMiddle) {
  struct Case {
    double degrees;
    bool smooth;
  };
  for (const Case c : {Case{0.0, true}, Case{0.5, true}, Case{1.0, false}, Case{90.0, false}}) {
    SCOPED_TRACE(c.degrees);
    const double z = std::tan(c.degrees * kPi / 180.0);
    const std::vector<Point3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {-1, 0, z}, {-1, 1, z}};
    const topology::testing::BuiltShell pair =
        topology::testing::build_shell(points, {{{0, 1, 2, 3}}, {{0, 3, 5, 4}}});
    const SmoothEdgeTable table = collect_unique_edges(pair.faces);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.begin()->second, c.smooth);
  }
}

TEST(Listings, MeshOnlyBodiesListNothingAndOtherShapesAreRefused) {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->reason = "open mesh";
  const ShapeHandle mesh = make_mesh_only_handle(body);
  const CancelToken token = CancelToken::make();
  {
    // No cancellation test on this path.
    const CancelScope scope(token);
    token.cancel();
    ASSERT_TRUE(edge_listing_operation(mesh).has_value());
    EXPECT_TRUE(edge_listing_operation(mesh).value().empty());
    ASSERT_TRUE(face_listing_operation(mesh).has_value());
    EXPECT_TRUE(face_listing_operation(mesh).value().empty());
    // A solid under a raised token is cancelled.
    const ShapeHandle cube = make_solid_handle(solid_of({cube_shell({0, 0, 0}, 1)}));
    EXPECT_EQ(edge_listing_operation(cube).error(), cancelled_error());
    EXPECT_EQ(face_listing_operation(cube).error(), cancelled_error());
  }
  const ShapeHandle face = make_face_handle(cube_shell({0, 0, 0}, 1).faces[0]);
  EXPECT_EQ(edge_listing_operation(face).error().message, kFaceNotSolidMessage);
  EXPECT_EQ(face_listing_operation(face).error().message, kFaceNotSolidMessage);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
