#include "kernel/adapter/edits/heal_after_delete.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/edits/testing/delete_test_solids.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using topology::Shell;

// The block with a pocket of depth 0.5 sunk into its top over [1, 2]²:
// faces 0 top, 1 bottom, 2–5 sides, 6–9 pocket walls, 10 floor.
Shell pocketed_block() {
  std::vector<core::Point3> points;
  for (double z : {0.0, 1.0})
    for (const auto& xy : {std::pair{0.0, 0.0}, {3.0, 0.0}, {3.0, 3.0}, {0.0, 3.0}})
      points.emplace_back(xy.first, xy.second, z);
  for (double z : {0.5, 1.0})
    for (const auto& xy : {std::pair{1.0, 1.0}, {2.0, 1.0}, {2.0, 2.0}, {1.0, 2.0}})
      points.emplace_back(xy.first, xy.second, z);
  return Shell{topology::testing::build_shell(
                   points, {{{4, 5, 6, 7}, {12, 15, 14, 13}}, {{0, 3, 2, 1}},
                            {{0, 1, 5, 4}}, {{1, 2, 6, 5}}, {{2, 3, 7, 6}}, {{3, 0, 4, 7}},
                            {{9, 8, 12, 13}}, {{10, 9, 13, 14}}, {{11, 10, 14, 15}},
                            {{8, 11, 15, 12}}, {{8, 9, 10, 11}}})
                   .faces};
}

std::string not_a_strip(const std::string& face, int loops, int edges) {
  return "face " + face + " is not a blend strip or a feature face (" + std::to_string(loops) +
         " loop(s), " + std::to_string(edges) +
         " edge(s)); select fillets/chamfers (4-sided strips), or every face of a hole, boss or "
         "pocket";
}

// Faces that no pair of rails can close are refused before any rebuild,
// naming the first such face in ascending order.
TEST(HealAfterDelete, RefusesFacesThatAreNoStrip) {
  struct Case {
    const char* name;
    Shell shell;
    FaceIndexSet removed;
    std::string message;
  };
  const std::vector<Case> cases{
      {"top with a hole", testing::block_with_square_holes(1), {9, 0}, not_a_strip("0", 2, 8)},
      {"top with two holes", testing::block_with_square_holes(2), {0}, not_a_strip("0", 3, 12)},
      {"five-sided end", testing::chamfered_cube(), {0}, not_a_strip("0", 1, 5)},
      // A pocket wall: its rim is convex and its floor edge concave, and its
      // other pair leads into a wall that goes too.
      {"pocket walls", pocketed_block(), {7, 6}, not_a_strip("6", 1, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Shell> shells{c.shell};
    const EdgeFaceIncidence t = edge_face_incidence(shells);
    const KernelResult<api::ShapeHandle> result = heal_after_delete(shells, t, c.removed, 5.0);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), KernelError::invalid(c.message));
  }
}

TEST(HealAfterDelete, ChamferStripClosesOnTheExtendedSides) {
  const std::vector<Shell> shells{testing::chamfered_cube()};
  const EdgeFaceIncidence t = edge_face_incidence(shells);
  const KernelResult<api::ShapeHandle> body = heal_after_delete(shells, t, {4}, std::sqrt(12.0));
  ASSERT_TRUE(body.has_value()) << body.error();
  const topology::Solid& solid = *solid_from_shape(body.value()).value();
  ASSERT_EQ(solid.boundaries().size(), 1u);
  EXPECT_EQ(solid.boundaries()[0].faces.size(), 6u);
  EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 0.01), 8.0, 1e-9);
  // The input is untouched: still seven faces, the chamfer among them.
  EXPECT_EQ(shells[0].faces.size(), 7u);
}

// Three chamfers and the corner triangle between them: the triangle meets
// only removed faces, so its corners merge into the one corner where the
// three extended sides meet.
TEST(HealAfterDelete, CornerEnclosedByStripsMergesIntoOneVertex) {
  const std::vector<Shell> shells{testing::corner_chamfered_cube()};
  const EdgeFaceIncidence t = edge_face_incidence(shells);
  const KernelResult<api::ShapeHandle> body =
      heal_after_delete(shells, t, {9, 6, 8, 7}, std::sqrt(12.0));
  ASSERT_TRUE(body.has_value()) << body.error();
  const topology::Solid& solid = *solid_from_shape(body.value()).value();
  ASSERT_EQ(solid.boundaries().size(), 1u);
  const std::vector<topology::Face>& faces = solid.boundaries()[0].faces;
  EXPECT_EQ(faces.size(), 6u);
  EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 0.01), 8.0, 1e-9);
  for (const topology::Face& f : faces) {
    std::size_t edges = 0;
    f.for_each_walked_edge([&](const topology::Edge&) { ++edges; });
    EXPECT_EQ(edges, 4u);
  }
}

// A 0.5 thick plate over the trapezoid (0, 0), (4, 0), (3, 1), (1, 1):
// faces 0 bottom, 1 top, 2 front, 3 right leg, 4 the short back side,
// 5 left leg. Volume 1.5.
Shell trapezoid_plate() {
  std::vector<core::Point3> points;
  for (double z : {0.0, 0.5})
    for (const auto& xy : {std::pair{0.0, 0.0}, {4.0, 0.0}, {3.0, 1.0}, {1.0, 1.0}})
      points.emplace_back(xy.first, xy.second, z);
  return Shell{topology::testing::build_shell(points, {{{0, 3, 2, 1}}, {{4, 5, 6, 7}},
                                                       {{0, 1, 5, 4}}, {{1, 2, 6, 5}},
                                                       {{2, 3, 7, 6}}, {{3, 0, 4, 7}}})
                   .faces};
}

// The back side's longer rails lead to the top and the bottom, which never
// meet; the other pair, the two legs, meet at the apex (2, 2).
TEST(HealAfterDelete, OtherRailsAreTriedWhenThePreferredOnesCannotMeet) {
  const std::vector<Shell> shells{trapezoid_plate()};
  const EdgeFaceIncidence t = edge_face_incidence(shells);
  const KernelResult<api::ShapeHandle> body = heal_after_delete(shells, t, {4}, 4.2);
  ASSERT_TRUE(body.has_value()) << body.error();
  const topology::Solid& solid = *solid_from_shape(body.value()).value();
  ASSERT_EQ(solid.boundaries().size(), 1u);
  EXPECT_EQ(solid.boundaries()[0].faces.size(), 5u);
  EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 0.01), 2.0, 1e-9);
}

TEST(HealAfterDelete, StripScoreMeasuresRailsAndAsksEveryEdgeForSmoothness) {
  // The chamfer's two ways: the short edges on the ends, or the long sides.
  const std::vector<Shell> chamfer{testing::chamfered_cube()};
  const EdgeFaceIncidence t = edge_face_incidence(chamfer);
  const std::vector<EdgeClass> classes = classify_edges(t);
  std::vector<topology::Edge> loop;
  t.faces[4].for_each_walked_edge([&](const topology::Edge& e) { loop.push_back(e); });
  ASSERT_EQ(loop.size(), 4u);
  const StripScore ends = strip_candidate_score(t, classes, {loop[0], loop[2], {loop[1], loop[3]}});
  const StripScore sides = strip_candidate_score(t, classes, {loop[1], loop[3], {loop[0], loop[2]}});
  EXPECT_FALSE(ends.all_smooth);
  EXPECT_FALSE(sides.all_smooth);
  EXPECT_NEAR(ends.rail_length, 2.0 * std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(sides.rail_length, 4.0, 1e-12);

  // A cylinder's seams are smooth and its cap arcs sharp; an end edge of
  // another body stops the scan, so what follows it is not asked.
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const std::vector<Shell> cyl{Shell{cylinder.faces}};
  const EdgeFaceIncidence ct = edge_face_incidence(cyl);
  const std::vector<EdgeClass> cc = classify_edges(ct);
  const topology::Edge& s0 = cylinder.seams[0];
  const topology::Edge& s1 = cylinder.seams[1];
  const topology::Edge arc = cylinder.faces[1].boundaries()[0].at(0);
  const topology::Edge foreign = testing::cube_shell({0, 0, 0}, 1).faces[0].boundaries()[0].at(0);
  struct Case {
    std::vector<topology::Edge> ends;
    bool all_smooth;
  };
  for (const Case& c : {Case{{}, true}, Case{{arc}, false}, Case{{foreign, arc}, true},
                        Case{{s0, foreign, arc}, true}, Case{{arc, foreign}, false}}) {
    const StripScore score = strip_candidate_score(ct, cc, {s0, s1, c.ends});
    EXPECT_EQ(score.all_smooth, c.all_smooth) << c.ends.size();
    EXPECT_NEAR(score.rail_length, 4.0, 1e-12);
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
