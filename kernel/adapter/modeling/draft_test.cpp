/*
 * Drafts small blocks, a cube with a void and a cylinder, and compares the results with volumes
 * and corner positions worked out by hand. The successful cases also go through the validity
 * check, and in the table of blocks the faces are matched one by one with those of the input,
 * because callers name faces by position. A snapshot of points taken before a call and compared
 * after it shows that the input body is left alone, on success as on refusal. The refusal cases
 * fix the exact message, hint and kind, and the last test fixes that the body is judged before the
 * other arguments.
 */
#include "kernel/adapter/modeling/draft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/face_wire_check.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using geometry::Plane;
using geometry::Surface;
using topology::Face;
using topology::Shell;
using topology::Solid;
namespace fixtures = topology::testing;

// The sideways shift of a face tilted by 5° for each unit of distance from the neutral plane,
// about 0.0875.
const double kTan5 = std::tan(5.0 * std::numbers::pi / 180.0);

// A dx × dy × dz block from the origin; faces bottom, top, y = 0, y = dy,
// x = 0, x = dx.
Shell block(double dx, double dy, double dz) {
  // Scaling the unit cube's corners about the origin leaves the loops as they are, so the face
  // positions used as ids are the same for every block size.
  std::vector<Point3> points;
  for (Point3 p : fixtures::cube_points({0, 0, 0}, 1.0))
    points.emplace_back(p.x * dx, p.y * dy, p.z * dz);
  return Shell{fixtures::build_shell(points, fixtures::cube_loops()).faces};
}

// The same block with its x = dx face stored the other way round: reversed
// wire and plane, orientation flag false, so it looks the same from outside.
Shell block_with_reversed_side(double dx, double dy, double dz) {
  Shell shell = block(dx, dy, dz);
  const Face& side = shell.faces[5];
  // Swapping p and q below turns the plane's normal round, and the inverse wire goes with it. The
  // invert() at the end sets the flag that turns the outward side back, so a draft that ignored
  // the flag would tilt this face the wrong way.
  const Plane plane = std::get<Plane>(side.surface().kind);
  Face reversed =
      Face::try_new({side.boundaries()[0].inverse()}, Surface(Plane{plane.o, plane.q, plane.p}))
          .value();
  shell.faces[5] = reversed.invert();
  return shell;
}

api::ShapeHandle body_of(std::vector<Shell> shells) {
  return make_solid_handle(Solid::new_unchecked(std::move(shells)));
}

// The volume is signed and summed over the shells, so the shell of a void takes its share away:
// the cube with a void counts 1000 − 64.
double volume_of(const api::ShapeHandle& handle) {
  return solid_signed_volume(solid_from_shape(handle).value()->boundaries(), 0.01);
}

// Every point and surface of the body, to see that nothing changed.
std::vector<Point3> body_points(const api::ShapeHandle& handle) {
  std::vector<Point3> points;
  for (const Shell& shell : solid_from_shape(handle).value()->boundaries())
    for (const Face& face : shell.faces) {
      // Held in a local because get_if returns a pointer into it, which must stay good while the
      // three points are copied. A face that is not planar adds only the points of its edges.
      const Surface surface = face.surface();
      const Plane* plane = std::get_if<Plane>(&surface.kind);
      if (plane != nullptr) points.insert(points.end(), {plane->o, plane->p, plane->q});
      // An edge shared by two faces is recorded once for each of them. That does no harm, since
      // two snapshots of one body are taken in the same order and compared element by element.
      face.for_each_walked_edge([&](const topology::Edge& e) {
        points.push_back(e.front().point());
        points.push_back(e.curve().evaluate(e.curve().parameter_range().first));
      });
    }
  return points;
}

// The expected volumes follow from elementary solids, so they do not depend on the code under
// test.
TEST(Draft, DraftedBlocksHaveTheirClosedFormVolumesAndStayValid) {
  struct Case {
    const char* name;
    api::ShapeHandle body;
    std::vector<std::uint32_t> faces;
    Vector3 pull;
    Point3 neutral;
    double angle;
    double volume;
  };
  // With the hinge at the bottom the draft cuts off a wedge 1 high, tan 5° wide at the top and 3
  // long: 6 − 3 · 0.0875 / 2 ≈ 5.869. With the hinge at the top the same wedge is added below it,
  // and a negative angle adds it above the bottom hinge. The frustum uses h/3 · (A + √(A·B) + B)
  // with A = 1 and B = (1 − 2t)². The void is 4 wide and 4 high, so its wedge is 4 · 4 · 4 · tan
  // 5° / 2 = 32 · tan 5°.
  const std::vector<Case> cases{
      // The x = 2 side turns about its bottom edge; its top edge moves in
      // by the height times tan 5°.
      {"one side, hinge at the bottom",
       body_of({block(2, 3, 1)}),
       {5},
       {0, 0, 1},
       {0, 0, 0},
       5.0,
       6.0 - 3.0 * kTan5 / 2.0},
      {"one side, hinge at the top",
       body_of({block(2, 3, 1)}),
       {5},
       {0, 0, 1},
       {0, 0, 1},
       5.0,
       6.0 + 3.0 * kTan5 / 2.0},
      {"negative angle",
       body_of({block(2, 3, 1)}),
       {5},
       {0, 0, 1},
       {0, 0, 0},
       -5.0,
       6.0 + 3.0 * kTan5 / 2.0},
      {"tiny pull, normalised",
       body_of({block(2, 3, 1)}),
       {5},
       {0, 0, 2e-12},
       {0, 0, 0},
       5.0,
       6.0 - 3.0 * kTan5 / 2.0},
      {"reversed face, same tilt",
       body_of({block_with_reversed_side(2, 3, 1)}),
       {5},
       {0, 0, 1},
       {0, 0, 0},
       5.0,
       6.0 - 3.0 * kTan5 / 2.0},
      {"zero angle", body_of({block(2, 3, 1)}), {5, 4}, {0, 0, 1}, {0, 0, 0}, 0.0, 6.0},
      // Four walls: a frustum with a (1 − 2t)² top on a unit square.
      {"four walls",
       body_of({block(1, 1, 1)}),
       {2, 3, 4, 5},
       {0, 0, 1},
       {0, 0, 0},
       5.0,
       (1.0 + (1.0 - 2.0 * kTan5) + (1.0 - 2.0 * kTan5) * (1.0 - 2.0 * kTan5)) / 3.0},
      // The void's x = 7 wall (position 6 + 5) leans out above z = 3, so the
      // void grows by 4 · 4² · tan 5° / 2.
      {"wall of a void",
       make_solid_handle(testing::cube_with_void()),
       {11},
       {0, 0, 1},
       {0, 0, 3},
       5.0,
       1000.0 - 64.0 - 32.0 * kTan5},
  };
  for (const Case& c : cases) {
    // Taken before the call, so that the comparison below would show a change made to the shared
    // input.
    const std::vector<Point3> before = body_points(c.body);
    auto drafted = draft_operation(c.body, c.faces, c.pull, {c.neutral, {0, 0, 1}}, c.angle);
    ASSERT_TRUE(drafted.has_value()) << c.name << ": " << drafted.error().message;
    const Solid& solid = *solid_from_shape(*drafted).value();
    EXPECT_NEAR(volume_of(*drafted), c.volume, 1e-9) << c.name;
    // A right volume alone would not show a broken wire or a badly joined edge, so the result must
    // pass the validity check as well, with the face wire check handed in.
    const api::ValidityReport report = validity_check(solid, check_face_wires);
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
    EXPECT_EQ(body_points(c.body), before) << c.name;
    // Shell by shell, the face counts and orientation flags must agree with the input. The
    // reversed block is the telling case: its side must come back with the flag still false, not
    // as an equal face stored the other way round.
    const Solid& original = *solid_from_shape(c.body).value();
    ASSERT_EQ(solid.boundaries().size(), original.boundaries().size()) << c.name;
    for (std::size_t s = 0; s < solid.boundaries().size(); ++s) {
      const auto& faces = solid.boundaries()[s].faces;
      ASSERT_EQ(faces.size(), original.boundaries()[s].faces.size()) << c.name;
      for (std::size_t f = 0; f < faces.size(); ++f)
        EXPECT_EQ(faces[f].orientation(), original.boundaries()[s].faces[f].orientation())
            << c.name << " face " << f;
    }
  }
}

// The volume alone would also fit a face that tilts about another line and shifts to make up for
// it, so this test looks at the corners themselves.
TEST(Draft, TheDraftedSideLeansInwardAboutTheNeutralPlane) {
  // The ids are passed as a span, and the temporary vector behind it lives until the call has
  // returned.
  auto drafted = draft_operation(body_of({block(2, 3, 1)}), std::vector<std::uint32_t>{5},
                                 {0, 0, 1}, {{0, 0, 0}, {0, 0, 1}}, 5.0);
  ASSERT_TRUE(drafted.has_value()) << drafted.error().message;
  const Face& side = solid_from_shape(*drafted).value()->boundaries()[0].faces[5];
  side.for_each_walked_edge([](const topology::Edge& e) {
    // The corners on the hinge stay at x = 2, while those at height 1 move in to 2 − 0.0875 ≈
    // 1.9125. The test z == 0.0 is exact: a bottom corner that came back a rounding error off zero
    // would be measured against the top value and fail.
    const Point3 p = e.front().point();
    EXPECT_NEAR(p.x, p.z == 0.0 ? 2.0 : 2.0 - kTan5, 1e-12);
  });
}

TEST(Draft, ATiltedCapOfACylinderMeetsTheSideAlongTracedCurves) {
  Shell cylinder{fixtures::closed_cylinder(1, 1).faces};
  // Faces 2 and 3 are both given this one handle, so they stand on the same surface object and not
  // on two equal copies.
  const topology::Shared<Surface> side(topology::inverted(cylinder.faces[2].surface()));
  cylinder.faces[2].set_surface_handle(side);
  cylinder.faces[3].set_surface_handle(side);
  // The cap z = 1 turns about the y axis line at z = 1 towards +x: it becomes
  // z = 1 − x·tan 5°, which keeps the volume π.
  auto drafted = draft_operation(body_of({cylinder}), std::vector<std::uint32_t>{1}, {1, 0, 0},
                                 {{0, 0, 0}, {1, 0, 0}}, 5.0);
  ASSERT_TRUE(drafted.has_value()) << drafted.error().message;
  const Solid& solid = *solid_from_shape(*drafted).value();
  EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 0.002), std::numbers::pi, 1e-2);
  const api::ValidityReport report = validity_check(solid, check_face_wires);
  EXPECT_TRUE(report.valid) << report.message.value_or("");
  solid.boundaries()[0].faces[1].for_each_walked_edge([](const topology::Edge& e) {
    // A tilted plane cuts the cylinder along an ellipse, so the edges of the cap can no longer
    // keep their old curves and come back as fitted B-splines.
    const geometry::Curve curve = e.curve();
    EXPECT_TRUE(std::holds_alternative<geometry::BsplineCurve<Point3>>(curve.kind));
    // The middle of the parameter range is tested because the fit could stray there, while its
    // ends are fixed to the corners. The bound of 1e-6 leaves room for the deviation that the
    // trace accepts between samples.
    const Point3 p = curve.evaluate(0.5 * (curve.parameter_range().first +
                                           curve.parameter_range().second));
    EXPECT_NEAR(p.z, 1.0 - p.x * kTan5, 1e-6);
  });
}

// Messages are compared as complete strings, numbers included, so a change of wording or number
// format in the operation shows up here.
TEST(Draft, RefusalsAreExactAndLeaveTheBodyAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const api::ShapeHandle cube = body_of({block(1, 1, 1)});
  const api::ShapeHandle slab = body_of({block(1, 1, 0.1)});
  const api::ShapeHandle cylinder = body_of({Shell{fixtures::closed_cylinder(1, 1).faces}});
  const std::string advice = "use a smaller angle or draft fewer faces";
  struct Case {
    const char* name;
    // Pointers let the cases share three bodies, so damage done by one refusal would still be
    // there for the cases after it.
    const api::ShapeHandle* body;
    std::vector<std::uint32_t> faces;
    Vector3 pull;
    double angle;
    std::string message;
    std::optional<std::string> hint;
    api::KernelErrorKind kind;
  };
  using K = api::KernelErrorKind;
  // The limits −89 and 89 are themselves refused. A pull of length 1e-13 lies below the floor of
  // 1e-12, whereas 2e-12 is accepted in the volume table. With ids {5, 1} the message names face
  // 1, the one that cannot be drafted, not the first in the list. Id 6 is the first one past a
  // cube's 0 to 5. On the slab, 0.1 high, tan 88.5° ≈ 38.2 moves each wall 3.8 at the top, so the
  // top edge of length 1 would become 1 − 7.6 and run backwards; the message gives its corners as
  // they were before the draft.
  const std::vector<Case> cases{
      {"no faces", &cube, {}, {0, 0, 1}, 5, "draft: no faces selected", {}, K::Invalid},
      {"angle 89",
       &cube,
       {5},
       {0, 0, 1},
       89,
       "draft angle must be between -89 and 89 degrees (got 89)",
       {},
       K::Invalid},
      {"angle -89",
       &cube,
       {5},
       {0, 0, 1},
       -89,
       "draft angle must be between -89 and 89 degrees (got -89)",
       {},
       K::Invalid},
      {"angle 89.5",
       &cube,
       {5},
       {0, 0, 1},
       89.5,
       "draft angle must be between -89 and 89 degrees (got 89.5)",
       {},
       K::Invalid},
      {"angle NaN",
       &cube,
       {5},
       {0, 0, 1},
       nan,
       "draft angle must be between -89 and 89 degrees (got NaN)",
       {},
       K::Invalid},
      {"angle inf",
       &cube,
       {5},
       {0, 0, 1},
       inf,
       "draft angle must be between -89 and 89 degrees (got inf)",
       {},
       K::Invalid},
      {"zero pull",
       &cube,
       {5},
       {0, 0, 0},
       5,
       "draft pull direction must be non-zero",
       {},
       K::Invalid},
      {"pull 1e-13",
       &cube,
       {5},
       {1e-13, 0, 0},
       5,
       "draft pull direction must be non-zero",
       {},
       K::Invalid},
      {"pull NaN",
       &cube,
       {5},
       {nan, 0, 1},
       5,
       "draft pull direction must be non-zero",
       {},
       K::Invalid},
      {"top face",
       &cube,
       {5, 1},
       {0, 0, 1},
       5,
       "draft: face 1 is perpendicular to the pull direction and cannot be drafted",
       advice,
       K::Invalid},
      {"cylinder side",
       &cylinder,
       {2},
       {0, 0, 1},
       5,
       "draft: face 2 is not planar; only planar faces can be drafted",
       advice,
       K::Invalid},
      {"id past the end",
       &cube,
       {5, 6},
       {0, 0, 1},
       5,
       "draft: face ids out of range (body has 6 faces)",
       advice,
       K::Invalid},
      // Opposite walls of a thin slab lean until the top edges cross.
      {"walls crossing",
       &slab,
       {4, 5},
       {0, 0, 1},
       88.5,
       "draft: the edge from (0.00, 0.00, 0.10) to (1.00, 0.00, 0.10) collapses",
       advice,
       K::Invalid},
  };
  for (const Case& c : cases) {
    // A refusal found halfway through the work must leave no trace, so the snapshot is compared
    // here too.
    const std::vector<Point3> before = body_points(*c.body);
    auto drafted = draft_operation(*c.body, c.faces, c.pull, {{0, 0, 0}, {0, 0, 1}}, c.angle);
    ASSERT_FALSE(drafted.has_value()) << c.name;
    EXPECT_EQ(drafted.error().message, c.message) << c.name;
    EXPECT_EQ(drafted.error().hint, c.hint) << c.name;
    EXPECT_EQ(drafted.error().kind, c.kind) << c.name;
    EXPECT_EQ(body_points(*c.body), before) << c.name;
  }
}

TEST(Draft, AdmissionComesFirstAndARaisedFlagCancels) {
  const api::ShapeHandle face = make_face_handle(fixtures::unit_cube().faces[0]);
  // Each argument is wrong at once: a face for a body, no ids, a zero pull and a NaN angle. The
  // message about the body shows that admission runs before the other checks.
  auto refused = draft_operation(face, {}, {0, 0, 0}, {}, nan(""));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "expected a solid, got a face");

  const CancelToken token = CancelToken::make();
  token.cancel();
  // The flag is already up when the scope begins, so a request that would otherwise succeed comes
  // back with the kind Cancelled and not Invalid.
  const CancelScope scope(token);
  auto cancelled =
      draft_operation(body_of({block(1, 1, 1)}), std::vector<std::uint32_t>{5}, {0, 0, 1}, {}, 5.0);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().message, "the operation was cancelled");
  EXPECT_EQ(cancelled.error().kind, api::KernelErrorKind::Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
