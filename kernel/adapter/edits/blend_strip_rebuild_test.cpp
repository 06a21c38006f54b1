/*
 * Removes a strip from small hand-built shells through the whole shell rebuild and checks either
 * the solid that results or the exact refusal. Each case builds a shell, describes the removal in
 * a ShellEdit by naming that shell's own vertices and edges, and passes both to one helper that
 * runs the rebuild. An edit therefore belongs to the shell it was made from, since edges and
 * vertices are matched by id. The successful cases cover a straight and a fitted meeting edge; the
 * refusals start from a spoiled edit or from a strip between coplanar faces.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/edits/face_edit_rebuild.hpp"
#include "kernel/adapter/edits/testing/rebuild_test_support.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using namespace testing;
using topology::Edge;
using topology::Shell;
namespace fixtures = topology::testing;

// The unit cube with its edge at x = 1, z = 1 chamfered by 0.25: the profile
// (0, 0), (1, 0), (1, 0.75), (0.75, 1), (0, 1) in x-z drawn out along y.
// Faces: 0 front (y = 0), 1 back, then one side face per profile edge:
// 2 bottom, 3 right, 4 chamfer, 5 top, 6 left. Vertex i lies at y = 0 and
// vertex i + 5 beside it at y = 1.
constexpr std::size_t kRight = 3, kChamfer = 4, kTop = 5;

fixtures::BuiltShell chamfered_cube() {
  const double profile[5][2] = {{0, 0}, {1, 0}, {1, 0.75}, {0.75, 1}, {0, 1}};
  std::vector<Point3> points;
  for (double y : {0.0, 1.0})
    for (const auto& xz : profile) points.emplace_back(xz[0], y, xz[1]);
  // The front loop runs counterclockwise seen from outside, where y is negative. The back loop
  // lists its vertices the other way round, so that its normal points outward too.
  std::vector<fixtures::FaceLoops> faces{{{0, 1, 2, 3, 4}}, {{5, 9, 8, 7, 6}}};
  for (std::size_t i = 0; i < 5; ++i) {
    // The modulo closes the profile. i = 2 gives the chamfer {2, 7, 8, 3} as face 4, and i = 4
    // gives the left face {4, 9, 5, 0} as face 6.
    const std::size_t j = (i + 1) % 5;
    faces.push_back({{i, i + 5, j + 5, j}});
  }
  return fixtures::build_shell(points, faces);
}

// The edge of `face` whose ends are the two given vertices.
Edge edge_between(const fixtures::BuiltShell& shell, std::size_t face, std::size_t a,
                  std::size_t b) {
  for (const Edge& e : shell.faces[face].boundaries()[0]) {
    const auto [first, second] = e.vertices();
    const auto ida = shell.vertices[a].id(), idb = shell.vertices[b].id();
    // Either order of the ends matches, so callers need not know which way the edge was built.
    if ((first.id() == ida && second.id() == idb) || (first.id() == idb && second.id() == ida))
      return e;
  }
  // ADD_FAILURE records the failure without leaving the function, so some edge still has to be
  // returned.
  ADD_FAILURE() << "no such edge";
  return shell.faces[face].boundaries()[0].at(0);
}

// The chamfer removed: its two sides become one edge where right and top
// meet, their corners merged pairwise.
ShellEdit chamfer_removal(const fixtures::BuiltShell& cube) {
  // Two end faces and five side faces make 7.
  ShellEdit edit = ShellEdit::for_faces(7);
  edit.removed[kChamfer] = true;
  edit.merge_vertices.emplace_back(cube.vertices[2], cube.vertices[3]);
  edit.merge_vertices.emplace_back(cube.vertices[7], cube.vertices[8]);
  const Edge a = edge_between(cube, kRight, 2, 7);
  const Edge b = edge_between(cube, kTop, 3, 8);
  // Both rails run along y from one end face to the other, so equal y at their starts means equal
  // direction. The exact comparison works because these coordinates are exactly 0 or 1.
  const bool same = a.vertices().first.point().y == b.vertices().first.point().y;
  edit.rail_pairs.push_back({a, b, same});
  return edit;
}

// Wraps the faces in a single shell, which is why the edit is stored under shell 0. The label
// "delete" is what the expected messages begin with.
KernelResult<api::ShapeHandle> rebuild(const fixtures::BuiltShell& shell, ShellEdit edit) {
  const std::vector<Shell> shells{Shell{shell.faces}};
  const EdgeFaceIncidence incidence = edge_face_incidence(shells);
  ShellEdits edits;
  edits.emplace(0, std::move(edit));
  return rebuild_edited_shells(shells, incidence.face_locations, std::move(edits), 1.7, "delete");
}

TEST(BlendStripRebuild, RemovedChamferLeavesTheSharpCube) {
  const fixtures::BuiltShell cube = chamfered_cube();
  auto rebuilt = rebuild(cube, chamfer_removal(cube));
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  const topology::Solid& solid = solid_in(*rebuilt);
  const std::vector<topology::Face>& faces = solid.boundaries()[0].faces;
  ASSERT_EQ(faces.size(), 6u);
  // The chamfer had cut off a prism of 0.25 * 0.25 / 2 = 0.03125, so a volume of 1 shows that the
  // corner is filled again and not merely closed by other faces.
  EXPECT_NEAR(volume_of(solid), 1.0, 1e-9);
  // Right (now index 3) and top (index 4) share one straight edge at the corner.
  std::vector<Point3> corner_ends;
  for (const Edge& e : faces[4].boundaries()[0]) {
    const geometry::Curve curve = e.curve();
    const auto line = std::get_if<geometry::Line<Point3>>(&curve.kind);
    ASSERT_NE(line, nullptr);
    // Of the top face's four edges, only the one on the right has both ends at x = 1.
    if (std::abs(line->p0.x - 1) < 1e-9 && std::abs(line->p1.x - 1) < 1e-9)
      corner_ends = {line->p0, line->p1};
  }
  ASSERT_EQ(corner_ends.size(), 2u);
  for (const Point3& p : corner_ends) EXPECT_NEAR(p.z, 1.0, 1e-9);
  bool shared = false;
  // The top loop was built as {3, 8, 9, 4}, so its first edge was the rail, and the meeting edge
  // takes over that place. Finding its id in the right face proves that both faces use one edge,
  // not two that coincide.
  for (const Edge& e : faces[3].boundaries()[0])
    shared = shared || e.id() == faces[4].boundaries()[0].at(0).id();
  EXPECT_TRUE(shared);
}

TEST(BlendStripRebuild, RemovedChamferBesideASplineFaceIsFittedThroughMeetingPoints) {
  fixtures::BuiltShell cube = chamfered_cube();
  // The right face on a flat bilinear patch (u along y, v along z, normal +x)
  // that reaches past the corner, so that the meeting edge is fitted.
  const geometry::BsplineSurface<Point3> patch(
      geometry::KnotVec::bezier_knots(1), geometry::KnotVec::bezier_knots(1),
      {{Point3(1, 0, 0), Point3(1, 0, 1.5)}, {Point3(1, 1, 0), Point3(1, 1, 1.5)}});
  // Only the surface is exchanged. As it is no longer a plane, meeting_curve cannot take its
  // straight-line route and has to sample, although the geometry is still flat.
  cube.faces[kRight].set_surface_handle(topology::Shared<geometry::Surface>(patch));
  auto rebuilt = rebuild(cube, chamfer_removal(cube));
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error();
  const topology::Solid& solid = solid_in(*rebuilt);
  EXPECT_NEAR(volume_of(solid), 1.0, 1e-6);
  bool fitted = false;
  for (const Edge& e : solid.boundaries()[0].faces[4].boundaries()[0]) {
    const geometry::Curve curve = e.curve();
    // Straight edges of the top face are passed over, leaving the fitted one.
    if (!std::holds_alternative<geometry::BsplineCurve<Point3>>(curve.kind)) continue;
    fitted = true;
    const auto [t0, t1] = curve.parameter_range();
    for (int k = 0; k <= 4; ++k) {
      const Point3 p = curve.evaluate(t0 + (t1 - t0) * k / 4.0);
      EXPECT_NEAR(p.x, 1.0, 1e-7);
      EXPECT_NEAR(p.z, 1.0, 1e-7);
    }
  }
  // Without this check the test would pass even if no spline edge existed, since the loop would
  // then compare nothing.
  EXPECT_TRUE(fitted);
}

// The unit cube whose top is three coplanar faces: 1 (x up to 0.4), the strip
// 2 (x from 0.4 to 0.6) and 3 (from 0.6).
fixtures::BuiltShell cube_with_flat_strip() {
  // The cube supplies vertices 0 to 7 and the strip's corners become 8 to 11. The faces at y = 0
  // and y = 1 list these corners as well, so that the short edges of the strip have a face on both
  // sides.
  std::vector<Point3> points = fixtures::cube_points({0, 0, 0}, 1);
  for (const Point3& p : {Point3(0.4, 0, 1), Point3(0.6, 0, 1), Point3(0.4, 1, 1), Point3(0.6, 1, 1)})
    points.push_back(p);
  return fixtures::build_shell(points, {{{0, 2, 3, 1}},
                                        {{4, 8, 10, 6}},
                                        {{8, 9, 11, 10}},
                                        {{9, 5, 7, 11}},
                                        {{0, 1, 5, 9, 8, 4}},
                                        {{2, 6, 10, 11, 7, 3}},
                                        {{0, 4, 6, 2}},
                                        {{1, 3, 7, 5}}});
}

// The edit refers to vertices and edges of the shell beside it, so the two travel together.
struct EditedShell {
  fixtures::BuiltShell shell;
  ShellEdit edit;
};

EditedShell spoiled_chamfer_removal(const std::function<void(ShellEdit&)>& spoil) {
  // The edit for 0 faces only fills the member until the shell it must refer to is in place; the
  // next line replaces it.
  EditedShell out{chamfered_cube(), ShellEdit::for_faces(0)};
  out.edit = chamfer_removal(out.shell);
  spoil(out.edit);
  return out;
}

// The rails lie at x = 0.4 and x = 0.6 in the same plane z = 1, so the faces beside the strip have
// parallel normals and no single line in which to meet.
EditedShell flat_strip_removal() {
  EditedShell out{cube_with_flat_strip(), ShellEdit::for_faces(8)};
  const fixtures::BuiltShell& c = out.shell;
  out.edit.removed[2] = true;
  out.edit.merge_vertices.emplace_back(c.vertices[8], c.vertices[9]);
  out.edit.merge_vertices.emplace_back(c.vertices[10], c.vertices[11]);
  const Edge a = edge_between(c, 1, 8, 10);
  const Edge b = edge_between(c, 3, 9, 11);
  out.edit.rail_pairs.push_back(
      {a, b, a.vertices().first.point().y == b.vertices().first.point().y});
  return out;
}

TEST(BlendStripRebuild, StripsThatCannotCloseAreRefused) {
  struct Case {
    std::function<EditedShell()> make;
    std::string message;
  };
  // The first case fails in check_rails, where the turned flag pairs the wrong ends. In the
  // second, the right face is removed along with the chamfer, so rail_a has no remaining face. The
  // third has consistent rails but no usable meeting edge.
  const Case cases[] = {
      {[] {
         return spoiled_chamfer_removal(
             [](ShellEdit& e) { e.rail_pairs[0].same_direction = !e.rail_pairs[0].same_direction; });
       },
       "delete: the sides of a removed blend do not meet consistently (is it a fillet or chamfer "
       "strip?)"},
      {[] { return spoiled_chamfer_removal([](ShellEdit& e) { e.removed[kRight] = true; }); },
       "delete: a removed blend side is not shared with exactly one remaining face"},
      {flat_strip_removal,
       "delete: faces 1 and 3 are tangent or parallel; they cannot be extended to meet in an "
       "edge"},
  };
  for (const Case& c : cases) {
    EditedShell edited = c.make();
    auto rebuilt = rebuild(edited.shell, std::move(edited.edit));
    ASSERT_FALSE(rebuilt.has_value()) << c.message;
    EXPECT_EQ(rebuilt.error().message, c.message);
    EXPECT_EQ(rebuilt.error().kind, KernelErrorKind::Invalid);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
