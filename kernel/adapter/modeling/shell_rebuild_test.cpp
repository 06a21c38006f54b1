/*
 * Rebuilds small fixture shells through rebuild_shell_on_surfaces and compares the outcome with
 * the input shell, looked up through edge_map and vertex_map or by face index. The helpers produce
 * replacement lists with one entry per face, where an empty entry keeps the face's own surface.
 * The cube and cylinder cases that swap a face also close the rebuilt faces into a checked solid
 * and measure its volume, which catches wires or orientations that the single comparisons miss.
 * Failures are compared by their text, and cancellation by the exception.
 */
#include "kernel/adapter/modeling/shell_rebuild.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/geometry_reversal.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using core::Vector3;
using geometry::Plane;
using geometry::Surface;
using topology::Face;
namespace testing = topology::testing;

using Replacements = std::vector<std::optional<Surface>>;

// The three points turn counterclockwise seen from above, so the cross product of the two spans
// from the first point is +z, which is outward for a cube's top.
Surface plane_z(double z) {
  return Surface(Plane{Point3(0, 0, z), Point3(1, 0, z), Point3(0, 1, z)});
}

// The unit cube's faces with the top face (index 1) lifted to z = top.
Replacements lifted_top(double top) {
  // The list needs an entry for each of the six cube faces, since a different length is refused
  // before any geometry is looked at.
  Replacements r(6);
  r[1] = plane_z(top);
  return r;
}

// Collects the start point of each walked edge in walking order, so comparing two such lists also
// catches a wire that starts elsewhere or runs the other way.
std::vector<Point3> face_points(const Face& face) {
  std::vector<Point3> points;
  face.for_each_walked_edge([&](const topology::Edge& e) { points.push_back(e.front().point()); });
  return points;
}

TEST(RebuildOnSurfaces, WithoutReplacementsEverythingIsCopiedOntoFreshHandles) {
  const testing::BuiltShell cube = testing::unit_cube();
  auto rebuilt = rebuild_shell_on_surfaces(cube.faces, Replacements(6), {}, 1.7);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  ASSERT_EQ(rebuilt->faces.size(), 6u);
  EXPECT_EQ(rebuilt->edge_map.size(), 12u);
  EXPECT_EQ(rebuilt->vertex_map.size(), 8u);
  for (std::size_t i = 0; i < 6; ++i) {
    const Face& old = cube.faces[i];
    const Face& fresh = rebuilt->faces[i];
    // Surfaces and points are compared exactly here, because an unchanged shell is copied and not
    // solved again.
    EXPECT_EQ(std::get<Plane>(fresh.surface().kind), std::get<Plane>(old.surface().kind));
    EXPECT_EQ(fresh.orientation(), old.orientation());
    EXPECT_EQ(face_points(fresh), face_points(old));
    // Equal geometry is not enough: the new face must hold its own surface handle, so the
    // addresses have to differ.
    EXPECT_NE(&fresh.surface_handle(), &old.surface_handle());
    EXPECT_EQ(fresh.stable_id(), 0u);
    const auto& old_wire = old.boundaries().at(0);
    const auto& new_wire = fresh.boundaries().at(0);
    ASSERT_EQ(new_wire.size(), old_wire.size());
    for (std::size_t e = 0; e < old_wire.size(); ++e) {
      EXPECT_NE(new_wire.at(e).id(), old_wire.at(e).id());
      EXPECT_EQ(new_wire.at(e).orientation(), old_wire.at(e).orientation());
      EXPECT_EQ(new_wire.at(e).stable_id(), 0u);
    }
  }
  // The cube is closed, so each of its twelve edges must list two faces.
  for (const auto& [old_id, faces] : rebuilt->edge_faces) EXPECT_EQ(faces.size(), 2u);
}

TEST(RebuildOnSurfaces, ALiftedTopMovesItsCornersAndRecutsOnlyTheEdgesThatChanged) {
  const testing::BuiltShell cube = testing::unit_cube();
  auto rebuilt = rebuild_shell_on_surfaces(cube.faces, lifted_top(1.5), {}, 1.7);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  for (const topology::Vertex& v : cube.vertices) {
    const Point3 old = v.point();
    const Point3 moved = rebuilt->vertex_map.at(v.id()).point();
    // Only corners at exactly z = 1 are expected to rise, for example (1, 0, 1) to (1, 0, 1.5).
    // The small allowance is there because moved corners come out of a solver.
    EXPECT_LT(core::distance(moved, Point3(old.x, old.y, old.z == 1.0 ? 1.5 : 0.0)), 1e-9);
  }
  // Bottom edges keep their curve; the eight others become lines between
  // the new corners.
  std::size_t copies = 0;
  for (const Face& face : cube.faces) {
    face.for_each_walked_edge([&](const topology::Edge& old) {
      // Both walks over an edge find the same new edge, because the map is keyed by handle
      // identity and not by direction.
      const topology::Edge& fresh = rebuilt->edge_map.at(old.id());
      const geometry::Curve curve = fresh.curve();
      const auto* line = std::get_if<geometry::Line<Point3>>(&curve.kind);
      ASSERT_NE(line, nullptr);
      // The line must start and end exactly on the stored vertices, without a tolerance, whichever
      // way the current face walks the edge.
      EXPECT_EQ(line->p0, fresh.vertices().first.point());
      EXPECT_EQ(line->p1, fresh.vertices().second.point());
      if (*line == std::get<geometry::Line<Point3>>(old.curve().kind)) ++copies;
    });
  }
  EXPECT_EQ(copies, 8u);  // four bottom edges, each walked twice

  auto solid = solid_from_shells_checked("rebuild", {topology::Shell{rebuilt->faces}});
  ASSERT_TRUE(solid.has_value()) << solid.error().message;
  // Base 1 times height 1.5. The signed volume would come out negative if the faces pointed
  // inward.
  EXPECT_NEAR(solid_signed_volume(solid->boundaries(), 0.01), 1.5, 1e-12);
}

TEST(RebuildOnSurfaces, ATiltedCapOfACylinderGetsTracedRimCurves) {
  testing::Cylinder cylinder = testing::closed_cylinder(1.0, 1.0);
  // The fixture's side surface faces inward; turn it outward.
  const topology::Shared<Surface> side(topology::inverted(cylinder.faces[2].surface()));
  // Both half sides take the same handle, so they still share one surface after the turn.
  cylinder.faces[2].set_surface_handle(side);
  cylinder.faces[3].set_surface_handle(side);
  Replacements r(4);
  // The top cap tilted about the x axis: z = 1 + 0.2 y.
  r[1] = Surface(Plane{Point3(0, 0, 1), Point3(1, 0, 1), Point3(0, 1, 1.2)});
  auto rebuilt = rebuild_shell_on_surfaces(cylinder.faces, r, {}, 2.5);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  const Face& top = rebuilt->faces[1];
  std::size_t traced = 0;
  top.for_each_walked_edge([&](const topology::Edge& edge) {
    const geometry::Curve curve = edge.curve();
    // This return leaves only the lambda, so edges of other curve kinds are passed over and the
    // walk goes on.
    if (!std::holds_alternative<geometry::BsplineCurve<Point3>>(curve.kind)) return;
    ++traced;
    // The 51 samples include both ends, and each must lie on the cylinder of radius 1 as well as
    // on the tilted plane.
    for (int i = 0; i <= 50; ++i) {
      const auto [t0, t1] = curve.parameter_range();
      const Point3 p = curve.evaluate(t0 + (t1 - t0) * i / 50.0);
      EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-6);
      EXPECT_NEAR(p.z, 1.0 + 0.2 * p.y, 1e-6);
    }
  });
  // The side consists of two faces, so the rim has two arcs.
  EXPECT_EQ(traced, 2u);
  auto solid = solid_from_shells_checked("rebuild", {topology::Shell{rebuilt->faces}});
  ASSERT_TRUE(solid.has_value()) << solid.error().message;
  // The tilt adds as much above y > 0 as it removes below y < 0, so the volume stays pi · 1² · 1.
  // The wide allowance covers the facets used for measuring.
  EXPECT_NEAR(solid_signed_volume(solid->boundaries(), 0.001), std::numbers::pi, 1e-2);
}

// A square pyramid: base corners 0..3, apex 4 on four side planes.
testing::BuiltShell pyramid() {
  // Three planes already fix the apex, so the fourth side has to pass through that point by
  // itself. Moving any one side breaks this, which a cube corner with its three faces cannot show.
  return testing::build_shell(
      {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), Point3(0.5, 0.5, 1)},
      {{{0, 3, 2, 1}}, {{0, 1, 4}}, {{1, 2, 4}}, {{2, 3, 4}}, {{3, 0, 4}}});
}

// The pyramid's first side face pushed outward by `offset`.
Replacements pushed_side(const testing::BuiltShell& shape, double offset) {
  const Plane side = std::get<Plane>(shape.faces[1].surface().kind);
  // The normal has unit length, so adding n · offset to all three points shifts the plane by
  // exactly that distance and keeps it parallel.
  const Vector3 n = core::normalize(core::cross(side.p - side.o, side.q - side.o));
  Replacements r(5);
  r[1] = Surface(Plane{side.o + n * offset, side.p + n * offset, side.q + n * offset});
  return r;
}

TEST(RebuildOnSurfaces, DeviationsWidenTheMeetingTolerance) {
  const testing::BuiltShell shape = pyramid();
  // Four planes that no longer meet in one apex.
  auto strict = rebuild_shell_on_surfaces(shape.faces, pushed_side(shape, 0.01), {}, 1.7);
  ASSERT_FALSE(strict.has_value());
  // Only the beginning of the text is compared, since the measured gap that follows depends on the
  // solver.
  EXPECT_EQ(strict.error().rfind("the moved faces do not meet near (0.500, 0.500, 1.000) (gap ", 0),
            0u)
      << strict.error();
  // Two entries serve five faces. The second belongs to the pushed side and allows 2 · 0.05 = 0.1
  // at the apex, well above the push of 0.01.
  const std::vector<double> deviations{0.0, 0.05};
  auto widened = rebuild_shell_on_surfaces(shape.faces, pushed_side(shape, 0.01), deviations, 1.7);
  EXPECT_TRUE(widened.has_value()) << widened.error();
}

TEST(RebuildOnSurfaces, RefusalsAreSpelledOut) {
  const testing::BuiltShell cube = testing::unit_cube();
  // A fin in the plane x = 0 on the top's edge from (0, 0, 1) to (0, 1, 1):
  // that edge has three faces.
  std::vector<Point3> points = testing::cube_points({0, 0, 0}, 1.0);
  // The cube's points take indices 0 to 7, so this one becomes 8, the fin's tip in the loop below.
  points.emplace_back(0, 0.5, 2);
  std::vector<testing::FaceLoops> loops = testing::cube_loops();
  loops.push_back({{4, 6, 8}});
  const testing::BuiltShell finned = testing::build_shell(points, loops);
  Replacements finned_lift(7);
  finned_lift[1] = plane_z(1.5);

  struct Case {
    const char* name;
    std::span<const Face> faces;
    Replacements replacements;
    std::string text;
  };
  // In the second case both ends of the upright edge land on z = 0; in the third the upper end
  // lands at -0.5, below the lower one. Both texts name the old ends, not the new ones.
  const std::vector<Case> cases{
      {"lengths differ", cube.faces, Replacements(5), "internal: face count mismatch"},
      {"top pressed onto the bottom", cube.faces, lifted_top(0.0),
       "the edge from (1.00, 0.00, 0.00) to (1.00, 0.00, 1.00) collapses"},
      {"top pressed through the bottom", cube.faces, lifted_top(-0.5),
       "the edge from (1.00, 0.00, 0.00) to (1.00, 0.00, 1.00) collapses"},
      {"changed edge of three faces", finned.faces, finned_lift,
       "an edge is shared by 3 faces; only manifold solids can be modified"},
  };
  for (const Case& c : cases) {
    auto rebuilt = rebuild_shell_on_surfaces(c.faces, c.replacements, {}, 1.7);
    ASSERT_FALSE(rebuilt.has_value()) << c.name;
    EXPECT_EQ(rebuilt.error(), c.text) << c.name;
  }
  // Unchanged, the same three-face edge is copied without complaint.
  EXPECT_TRUE(rebuild_shell_on_surfaces(finned.faces, Replacements(7), {}, 1.7).has_value());
}

TEST(RebuildOnSurfaces, AReversedFaceKeepsItsFlagAndItsWireDirections) {
  testing::BuiltShell cube = testing::unit_cube();
  cube.faces[5] = cube.faces[5].inverse();
  auto rebuilt = rebuild_shell_on_surfaces(cube.faces, lifted_top(2.0), {}, 1.7);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  const Face& fresh = rebuilt->faces[5];
  EXPECT_FALSE(fresh.orientation());
  std::vector<Point3> expected;
  // Doubling z describes the lift for every corner: 0 stays 0 and 1 becomes 2. The order of the
  // points is compared too.
  for (Point3 p : face_points(cube.faces[5])) expected.emplace_back(p.x, p.y, p.z * 2.0);
  const std::vector<Point3> found = face_points(fresh);
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i)
    EXPECT_LT(core::distance(found[i], expected[i]), 1e-9) << i;
}

TEST(RebuildOnSurfaces, ARaisedCancelFlagStopsTheRebuild) {
  const testing::BuiltShell cube = testing::unit_cube();
  const CancelToken token = CancelToken::make();
  // The token is raised before the call, so the first checkpoint already has to throw; an error
  // result would not satisfy this test.
  token.cancel();
  const CancelScope scope(token);
  EXPECT_THROW((void)rebuild_shell_on_surfaces(cube.faces, lifted_top(1.5), {}, 1.7), Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
