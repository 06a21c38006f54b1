/*
 * Checks the frame construction, the offset and vector evaluation, and the flat-patch queries,
 * mostly by comparing tables of inputs with expected results. The face tests use hand-made squares
 * from `square` where exact gaps and steps matter, and a kernel-made cylinder where the listing
 * should be real.
 */
#include "core/regen/selectors/plane_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/regen/selectors/testing/selector_test_support.hpp"

namespace vantorel::core::regen {
namespace {

// The margin of 1e-12 absorbs the rounding left by projecting and normalising.
void expect_vector(const Vector3& got, const Vector3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-12);
  EXPECT_NEAR(got.y, want.y, 1e-12);
  EXPECT_NEAR(got.z, want.z, 1e-12);
}

TEST(PlaneFrameFromNormal, BuildsRightHandedFramesFromSeedsAndXDirections) {
  const struct {
    const char* name;
    Vector3 normal;
    std::optional<Vector3> x_direction;
    Vector3 x, y, n;
  } cases[] = {
      {"scaled +Z", {0, 0, 5}, std::nullopt, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"+X takes the Y seed", {1, 0, 0}, std::nullopt, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"x direction off the plane", {0, 0, 1}, Vector3{2, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"-Z keeps the X seed", {0, 0, -1}, std::nullopt, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = plane_frame_from_normal({1, 2, 3}, c.normal, c.x_direction);
    ASSERT_TRUE(frame.has_value()) << frame.error();
    expect_vector(frame->x_axis, c.x);
    expect_vector(frame->y_axis, c.y);
    expect_vector(frame->normal, c.n);
    EXPECT_EQ(frame->origin, (Point3{1, 2, 3}));
  }
  // Normalised (0.98, 0.2, 0) has |x| below 0.99: the X seed, projected.
  auto tilted = plane_frame_from_normal({0, 0, 0}, {0.98, 0.2, 0}, std::nullopt);
  ASSERT_TRUE(tilted.has_value());
  // The normal becomes about (0.98, 0.2, 0), and the X seed projects to about (0.2, -0.98, 0) at
  // unit length. The Y seed would give the opposite vector, so the sign shows which seed was used.
  const Vector3 n = kernel::core::normalize(Vector3{0.98, 0.2, 0});
  const Vector3 x = kernel::core::normalize(Vector3{1, 0, 0} - n * n.x);
  expect_vector(tilted->x_axis, x);
  expect_vector(tilted->y_axis, kernel::core::cross(n, x));
}

TEST(PlaneFrameFromNormal, RefusesDegenerateNormalsAndParallelXDirections) {
  const double inf = std::numeric_limits<double>::infinity();
  // Covers a zero length, one that is finite but too short, and an infinite one that only the
  // isfinite test catches. All three share one message.
  for (const Vector3& n : {Vector3{0, 0, 0}, Vector3{0, 0, 1e-13}, Vector3{inf, 0, 0}}) {
    auto frame = plane_frame_from_normal({0, 0, 0}, n, std::nullopt);
    ASSERT_FALSE(frame.has_value());
    EXPECT_EQ(frame.error(), "plane normal must be non-zero");
  }
  // Projecting (0, 0, 3) along (0, 0, 1) leaves the zero vector, although the direction itself is
  // long enough.
  auto parallel = plane_frame_from_normal({0, 0, 0}, {0, 0, 1}, Vector3{0, 0, 3});
  ASSERT_FALSE(parallel.has_value());
  EXPECT_EQ(parallel.error(), "plane xDir must not be parallel to the normal");
}

TEST(OffsetPlaneFrame, MovesAlongTheNormalByTheEvaluatedOffset) {
  auto frame = plane_frame_from_normal({0, 0, 10}, {0, 0, 1}, std::nullopt).value();
  part::ParameterScope scope;
  scope.values["t"] = 2.0;
  // With t = 2 the expression gives 5, so the origin rises from z = 10 to z = 15 while the x axis
  // stays equal to the old one.
  auto moved = offset_plane_frame(frame, part::Expr("t + 3"), scope);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->origin, (Point3{0, 0, 15}));
  EXPECT_EQ(moved->x_axis, frame.x_axis);
  auto same = offset_plane_frame(frame, std::nullopt, scope);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->origin, frame.origin);
  auto failed = offset_plane_frame(frame, part::Expr("1/0"), scope);
  ASSERT_FALSE(failed.has_value());
  // The first prefix comes from offset_plane_frame and the rest is the evaluator's own text, so a
  // change of wording in either breaks this.
  EXPECT_EQ(failed.error(), "plane offset: in expression \"1/0\": division by zero");
}

TEST(EvaluateVectorExpr, NamesTheFailingComponent) {
  part::ParameterScope scope;
  scope.values["h"] = 4.0;
  // Plain numbers convert to expressions, so constants and formulas can be mixed in one call.
  auto ok = evaluate_vector_expr(1, part::Expr("h / 2"), -3, "plane.origin", scope);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, (std::array<double, 3>{1, 2, -3}));
  auto bad = evaluate_vector_expr(0, 1, part::Expr("zz"), "plane.xDir", scope);
  ASSERT_FALSE(bad.has_value());
  // The index counts from zero, so the failing third component reads [2].
  EXPECT_EQ(bad.error(), "plane.xDir[2]: in expression \"zz\": unknown name 'zz'");
}

// An axis-aligned square with its lowest corner at (x0, y0), facing +Z. Neighbouring squares of
// equal side share two exact corners, which is what links them. The index is not set here, so
// tests that look at ids must assign them.
ListedFace square(double x0, double y0, double side, double z) {
  ListedFace f;
  f.planar = true;
  f.normal = Vector3{0, 0, 1};
  f.origin = Point3{x0, y0, z};
  f.loops = {{{x0, y0, z}, {x0 + side, y0, z}, {x0 + side, y0 + side, z}, {x0, y0 + side, z}}};
  return f;
}

TEST(FacesCoplanarAndConnected, NeedsOnePlaneAndSharedEdges) {
  using Faces = std::vector<ListedFace>;
  // Two 10 mm squares side by side on a part about 20 mm across.
  const struct {
    const char* name;
    Faces faces;
    bool want;
  } cases[] = {
      {"sharing an edge", {square(0, 0, 10, 5), square(10, 0, 10, 5)}, true},
      {"with a gap", {square(0, 0, 10, 5), square(10.5, 0, 10, 5)}, false},
      {"heights 0.001 apart", {square(0, 0, 10, 5), square(10, 0, 10, 5.001)}, false},
      {"heights 0.000001 apart", {square(0, 0, 10, 5), square(10, 0, 10, 5.000001)}, true},
      {"touching only at a corner", {square(0, 0, 10, 5), square(10, 10, 10, 5)}, false},
      {"a chain of three", {square(0, 0, 10, 5), square(20, 0, 10, 5), square(10, 0, 10, 5)}, true},
      {"one face", {square(0, 0, 10, 5)}, true},
      {"none", {}, false},
  };
  // The two height cases bracket the tolerance for a farthest point about 22.9 from the origin:
  // 0.001 is refused and 0.000001 accepted. In the chain the middle square comes last, so the walk
  // must reach position 2 before position 1, and a single pass in list order would not do.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(faces_coplanar_and_connected(c.faces), c.want);
  }
  Faces flipped = {square(0, 0, 10, 5), square(10, 0, 10, 5)};
  // The geometry still shares an edge in one plane; only the direction of the normal makes this
  // fail.
  flipped[1].normal = Vector3{0, 0, -1};
  EXPECT_FALSE(faces_coplanar_and_connected(flipped));
  Faces curved = {square(0, 0, 10, 5), square(10, 0, 10, 5)};
  curved[1].planar = false;
  EXPECT_FALSE(faces_coplanar_and_connected(curved));
}

// A pick of one piece of a flat face that seams divide takes the pieces
// that touch it in its plane, through others so taken; nothing across a
// gap, a step, a corner, a turned-over face or a curved one.
TEST(WithCoplanarNeighbours, TakesTheTouchingPiecesOfThePickedPlane) {
  std::vector<ListedFace> faces = {
      square(0, 0, 10, 5),     // 0
      square(10, 0, 10, 5),    // 1: beside 0
      square(20, 0, 10, 5),    // 2: beside 1
      square(0, 10, 10, 5),    // 3: beside 0
      square(30.5, 0, 10, 5),  // 4: a gap from 2
      square(0, 20, 10, 5.01), // 5: a step above 3
      square(10, 10, 10, 5),   // 6: beside 1 and 3
      square(-10, -10, 10, 5), // 7: only a corner on 0
      square(0, -10, 10, 5),   // 8: beside 0, turned over
      square(-10, 0, 10, 5),   // 9: beside 0, curved
  };
  // Both faces share a whole edge with face 0, so only the normal and the planar flag keep them
  // out.
  faces[8].normal = Vector3{0, 0, -1};
  faces[9].planar = false;
  // Ids start at 10 so that they differ from list positions; code that mixed the two up would fail
  // here.
  for (std::uint32_t i = 0; i < faces.size(); ++i) faces[i].index = i + 10;
  const struct {
    std::vector<std::uint32_t> picked, want;
  } cases[] = {
      {{10}, {10, 11, 12, 13, 16}},
      {{12}, {10, 11, 12, 13, 16}},
      {{14}, {14}},
      {{15}, {15}},
      {{17}, {17}},
      {{18}, {18}},
      {{19}, {19}},
      {{14, 15}, {14, 15}},
      {{13, 19}, {10, 11, 12, 13, 16, 19}},
      {{}, {}},
  };
  // From id 10 the walk takes 11 and 13 directly, then 12 and 16 through them. Id 17 stays alone
  // although it shares whole edges with 18 and 19, since one is turned over and the other curved.
  // In the pick of 13 and 19 the curved 19 is kept but adds nothing, while 13 brings in its patch.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.picked));
    EXPECT_EQ(with_coplanar_neighbours(c.picked, faces), c.want);
  }
  // A cylinder's two ends are parallel planes, never one.
  const auto cylinder = testing::cylinder_body({0, 0, 0}, {0, 0, 1}, 3, 10);
  // Asking for ids 0 to 9 sweeps the listing: curved faces and ids that are not listed drop out,
  // which leaves the two ends.
  const auto ends = face_ids_of(planar_faces_by_id(std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                                                   cylinder.faces));
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(with_coplanar_neighbours(std::vector<std::uint32_t>{ends[0]}, cylinder.faces),
            std::vector<std::uint32_t>{ends[0]});
}

TEST(PlanarFacesById, KeepsListedPlanarFacesInIdOrder) {
  const auto cylinder = testing::cylinder_body({0, 0, 0}, {0, 0, 1}, 3, 10);
  const std::uint32_t ids[] = {5, 1, 9, 0};
  const auto planar = planar_faces_by_id(ids, cylinder.faces);
  // The result follows the order of the request, 5 before 0, and is not sorted.
  EXPECT_EQ(face_ids_of(planar), (std::vector<std::uint32_t>{5, 0}));
  // The top and bottom are parallel planes, not one.
  EXPECT_FALSE(faces_coplanar_and_connected(planar));
  const std::uint32_t top[] = {5};
  EXPECT_TRUE(faces_coplanar_and_connected(planar_faces_by_id(top, cylinder.faces)));
}

}  // namespace
}  // namespace vantorel::core::regen
