/*
 * Checks the cyclic walk in both directions and the side face lookup on a unit box, including an
 * empty wire and a box with one face removed.
 */
#include "kernel/fillet/chain/chain_lookups.hpp"

#include <gtest/gtest.h>

#include "kernel/fillet/entry/testing/entry_test_shells.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::box_shell;

TEST(FilletChainLookups, CyclicWalkStartsOverInTheFaceDirection) {
  const Shell box = box_shell(1, 1, 1);
  const Wire& wire = box.faces[1].boundaries()[0];
  for (const bool forward : {true, false}) {
    CyclicWireWalk walk(wire, forward);
    // Nine steps go round the four edges twice and one further, so the restart is crossed two
    // times.
    for (std::size_t k = 0; k < 9; ++k) {
      // Backwards, k = 0 to 3 gives positions 3, 2, 1, 0, and k = 4 gives 3 again.
      const std::size_t i = forward ? k % 4 : 3 - k % 4;
      const std::optional<Edge> e = walk.next();
      ASSERT_TRUE(e);
      EXPECT_EQ(e->id(), wire.at(i).id());
      EXPECT_EQ(e->orientation(), forward == wire.at(i).orientation());
    }
  }
  const Wire empty;
  EXPECT_FALSE(CyclicWireWalk(empty, true).next());
}

TEST(FilletChainLookups, SideFaceIsTheFirstOtherFaceHoldingTheEdge) {
  Shell box = box_shell(1, 1, 1);
  const Edge top_front = box.faces[1].boundaries()[0].at(0);
  EXPECT_EQ(next_side_face(box.faces, 1, top_front), 2u);
  EXPECT_EQ(next_side_face(box.faces, 2, top_front), 1u);
  // Only the shared face holds it once the front face is gone.
  box.faces.erase(box.faces.begin() + 2);
  EXPECT_FALSE(next_side_face(box.faces, 1, top_front));
  // The first edge still has a side face and the second has none, so the whole lookup must fail.
  const std::vector<Edge> chain{box.faces[1].boundaries()[0].at(1), top_front};
  EXPECT_FALSE(chain_side_faces(box.faces, 1, chain));
  const std::vector<Edge> held{box.faces[1].boundaries()[0].at(1)};
  // The right face was number 5 and moved to 4 when face 2 was erased.
  EXPECT_EQ(chain_side_faces(box.faces, 1, held), std::vector<std::size_t>{4});
}

}  // namespace
}  // namespace vantorel::kernel::fillet
