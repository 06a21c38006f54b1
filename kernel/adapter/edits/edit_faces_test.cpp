#include "kernel/adapter/edits/edit_faces.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::FaceMove;
using api::FaceOffset;
using core::Matrix4;
using core::Point3;
using core::Vector3;
using core::Vector4;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

api::ShapeHandle unit_cube_body() {
  return make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, 0}, 1)}));
}

// The 3 × 3 × 1 block with a 1 × 1 hole; face 6 is the hole's wall at y = 1.
api::ShapeHandle holed_block_body() {
  return make_solid_handle(
      testing::solid_of({topology::Shell{topology::testing::block_with_hole().faces}}));
}

// The signed volume of a solid bounded by planar faces with straight edges:
// the divergence theorem over each boundary loop as the face walks it, so
// that a face facing the wrong way counts negatively.
double polyhedron_volume(const topology::Solid& solid) {
  double volume = 0.0;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces)
      for (topology::WireEdgeIter walk : face.boundary_iters()) {
        std::vector<Point3> loop;
        while (auto edge = walk.next()) loop.push_back(edge->front().point());
        for (std::size_t i = 1; i + 1 < loop.size(); ++i)
          volume +=
              core::dot(loop[0].to_vec(), core::cross(loop[i].to_vec(), loop[i + 1].to_vec())) /
              6.0;
      }
  return volume;
}

KernelError error_of(const KernelResult<api::ShapeHandle>& r) {
  EXPECT_FALSE(r.has_value());
  return r.has_value() ? KernelError{} : r.error();
}

Matrix4 with_bottom_row(Matrix4 m, Vector4 row) {
  for (std::size_t c = 0; c < 4; ++c) m.cols[c][3] = row[c];
  return m;
}

TEST(EditFaces, RefusalsNameTheRequestWithKindZero) {
  const api::ShapeHandle cube = unit_cube_body();
  const Matrix4 shift = Matrix4::from_translation(Vector3(0, 0, 1));
  Matrix4 not_finite = shift;
  not_finite.cols[1][2] = kInf;
  Matrix4 skewed = Matrix4::from_axis_angle(Vector3(0, 0, 1), 0.3);
  skewed.cols[0][0] += 1e-8;
  struct Case {
    std::vector<FaceOffset> offsets;
    std::vector<FaceMove> moves;
    std::string message;
  };
  const Case cases[] = {
      {{}, {}, "no faces selected"},
      {{{3, kNaN}}, {}, "offset of face 3 is not a finite number (NaN)"},
      {{{0, 1.0}, {1, -kInf}}, {}, "offset of face 1 is not a finite number (-inf)"},
      {{}, {{2, not_finite}}, "move of face 2: the transform is not finite"},
      {{},
       {{2, Matrix4::from_nonuniform_scale(-1, 1, 1)}},
       "move of face 2: the transform must be a rotation and/or translation"},
      {{},
       {{2, Matrix4::from_scale(2)}},
       "move of face 2: the transform must be a rotation and/or translation"},
      {{}, {{2, skewed}}, "move of face 2: the transform must be a rotation and/or translation"},
      // A projective bottom row would bend points through the division by w.
      {{},
       {{4, with_bottom_row(shift, Vector4(0, 0, 1e-3, 1))}},
       "move of face 4: the transform must be a rotation and/or translation"},
      {{},
       {{4, with_bottom_row(shift, Vector4(0, 0, 0, 2))}},
       "move of face 4: the transform must be a rotation and/or translation"},
      {{{1, 0.5}, {2, 0.5}}, {{5, shift}, {2, shift}}, "face 2 is both offset and moved"},
      {{{6, 0.5}}, {}, "face id 6 does not exist (body has 6 faces)"},
      {{{1, 0.5}}, {{7, shift}}, "face id 7 does not exist (body has 6 faces)"},
  };
  for (const Case& c : cases) {
    const KernelError e = error_of(edit_faces_operation(cube, c.offsets, c.moves));
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.kind, KernelErrorKind::Refused) << c.message;
    EXPECT_FALSE(e.hint.has_value()) << c.message;
  }
  EXPECT_EQ(error_of(move_faces_operation(cube, {}, shift)).message, "no faces selected");
}

TEST(EditFaces, BodyAdmissionComesFirst) {
  const api::ShapeHandle face = make_face_handle(topology::testing::unit_cube().faces[0]);
  const KernelError e = error_of(edit_faces_operation(face, {}, {}));
  EXPECT_EQ(e.message, "expected a solid, got a face");
}

// Offsets and moves of planar faces: the exact volume, and a closed, valid
// solid facing outward.
TEST(EditFaces, PlanarEditsGiveTheExactVolume) {
  struct Case {
    const char* name;
    api::ShapeHandle body;
    std::vector<FaceOffset> offsets;
    std::vector<FaceMove> moves;
    double volume;
  };
  const Matrix4 hole_wall_back = Matrix4::from_translation(Vector3(0, -0.5, 0));
  const Case cases[] = {
      {"box top out by 1", unit_cube_body(), {{1, 1.0}}, {}, 2.0},
      {"box top and side", unit_cube_body(), {{1, 1.0}, {5, 0.5}}, {}, 3.0},
      {"the later distance of a face wins", unit_cube_body(), {{1, 3.0}, {1, 1.0}}, {}, 2.0},
      {"negligible offsets change nothing", unit_cube_body(), {{1, 1e-13}, {2, 0.0}}, {}, 1.0},
      {"hole wall into the material", holed_block_body(), {{6, -0.5}}, {}, 7.5},
      {"hole wall moved by a translation", holed_block_body(), {}, {{6, hole_wall_back}}, 7.5},
      {"identity move", holed_block_body(), {}, {{6, Matrix4::identity()}}, 8.0},
  };
  for (const Case& c : cases) {
    const auto r = edit_faces_operation(c.body, c.offsets, c.moves);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
    const auto solid = solid_from_shape(r.value());
    ASSERT_TRUE(solid.has_value()) << c.name;
    EXPECT_NEAR(polyhedron_volume(*solid.value()), c.volume, 1e-9) << c.name;
    for (const topology::Shell& shell : solid.value()->boundaries())
      EXPECT_EQ(topology::shell_condition_of_faces(shell.faces), topology::ShellCondition::Closed)
          << c.name;
    const api::ValidityReport report = validity_check(*solid.value(), {});
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
  }
  // The body passed in is untouched.
  const api::ShapeHandle cube = unit_cube_body();
  ASSERT_TRUE(offset_faces_operation(cube, std::vector<FaceOffset>{{1, 1.0}}).has_value());
  EXPECT_NEAR(polyhedron_volume(*solid_from_shape(cube).value()), 1.0, 1e-12);
}

TEST(EditFaces, MoveFacesAppliesOneMotionToEveryListedFace) {
  // The bottom and the top shifted up together keep the volume.
  const std::uint32_t ids[] = {0, 1};
  const auto r =
      move_faces_operation(unit_cube_body(), ids, Matrix4::from_translation(Vector3(0, 0, 0.5)));
  ASSERT_TRUE(r.has_value()) << r.error();
  const topology::Solid& solid = *solid_from_shape(r.value()).value();
  EXPECT_NEAR(polyhedron_volume(solid), 1.0, 1e-9);
  double top = -kInf;
  for (const topology::Face& f : solid.boundaries()[0].faces)
    f.for_each_walked_edge(
        [&](const topology::Edge& e) { top = std::max(top, e.front().point().z); });
  EXPECT_NEAR(top, 1.5, 1e-12);
}

TEST(EditFaces, RaisedCancelFlagAnswersCancelledEvenAfterTheWork) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  const KernelError e =
      error_of(edit_faces_operation(unit_cube_body(), std::vector<FaceOffset>{{1, 1.0}}, {}));
  EXPECT_EQ(e.message, "the operation was cancelled");
  EXPECT_EQ(e.kind, KernelErrorKind::Cancelled);
}

TEST(EditFaces, GroupingListsEachFaceOnceByShell) {
  const topology::Solid solid = testing::cube_with_void();
  const EdgeFaceIncidence incidence = edge_face_incidence(solid.boundaries());
  const std::uint32_t ids[] = {7, 2, 7, 11, 0};
  const auto groups = group_faces_by_shell(incidence, ids);
  ASSERT_TRUE(groups.has_value());
  const std::map<std::size_t, std::vector<std::size_t>> expected{{0, {2, 0}}, {1, {1, 5}}};
  EXPECT_EQ(groups.value(), expected);
  const std::uint32_t beyond[] = {3, 12};
  EXPECT_EQ(group_faces_by_shell(incidence, beyond).error().message,
            "face id 12 does not exist (body has 12 faces)");
}

}  // namespace
}  // namespace vantorel::kernel::adapter

namespace vantorel::kernel::adapter {
namespace {

// The closed cylinder of radius 2 and height 3 with its side surface
// generated downwards, so that the surface normal points out of the solid as
// the side faces' flags say.
topology::Shell outward_cylinder() {
  topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(2.0, 3.0);
  const topology::Shared<geometry::Surface> side(geometry::Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{geometry::Curve(geometry::Line<Point3>{{2, 0, 3}, {2, 0, 0}}),
                                  geometry::Revolution{{0, 0, 0}, {0, 0, 1}}}}));
  cylinder.faces[2].set_surface_handle(side);
  cylinder.faces[3].set_surface_handle(side);
  return topology::Shell{cylinder.faces};
}

// The two half side faces of a closed cylinder take the exact analytic rule:
// their line moves out by the offset, and the caps' circles follow.
TEST(EditFaces, CylinderSidesGrowByTheOffsetExactly) {
  const api::ShapeHandle body = make_solid_handle(testing::solid_of({outward_cylinder()}));
  const auto r = offset_faces_operation(body, std::vector<FaceOffset>{{2, 0.5}, {3, 0.5}});
  ASSERT_TRUE(r.has_value()) << r.error();
  const topology::Solid& solid = *solid_from_shape(r.value()).value();
  const api::ValidityReport report = validity_check(solid, {});
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  for (const std::size_t side : {2u, 3u}) {
    const geometry::Surface s = solid.boundaries()[0].faces[side].surface();
    const auto* rev = std::get_if<geometry::RevolutedCurve>(&s.kind);
    ASSERT_NE(rev, nullptr);
    const auto& line = std::get<geometry::Line<Point3>>(rev->entity.curve.kind);
    EXPECT_NEAR(std::hypot(line.p0.x, line.p0.y), 2.5, 1e-12);
    EXPECT_NEAR(std::hypot(line.p1.x, line.p1.y), 2.5, 1e-12);
  }
  for (const topology::Face& f : solid.boundaries()[0].faces)
    f.for_each_walked_edge([&](const topology::Edge& e) {
      const Point3 p = e.front().point();
      EXPECT_NEAR(std::hypot(p.x, p.y), 2.5, 1e-9);
    });

  // A side offset through the axis: the rule's sentence, as an edit that
  // cannot be carried out.
  const KernelError e = error_of(offset_faces_operation(body, std::vector<FaceOffset>{{3, -2.5}}));
  EXPECT_EQ(e.message, "offset: face 3: the offset (-2.5) is larger than the radius");
  EXPECT_EQ(e.kind, KernelErrorKind::Invalid);
}

// A unit cube whose top is a bilinear spline patch on the plane z = 1: it
// moves as that plane, and the rebuild lets the sides follow.
TEST(EditFaces, FlatSplineFaceOffsetsAsItsPlane) {
  topology::Shell cube = testing::cube_shell({0, 0, 0}, 1);
  cube.faces[1].set_surface_handle(
      topology::Shared<geometry::Surface>(geometry::Surface(geometry::BsplineSurface<Point3>(
          geometry::KnotVec::from_vec({0, 0, 1, 1}), geometry::KnotVec::from_vec({0, 0, 1, 1}),
          {{{0, 0, 1}, {0, 1, 1}}, {{1, 0, 1}, {1, 1, 1}}}))));
  const auto r = offset_faces_operation(make_solid_handle(testing::solid_of({cube})),
                                        std::vector<FaceOffset>{{1, 0.5}});
  ASSERT_TRUE(r.has_value()) << r.error();
  const topology::Solid& solid = *solid_from_shape(r.value()).value();
  EXPECT_NEAR(polyhedron_volume(solid), 1.5, 1e-9);
  const geometry::Surface top = solid.boundaries()[0].faces[1].surface();
  const auto* plane = std::get_if<geometry::Plane>(&top.kind);
  ASSERT_NE(plane, nullptr);
  for (const Point3& p : {plane->o, plane->p, plane->q}) EXPECT_NEAR(p.z, 1.5, 1e-12);
  const api::ValidityReport report = validity_check(solid, {});
  EXPECT_TRUE(report.valid) << report.message.value_or("");
}

// A closed spherical face, outward or turned inside out as a cavity.
topology::Shell sphere_shell(double radius, bool cavity) {
  topology::Face face = topology::Face::new_unchecked(
      {}, topology::Shared<geometry::Surface>(
              geometry::Surface(geometry::SphericalSurface{geometry::Sphere{{0, 0, 0}, radius}})));
  if (cavity) face.invert();
  return topology::Shell{{face}};
}

// The side of the exact sphere rule follows the face: a ball grows, a cavity
// shrinks, both by the offset.
TEST(EditFaces, SphericalFacesChangeTheirRadiusOnTheirOwnSide) {
  struct Case {
    const char* name;
    topology::Solid solid;
    std::uint32_t face;
    double radius;
  };
  const Case cases[] = {
      {"ball", testing::solid_of({sphere_shell(10, false)}), 0, 12},
      {"cavity",
       testing::solid_of({testing::cube_shell({-10, -10, -10}, 20), sphere_shell(5, true)}), 6, 3},
  };
  for (const Case& c : cases) {
    const auto r =
        offset_faces_operation(make_solid_handle(c.solid), std::vector<FaceOffset>{{c.face, 2.0}});
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
    const topology::Solid& solid = *solid_from_shape(r.value()).value();
    const geometry::Surface s = solid.boundaries().back().faces[0].surface();
    EXPECT_EQ(std::get<geometry::SphericalSurface>(s.kind).entity.radius, c.radius) << c.name;
    const api::ValidityReport report = validity_check(solid, {});
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
  }
}

// A ball offset far out grows as a box's face does, measured at its own
// size in a moment; one whose volume would overflow is refused with a
// sentence and the ball given is left as it was.
TEST(EditFaces, ABallGrowsByLargeOffsetsUntilItCannotBeMeasured) {
  struct Case {
    double distance;
    const char* refusal;  // none: the ball grows by the distance
  };
  const Case cases[] = {
      {1.0, nullptr},
      {1e5, nullptr},
      {1e6, nullptr},
      {1e8, nullptr},
      {5e303,
       "offset produced an invalid solid: solid is too large to measure (its volume is not "
       "a finite number)"},
  };
  const api::ShapeHandle ball = make_solid_handle(testing::solid_of({sphere_shell(1, false)}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const auto r = offset_faces_operation(ball, std::vector<FaceOffset>{{0, c.distance}});
    if (c.refusal) {
      EXPECT_EQ(error_of(r).message, c.refusal);
      EXPECT_EQ(error_of(r).kind, KernelErrorKind::Invalid);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error();
    const topology::Solid& solid = *solid_from_shape(r.value()).value();
    const geometry::Surface s = solid.boundaries()[0].faces[0].surface();
    EXPECT_EQ(std::get<geometry::SphericalSurface>(s.kind).entity.radius, 1.0 + c.distance);
    const double radius = 1.0 + c.distance;
    const double volume = 4.0 / 3.0 * std::numbers::pi * radius * radius * radius;
    EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 1e-4 * radius) / volume, 1.0, 1e-3);
  }
  const geometry::Surface given =
      solid_from_shape(ball).value()->boundaries()[0].faces[0].surface();
  EXPECT_EQ(std::get<geometry::SphericalSurface>(given.kind).entity.radius, 1.0);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
