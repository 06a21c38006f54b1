/*
 * Checks the edge map's orientation rule, face rebuilding and seam cuts on a small box and on a
 * straight seam of length 4. The seam tests pass a contact point slightly off the line and read
 * the kept part back through the map. Between them they cover both walking directions, a second
 * cut on an already shortened seam, and the two failures, which must leave the map empty.
 */
#include "kernel/fillet/surgery/edge_map.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <limits>
#include <string>

#include "kernel/fillet/shell/testing/test_box.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::rational_line;
using testing::TestBox;

TEST(EdgeMap, CurrentEdgeFollowsTheOrientationItIsAskedWith) {
  const TestBox box(2, 3, 1);
  const Edge old = box.edge(4, 5);
  const Edge shorter(box.corners[4], Vertex({1, 0, 1}), rational_line({0, 0, 1}, {1, 0, 1}));
  EdgeMap map;
  // An edge without an entry comes back as itself, so callers can pass every edge through the map.
  EXPECT_EQ(map.current_edge(old).id(), old.id());
  map.insert(old.id(), true, shorter);
  EXPECT_EQ(map.current_edge(old).id(), shorter.id());
  EXPECT_TRUE(map.current_edge(old).orientation());
  EXPECT_EQ(map.current_edge(old.inverse()).id(), shorter.id());
  EXPECT_FALSE(map.current_edge(old.inverse()).orientation());
  // Entered through the inverse: asked with the edge, the replacement flips.
  EdgeMap reversed;
  // Same edge and replacement as above, with only the recorded flag changed. That alone must
  // decide whether the replacement comes back inverted.
  reversed.insert(old.id(), false, shorter);
  EXPECT_FALSE(reversed.current_edge(old).orientation());
  EXPECT_EQ(map.current_edge(box.edge(5, 7)).id(), box.edge(5, 7).id());
}

TEST(EdgeMap, RebuiltFacesUseTheCurrentEdgesAndTheirOwnSurface) {
  const TestBox box(2, 3, 1);
  for (const bool reversed : {false, true}) {
    // Both flags are run because the wires are rebuilt in stored order and the flag is restored
    // separately; an error in that step would show only on the reversed face.
    const Face face = reversed ? box.faces[TestBox::kTop].inverse() : box.faces[TestBox::kTop];
    EdgeMap map;
    const Face same = rebuild_face_with_edge_map(face, map);
    // The handle must be new while the surface compares equal, so the rebuilt face does not share
    // its surface with the old one.
    EXPECT_FALSE(same.surface_handle().same_as(face.surface_handle()));
    EXPECT_EQ(same.surface(), face.surface());
    EXPECT_EQ(same.orientation(), face.orientation());
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(same.boundaries()[0].at(i).id(), face.boundaries()[0].at(i).id());
      EXPECT_EQ(same.boundaries()[0].at(i).orientation(), face.boundaries()[0].at(i).orientation());
    }
    // 5 → 7 is stored along its curve in the top face's wire (position 1).
    const Edge replacement(box.corners[5], box.corners[7], rational_line({2, 0, 1}, {2, 3, 1}));
    map.insert(box.edge(5, 7).id(), true, replacement);
    const Face rebuilt = rebuild_face_with_edge_map(face, map);
    EXPECT_EQ(rebuilt.boundaries()[0].at(1).id(), replacement.id());
    EXPECT_EQ(rebuilt.boundaries()[0].at(0).id(), box.edge(4, 5).id());
  }
}

struct Seam {
  // The vertices must be declared before the edge, whose initialiser uses them. The line covers x
  // from 0 to 4 over parameters 0 to 1, so x = 1 lies at 0.25.
  Vertex start{{0, 0, 0}}, end{{4, 0, 0}};
  Edge edge{start, end, rational_line({0, 0, 0}, {4, 0, 0})};
};

TEST(CutSeamEdge, KeepsThePartAwayFromTheChainEnd) {
  struct Case {
    std::string name;
    bool walked_backwards;  // the seam as the face holds it runs 4 → 0
    Point3 contact;
    Point3 kept_front, kept_back;          // the kept part as the seam runs
    std::pair<double, double> kept_range;  // on the stored curve
  };
  const Case cases[] = {
      {"forward, chain ends at the front", false, {1, 0.3, 0}, {1, 0, 0}, {4, 0, 0}, {0.25, 1}},
      {"backward, chain ends at its front", true, {1, 0.3, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0.25}},
  };
  for (const Case& c : cases) {
    const Seam seam;
    const Edge held = c.walked_backwards ? seam.edge.inverse() : seam.edge;
    EdgeMap map;
    // The chain end is the front of the edge as held: x = 0 when forward, x = 4 when backward.
    // Cutting at x = 1 therefore keeps 1 → 4 or 1 → 0, which on the stored curve is 0.25 to 1 or 0
    // to 0.25.
    const auto v = cut_seam_edge_at_contact(held, held.front(), c.contact, map);
    ASSERT_TRUE(v) << c.name;
    // The contact's offset of 0.3 in y is gone, because the new vertex is placed on the seam and
    // not at the contact.
    EXPECT_EQ(v->point(), (Point3{1, 0, 0})) << c.name;
    EXPECT_EQ(v->stable_id(), 0u);
    const Edge current = map.current_edge(held);
    EXPECT_EQ(current.front().point(), c.kept_front) << c.name;
    EXPECT_EQ(current.back().point(), c.kept_back) << c.name;
    EXPECT_EQ(current.orientation(), held.orientation()) << c.name;
    // The cut parameter was measured on the stored curve.
    EXPECT_EQ(current.curve().parameter_range(), c.kept_range) << c.name;
  }
}

TEST(CutSeamEdge, SecondCutWorksOnTheCurrentVersion) {
  const Seam seam;
  EdgeMap map;
  ASSERT_TRUE(cut_seam_edge_at_contact(seam.edge, seam.start, {1, 0.3, 0}, map));
  // Now 1 → 4; the chain's end vertex is no longer its front.
  const auto w = cut_seam_edge_at_contact(seam.edge, seam.start, {3, -0.2, 0}, map);
  ASSERT_TRUE(w);
  // The start vertex was cut off the first time and matches neither end of 1 → 4, so the second
  // cut at x = 3 keeps the front part, 1 → 3.
  const Edge current = map.current_edge(seam.edge);
  EXPECT_EQ(current.front().point(), (Point3{1, 0, 0}));
  EXPECT_EQ(current.back().id(), w->id());
}

TEST(CutSeamEdge, FailuresLeaveTheMapAndWriteTheDebugLine) {
  const Seam seam;
  EdgeMap map;
  ::setenv("MT_FILLET_DEBUG", "1", 1);
  ::testing::internal::CaptureStderr();
  // The nearest point to this contact is the seam's own start, t = 0, which lies within the margin
  // and would leave an empty part.
  const auto at_end = cut_seam_edge_at_contact(seam.edge, seam.start, {0, 0.3, 0}, map);
  const std::string line = ::testing::internal::GetCapturedStderr();
  ::unsetenv("MT_FILLET_DEBUG");
  // The capture has ended and the variable is cleared before the first assertion that can leave
  // the test, so a failure here does not affect later tests.
  ASSERT_FALSE(at_end);
  EXPECT_EQ(at_end.error().to_string(), "Geometry failed: cut seam edge at contact point.");
  EXPECT_EQ(line,
            "debug cut_seam: point Point3 [0.0, 0.3, 0.0] -> t=0 on seam Point3 [0.0, 0.0, "
            "0.0]..Point3 [4.0, 0.0, 0.0] range (0.0, 1.0)\n");
  EXPECT_TRUE(map.empty());

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN coordinate gives the search no nearest parameter, so this fails one step earlier than
  // the cut above and with the other message.
  const auto lost = cut_seam_edge_at_contact(seam.edge, seam.start, {nan, 0, 0}, map);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().to_string(), "Geometry failed: project contact point onto seam.");
  EXPECT_TRUE(map.empty());
}

}  // namespace
}  // namespace vantorel::kernel::fillet
