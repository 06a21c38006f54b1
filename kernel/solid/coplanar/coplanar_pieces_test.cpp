/*
 * Checks which faces are taken, with which flag and in which order, and what stays in the
 * operand's maps. All cases start from the same fixture of five faces, keep its identities, and
 * compare them with those of the faces taken and left.
 */
#include "kernel/solid/coplanar/coplanar_pieces.hpp"

#include <gtest/gtest.h>

namespace vantorel::kernel::solid {
namespace {

using core::Point3;

// The face has no wires, only a plane on a surface handle of its own. The fixture uses the
// identities as map keys, so five calls have to give five different ones.
WorkingFace bare_face() {
  return WorkingFace::new_unchecked(
      {}, topology::Shared<geometry::Surface>(geometry::Surface(
              geometry::Plane{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)})));
}

// Five divided faces: 0 and 1 were cut from parent P, 2 is known by itself
// and also cut from P, 3 was cut from Q, 4 was not cut.
struct Fixture {
  DividedOperand divided;
  std::vector<FaceIdentity> ids;
  // Plain numbers with no face behind them; the lookup only compares them as keys.
  FaceIdentity parent_p = 0xA0, parent_q = 0xB0;

  Fixture() {
    for (int k = 0; k < 5; ++k) {
      divided.faces.push_back(bare_face());
      ids.push_back(face_identity(divided.faces.back()));
      divided.side_of_face[ids.back()] = FaceStatus::Unknown;
    }
    divided.predecessor_of_face = {{ids[0], parent_p}, {ids[1], parent_p}, {ids[2], parent_p},
                                   {ids[3], parent_q}};
  }

  std::vector<FaceIdentity> remaining() const {
    std::vector<FaceIdentity> r;
    for (const WorkingFace& f : divided.faces) r.push_back(face_identity(f));
    return r;
  }
};

TEST(CoplanarPieces, EmptyKnownMapTakesNothing) {
  Fixture fx;
  EXPECT_TRUE(take_coplanar_pieces(fx.divided, {}).empty());
  EXPECT_EQ(fx.remaining(), fx.ids);
  EXPECT_EQ(fx.divided.side_of_face.size(), 5u);
}

TEST(CoplanarPieces, OwnFlagWinsOverTheParentsAndPiecesInheritTheParents) {
  Fixture fx;
  // Face 2 can be reached by two flags, its own false and the true of P; the false expected below
  // shows that its own is asked first.
  const KnownSideMap known{{fx.parent_p, true}, {fx.ids[2], false}, {fx.ids[4], true}};
  const std::vector<CoplanarPiece> pieces = take_coplanar_pieces(fx.divided, known);
  ASSERT_EQ(pieces.size(), 4u);
  const std::vector<std::pair<FaceIdentity, bool>> expected{
      {fx.ids[0], true}, {fx.ids[1], true}, {fx.ids[2], false}, {fx.ids[4], true}};
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    EXPECT_EQ(face_identity(pieces[k].face), expected[k].first);
    EXPECT_EQ(pieces[k].opposite, expected[k].second);
    EXPECT_FALSE(fx.divided.side_of_face.contains(expected[k].first));
  }
  // The piece of Q stays: its parent is unknown.
  EXPECT_EQ(fx.remaining(), std::vector<FaceIdentity>{fx.ids[3]});
  // The status left is that of face 3, while the predecessor entries of the taken faces 0, 1 and 2
  // are still there.
  EXPECT_EQ(fx.divided.side_of_face.size(), 1u);
  EXPECT_EQ(fx.divided.predecessor_of_face.size(), 4u);
}

TEST(CoplanarPieces, SiblingKnownByItsOwnIdentityDoesNotPullTheOthers) {
  Fixture fx;
  // The lookup goes from a piece to its parent and never to siblings, and P has no flag here, so
  // faces 1 and 2 stay.
  const KnownSideMap known{{fx.ids[0], true}};
  const std::vector<CoplanarPiece> pieces = take_coplanar_pieces(fx.divided, known);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(fx.remaining(), (std::vector<FaceIdentity>{fx.ids[1], fx.ids[2], fx.ids[3], fx.ids[4]}));
}

}  // namespace
}  // namespace vantorel::kernel::solid
