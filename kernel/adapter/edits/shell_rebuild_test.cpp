/*
 * Checks shell rebuilding on solids small enough to work out by hand: cubes and one cylinder. Each
 * test fills a ShellEdit, whose entries are indexed by the face's position in its shell, and then
 * goes one of two ways. rebuild_after_face_edit takes a single face list and gives back faces,
 * which suits checks on handles and exact points. rebuild_edited_shells takes all shells of a body
 * plus edits keyed by shell index, and gives back a shape or an error whose text starts with the
 * label. Its face locations must come from edge_face_incidence over the same shell list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/edits/face_edit_rebuild.hpp"
#include "kernel/adapter/edits/testing/rebuild_test_support.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/topology/geometry_reversal.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using namespace testing;
using topology::Edge;
using topology::Face;
using topology::Shell;
namespace fixtures = topology::testing;

// Cube faces: 0 bottom, 1 top (z = 1), 2 front (y = 0), 3 back, 4 left (x = 0),
// 5 right; corner (i, j, k) is vertex i + 2j + 4k.
constexpr std::size_t kTop = 1, kFront = 2, kLeft = 4, kRight = 5;

// Runs one edit on the cube as a body of a single shell, so the record goes under key 0 and local
// face indices equal body-wide ids. The edit is moved along, so a caller must build a new one for
// each run.
KernelResult<api::ShapeHandle> rebuild_one(const fixtures::BuiltShell& cube, ShellEdit edit,
                                           std::string_view label) {
  const std::vector<Shell> shells{Shell{cube.faces}};
  const EdgeFaceIncidence incidence = edge_face_incidence(shells);
  ShellEdits edits;
  edits.emplace(0, std::move(edit));
  return rebuild_edited_shells(shells, incidence.face_locations, std::move(edits), 1.7, label);
}

// Looks at edge uses, so an edge shared by two faces is tested twice, which does no harm. A solid
// without edges also gives true; callers should first check that there is a shell to look at.
bool every_edge_is_a_line(const topology::Solid& solid) {
  bool lines = true;
  for (const Shell& shell : solid.boundaries())
    topology::for_each_edge_use(shell.faces, [&](std::size_t, const Edge& e) {
      lines = lines && std::holds_alternative<geometry::Line<Point3>>(e.curve().kind);
    });
  return lines;
}

// Both ways of raising the top must agree. In the move case only the top has a transform, while
// each of its corners also lies on two resting sides, so no common transform fits and the corner
// is found by intersection: x = 0, y = 0 and z = 2 give (0, 0, 2).
TEST(ShellRebuild, TopFaceOffsetOrMovedUpByOneDoublesTheCube) {
  struct Case {
    const char* label;
    std::function<void(ShellEdit&, const fixtures::BuiltShell&)> fill;
  };
  const Case cases[] = {
      {"offset",
       [](ShellEdit& e, const fixtures::BuiltShell& c) {
         e.new_surfaces[kTop] = shifted_plane(c.faces[kTop], {0, 0, 1});
       }},
      {"move",
       [](ShellEdit& e, const fixtures::BuiltShell&) {
         e.transforms[kTop] = Matrix4::from_translation({0, 0, 1});
       }},
  };
  for (const Case& c : cases) {
    const fixtures::BuiltShell cube = fixtures::unit_cube();
    ShellEdit edit = ShellEdit::for_faces(6);
    c.fill(edit, cube);
    auto rebuilt = rebuild_one(cube, std::move(edit), c.label);
    ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
    const topology::Solid& solid = solid_in(*rebuilt);
    ASSERT_EQ(solid.boundaries().size(), 1u);
    EXPECT_EQ(topology::shell_condition_of_faces(solid.boundaries()[0].faces),
              topology::ShellCondition::Closed);
    EXPECT_NEAR(volume_of(solid), 2.0, 1e-9) << c.label;
    // Three planes meet at each moved corner: straight edges, no fitted curves.
    EXPECT_TRUE(every_edge_is_a_line(solid)) << c.label;
    // No point may stay at the old height z = 1, and the bottom must not have moved.
    for (const Point3& p : walked_points(solid.boundaries()[0].faces))
      EXPECT_TRUE(std::abs(p.z) < 1e-9 || std::abs(p.z - 2.0) < 1e-9) << c.label;
  }
}

TEST(ShellRebuild, EditThatChangesNothingKeepsPointsAndCopiesCurves) {
  const fixtures::BuiltShell cube = fixtures::unit_cube();
  ShellEdit edit = ShellEdit::for_faces(6);
  // A merge naming vertices of another shell is ignored.
  const topology::Vertex stranger_a(Point3(5, 5, 5)), stranger_b(Point3(6, 6, 6));
  // One pair has a single end in the cube, the other has none. Neither may add a vertex to a group
  // or stop the rebuild.
  edit.merge_vertices.emplace_back(stranger_a, cube.vertices[0]);
  edit.merge_vertices.emplace_back(stranger_a, stranger_b);
  auto faces = rebuild_after_face_edit(cube.faces, edit, 1.7, 0);
  ASSERT_TRUE(faces.has_value()) << faces.error();
  ASSERT_EQ(faces->size(), 6u);
  // Compared without a tolerance: an untouched corner has to keep its stored coordinates.
  EXPECT_EQ(walked_points(*faces), walked_points(cube.faces));
  for (std::size_t f = 0; f < 6; ++f) {
    EXPECT_EQ((*faces)[f].orientation(), cube.faces[f].orientation());
    // Equal in value but held in another cell, so setting a surface or curve of the result cannot
    // alter the input.
    EXPECT_FALSE((*faces)[f].surface_handle().same_as(cube.faces[f].surface_handle()));
    const Edge& old_edge = cube.faces[f].boundaries()[0].at(0);
    const Edge& new_edge = (*faces)[f].boundaries()[0].at(0);
    EXPECT_FALSE(new_edge.curve_handle().same_as(old_edge.curve_handle()));
    EXPECT_EQ(std::get<geometry::Line<Point3>>(new_edge.curve().kind),
              std::get<geometry::Line<Point3>>(old_edge.curve().kind));
  }
}

TEST(ShellRebuild, WholeShellMovedRigidlyTransformsEveryPointAndCurve) {
  const fixtures::BuiltShell cube = fixtures::unit_cube();
  ShellEdit edit = ShellEdit::for_faces(6);
  const Vector3 d(2, -1, 0.5);
  // With the same transform on all six faces, the faces around every corner agree, and points and
  // curves can be carried over rigidly.
  for (auto& t : edit.transforms) t = Matrix4::from_translation(d);
  auto faces = rebuild_after_face_edit(cube.faces, edit, 1.7, 0);
  ASSERT_TRUE(faces.has_value()) << faces.error();
  const std::vector<Point3> before = walked_points(cube.faces);
  const std::vector<Point3> after = walked_points(*faces);
  ASSERT_EQ(before.size(), after.size());
  // Exact equality works because 0 and 1 plus 2, -1 or 0.5 have no rounding: (1, 0, 1) goes to (3,
  // -1, 1.5).
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i] + d);
  const auto line = std::get<geometry::Line<Point3>>((*faces)[0].boundaries()[0].at(0).curve().kind);
  const auto old = std::get<geometry::Line<Point3>>(cube.faces[0].boundaries()[0].at(0).curve().kind);
  EXPECT_EQ(line.p0, old.p0 + d);
  EXPECT_EQ(line.p1, old.p1 + d);
}

TEST(ShellRebuild, RefusedEditsNameTheirFaultAndLeaveTheCubeAsItWas) {
  struct Case {
    const char* label;
    std::function<void(ShellEdit&, const fixtures::BuiltShell&)> fill;
    std::string message;
  };
  const Case cases[] = {
      {"move",
       [](ShellEdit& e, const fixtures::BuiltShell&) {
         // The top lands at z = -0.5, below the bottom, so all four upright edges turn round. The
         // expected text also pins down which of them is reported, with its old end points.
         e.transforms[kTop] = Matrix4::from_translation({0, 0, -1.5});
       },
       "move: the edge from (1.00, 0.00, 0.00) to (1.00, 0.00, 1.00) collapses or flips"},
      {"delete",
       [](ShellEdit& e, const fixtures::BuiltShell&) {
         // These three faces are the only ones at corner (0, 0, 1), vertex 4.
         e.removed[kTop] = e.removed[kFront] = e.removed[kLeft] = true;
       },
       "delete: a vertex would be left without faces"},
      {"delete",
       [](ShellEdit& e, const fixtures::BuiltShell& c) {
         e.new_surfaces[kLeft] = shifted_plane(c.faces[kLeft], {0.5, 0, 0});
         e.new_surfaces[kRight] = shifted_plane(c.faces[kRight], {-0.5, 0, 0});
         // Left and right now both lie on x = 0.5, so the merged corner has a valid position,
         // (0.5, 1, 0). The refusal comes from the edge between vertices 2 and 3, whose two ends
         // have become one.
         e.merge_vertices.emplace_back(c.vertices[2], c.vertices[3]);
       },
       "delete: the edge from (0.00, 1.00, 0.00) to (1.00, 1.00, 0.00) would collapse"},
  };
  for (const Case& c : cases) {
    const fixtures::BuiltShell cube = fixtures::unit_cube();
    const std::vector<Point3> before = walked_points(cube.faces);
    ShellEdit edit = ShellEdit::for_faces(6);
    c.fill(edit, cube);
    auto rebuilt = rebuild_one(cube, std::move(edit), c.label);
    ASSERT_FALSE(rebuilt.has_value()) << c.message;
    EXPECT_EQ(rebuilt.error().message, c.message);
    EXPECT_EQ(rebuilt.error().kind, KernelErrorKind::Invalid);
    EXPECT_EQ(rebuilt.error().hint, std::nullopt);
    // Faces share their geometry through handles, so a refused rebuild must not have written
    // through them.
    EXPECT_EQ(walked_points(cube.faces), before);
    EXPECT_EQ(std::get<geometry::Plane>(cube.faces[kTop].surface().kind).o, Point3(0, 0, 1));
  }
}

TEST(ShellRebuild, ShellsWithoutARecordKeepTheirFacesAndMessagesUseBodyWideIds) {
  const fixtures::BuiltShell first = fixtures::unit_cube();
  const fixtures::BuiltShell second =
      fixtures::build_shell(fixtures::cube_points({3, 0, 0}, 1), fixtures::cube_loops());
  const std::vector<Shell> shells{Shell{first.faces}, Shell{second.faces}};
  const EdgeFaceIncidence incidence = edge_face_incidence(shells);

  ShellEdits lifted;
  lifted.emplace(1, ShellEdit::for_faces(6));
  lifted.at(1).new_surfaces[kTop] = shifted_plane(second.faces[kTop], {0, 0, 1});
  lifted.emplace(7, ShellEdit::for_faces(1));  // no such shell: never used
  auto rebuilt = rebuild_edited_shells(shells, incidence.face_locations, std::move(lifted), 5.0,
                                       "offset");
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  const topology::Solid& solid = solid_in(*rebuilt);
  ASSERT_EQ(solid.boundaries().size(), 2u);
  // The untouched cube gives 1 and the raised one 2.
  EXPECT_NEAR(volume_of(solid), 3.0, 1e-9);
  for (std::size_t f = 0; f < 6; ++f)
    EXPECT_TRUE(solid.boundaries()[0].faces[f].surface_handle().same_as(
        first.faces[f].surface_handle()));

  ShellEdits stripped;
  stripped.emplace(1, ShellEdit::for_faces(6));
  // Bottom and top remain, but every edge of their loops borders a removed side. The bottom is
  // local face 0 of the second shell; six faces precede it, hence face 6 in the message.
  for (std::size_t f = 2; f < 6; ++f) stripped.at(1).removed[f] = true;
  auto refused = rebuild_edited_shells(shells, incidence.face_locations, std::move(stripped), 5.0,
                                       "delete");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "delete: face 6 would lose a whole boundary loop");
}

// The fixture's cylinder with its side turned to face outward.
Shell outward_cylinder(double r, double h) {
  Shell shell{fixtures::closed_cylinder(r, h).faces};
  const topology::Shared<geometry::Surface> side(topology::inverted(shell.faces[2].surface()));
  // Both side faces get the same cell, so they lie on one shared surface.
  shell.faces[2].set_surface_handle(side);
  shell.faces[3].set_surface_handle(side);
  return shell;
}

TEST(ShellRebuild, CylinderCapOffsetRefitsItsCircleOnTheLengthenedSide) {
  const Shell cylinder = outward_cylinder(1.0, 2.0);
  ShellEdit edit = ShellEdit::for_faces(4);
  // The cap rises from z = 2 to z = 3, past the end of the side surface, which has no edit of its
  // own and must be lengthened to meet it. The volume becomes π · 1² · 3.
  edit.new_surfaces[1] = shifted_plane(cylinder.faces[1], {0, 0, 1});
  const std::vector<Shell> shells{cylinder};
  const EdgeFaceIncidence incidence = edge_face_incidence(shells);
  ShellEdits edits;
  edits.emplace(0, std::move(edit));
  auto rebuilt = rebuild_edited_shells(shells, incidence.face_locations, std::move(edits), 3.0,
                                       "offset");
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  const topology::Solid& solid = solid_in(*rebuilt);
  EXPECT_NEAR(volume_of(solid), 3.0 * std::numbers::pi, 0.02);
  // The top circle runs on the cylinder at the new height.
  const Edge& rim = solid.boundaries()[0].faces[1].boundaries()[0].at(0);
  const geometry::Curve curve = rim.curve();
  const auto [t0, t1] = curve.parameter_range();
  // Samples between the ends matter, since a curve could start and stop on the cylinder and still
  // cut across it. The radius has the looser bound because a fitted curve only approximates a
  // circle, while points fitted in the plane z = 3 stay in it.
  for (int k = 0; k <= 8; ++k) {
    const Point3 p = curve.evaluate(t0 + (t1 - t0) * k / 8.0);
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-5);
    EXPECT_NEAR(p.z, 3.0, 1e-9);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
