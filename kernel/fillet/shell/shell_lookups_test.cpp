/*
 * Exercises the lookups on small boxes, picking edges by the positions of their ends. The expected
 * results depend on face order and on edge identity as well as on shape.
 */
#include "kernel/fillet/shell/shell_lookups.hpp"

#include <gtest/gtest.h>

#include "kernel/fillet/entry/testing/entry_test_shells.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::box_shell;
using testing::edge_at;

TEST(FilletShellLookups, EdgeFaceMapListsBothFacesOfEveryBoxEdge) {
  const Shell box = box_shell(1, 2, 3);
  const EdgeFaceMap map = edge_face_map(box.faces);
  // Six faces with four edges each make 24 uses; there are 12 entries because both directions of
  // an edge share one identity.
  EXPECT_EQ(map.size(), 12u);
  for (const auto& [id, faces] : map) EXPECT_EQ(faces.size(), 2u);
  // Top front edge: top (1) and front (2), in face order.
  EXPECT_EQ(map.at(edge_at(box, {0, 0, 3}, {1, 0, 3})), (std::vector<std::size_t>{1, 2}));
}

TEST(FilletShellLookups, RecordsFollowTheFirstMetUseAndMissingIdsFail) {
  const Shell box = box_shell(1, 1, 1);
  // The bottom face (0) walks its front edge from (1, 0, 0) to the origin.
  const EdgeId front = edge_at(box, {0, 0, 0}, {1, 0, 0});
  const std::optional<std::vector<Edge>> records = find_edge_records(box.faces, {&front, 1});
  ASSERT_TRUE(records);
  EXPECT_EQ((*records)[0].front().point(), Point3(1, 0, 0));
  const std::optional<RecordedCurves> curves = record_edge_curves(box.faces, {&front, 1});
  ASSERT_TRUE(curves);
  EXPECT_EQ(curves->at(front).evaluate(0.0), Point3(1, 0, 0));

  // This box has the same size and position, but its edges have curves of their own, so its ids
  // are missing from the first box.
  const Shell other = box_shell(1, 1, 1);
  const EdgeId stranger = edge_at(other, {0, 0, 0}, {1, 0, 0});
  EXPECT_FALSE(find_edge_records(box.faces, {&stranger, 1}));
  EXPECT_FALSE(record_edge_curves(box.faces, {&stranger, 1}));
}

// A recorded curve through the top corners (0, 0, c), (a, 0, c), (a, b, c):
// the top's front and right edges both lie on it.
TEST(FilletShellLookups, RelocationPrefersTheLongerEdgeAndTheFirstMetOnEqualLength) {
  struct Case {
    double a, b;
    bool front_wins;
  };
  // Front and right have both ends on the recorded curve; every other box edge has at most one.
  // Their lengths are a and b: 2 against 1 picks front, 1 against 2 picks right, and at 1 against
  // 1 front stays because it is met first.
  for (const Case c : {Case{2, 1, true}, Case{1, 2, false}, Case{1, 1, true}}) {
    const Shell box = box_shell(c.a, c.b, 1);
    // The knot at 0.5 puts the shared corner at the middle of the range, where the 13th of 25 even
    // samples falls; a corner between samples could miss the tolerance.
    const FilletCurve recorded(RationalCurve(
        geometry::KnotVec::from_vec({0, 0, 0.5, 1, 1}), {{0, 0, 1, 1}, {c.a, 0, 1, 1}, {c.a, c.b, 1, 1}}));
    const EdgeId front = edge_at(box, {0, 0, 1}, {c.a, 0, 1});
    const EdgeId right = edge_at(box, {c.a, 0, 1}, {c.a, c.b, 1});
    EXPECT_EQ(relocate_edge(box.faces, recorded, {}), c.front_wins ? front : right)
        << c.a << " × " << c.b;
    EXPECT_EQ(relocate_edge(box.faces, recorded, {front}), right);
    EXPECT_FALSE(relocate_edge(box.faces, recorded, {front, right}));
  }
}

TEST(FilletShellLookups, CopiesShareEdgesAndSurfaces) {
  const Shell box = box_shell(1, 1, 1);
  const std::vector<Face> copy = copy_faces(box.faces);
  ASSERT_EQ(copy.size(), box.faces.size());
  for (std::size_t f = 0; f < copy.size(); ++f) {
    // Equal addresses, not merely equal geometry, show that the handle is shared.
    EXPECT_EQ(copy[f].surface_handle().address(), box.faces[f].surface_handle().address());
    EXPECT_EQ(copy[f].boundaries()[0].at(0).id(), box.faces[f].boundaries()[0].at(0).id());
  }
}

}  // namespace
}  // namespace vantorel::kernel::fillet
