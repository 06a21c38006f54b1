/*
 * Checks the exact wording of the pieces summary and of the warning built from it. The first test
 * feeds hand-made records, which pins rounding and the cut-off after four detached pieces; the
 * second takes its records from a real kernel body, which also checks that the kernel's order puts
 * the larger box first.
 */
#include "core/regen/features/pieces_summary.hpp"

#include <gtest/gtest.h>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using kernel::api::PieceInfo;

// The default box is a cube of side 2, which matches the volume of 8 used with it; nothing here
// ties the volume to the box, so a test may pass values that disagree.
PieceInfo piece(std::uint64_t faces, double volume, Point3 min = {0, 0, 0}, Point3 max = {2, 2, 2}) {
  PieceInfo p;
  p.face_count = faces;
  p.volume = volume;
  p.bounds.min = min;
  p.bounds.max = max;
  return p;
}

TEST(DescribeDisconnectedPieces, SummarisesTheMainPieceAndUpToFourDetachedOnes) {
  EXPECT_EQ(describe_disconnected_pieces({}), std::nullopt);
  EXPECT_EQ(describe_disconnected_pieces({piece(6, 8)}), std::nullopt);

  auto two = describe_disconnected_pieces({piece(24, 12000), piece(6, 8)});
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->first, 2u);
  EXPECT_EQ(two->second,
            "main piece 24 faces, volume 12000 mm3; detached: piece 2 has 6 faces, volume 8.00 mm3, "
            "bbox [0, 0, 0]..[2, 2, 2]");

  // Six detached pieces are two more than the text describes. Their box has a minimum x above its
  // maximum x, and the corners are expected as given, not sorted.
  std::vector<PieceInfo> seven = {piece(10, 1234.4)};
  for (int i = 0; i < 6; ++i) seven.push_back(piece(6, 12.3456, {0.125, -0.004, 12.5}, {-3.25, 1, 2}));
  auto many = describe_disconnected_pieces(seven);
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->first, 7u);
  const std::string detached = "faces, volume 12.35 mm3, bbox [0.13, -0, 12.5]..[-3.25, 1, 2]";
  EXPECT_EQ(many->second, "main piece 10 faces, volume 1234 mm3; detached: piece 2 has 6 " + detached +
                              "; piece 3 has 6 " + detached + "; piece 4 has 6 " + detached +
                              "; piece 5 has 6 " + detached + "; 2 more");
}

TEST(DescribeDisconnectedPieces, ReadsTheKernelsPieceListOfAFallenApartBody) {
  testing::RegenFixture fx;
  const auto& kernel = fx.kernel;
  auto big = kernel.box({0, 0, 0}, {10, 10, 10}).value();
  auto small = kernel.box({20, 0, 0}, {22, 2, 2}).value();
  // The boxes lie 10 apart along X, so merging them leaves two separate pieces in one body.
  auto both = kernel.merge_bodies(std::vector<ShapeHandle>{big, small}).value();
  auto pieces = kernel.piece_count(both).value();
  auto summary = describe_disconnected_pieces(pieces);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->second,
            "main piece 6 faces, volume 1000 mm3; detached: piece 2 has 6 faces, volume 8.00 mm3, "
            "bbox [20, 0, 0]..[22, 2, 2]");
  EXPECT_EQ(disconnected_pieces_warning("b3", pieces),
            "warning: body b3 now has 2 disconnected pieces (1 detached from the main piece; " +
                summary->second +
                "); anchor them (overlap the pieces, add a connecting feature) or this is probably "
                "unintended");
  // The first piece alone is no longer a body in pieces, so no warning is due.
  EXPECT_EQ(disconnected_pieces_warning("b3", {pieces[0]}), std::nullopt);
}

}  // namespace
}  // namespace vantorel::core::regen
