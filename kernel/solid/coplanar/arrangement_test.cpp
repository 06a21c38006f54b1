#include "kernel/solid/coplanar/arrangement.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "kernel/solid/pipeline/testing/coplanar_test_fixtures.hpp"
#include "kernel/topology/coplanar.hpp"

namespace vantorel::kernel::solid {
namespace {

using core::Point2;
using core::Point3;
using testing::frame_area;
using testing::frame_face;
using testing::walked_frame_points;
using topology::Face;

constexpr double kTol = 1e-6;

std::vector<ArrangedFace> arrange(const Face& face, const std::vector<Face>& partners) {
  std::vector<const Face*> refs;
  for (const Face& p : partners) refs.push_back(&p);
  std::optional<std::vector<ArrangedFace>> pieces = arrange_face(face, refs, kTol);
  EXPECT_TRUE(pieces.has_value());
  return pieces.value_or(std::vector<ArrangedFace>{});
}

TEST(CoplanarArrangement, WorkedExampleCutsAnLAndACoveredSquare) {
  const Face face = frame_face({{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}}});
  const Face partner = frame_face({{{5, 5}, {10, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 10}}});
  const std::vector<ArrangedFace> pieces = arrange(face, {partner});
  ASSERT_EQ(pieces.size(), 2u);

  const std::vector<Point2> l_shape{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
  const std::vector<Point2> square{{10, 5}, {10, 10}, {5, 10}, {5, 5}};
  EXPECT_EQ(walked_frame_points(pieces[0].face), std::vector<std::vector<Point2>>{l_shape});
  EXPECT_FALSE(pieces[0].covered);
  EXPECT_EQ(pieces[0].partner, 1u);
  EXPECT_DOUBLE_EQ(frame_area(pieces[0].face), 75.0);
  EXPECT_EQ(walked_frame_points(pieces[1].face), std::vector<std::vector<Point2>>{square});
  EXPECT_TRUE(pieces[1].covered);
  EXPECT_EQ(pieces[1].partner, 0u);
  EXPECT_DOUBLE_EQ(frame_area(pieces[1].face), 25.0);

  // The two new edges are shared, used once each way; every piece has its
  // own surface handle; (5, 5) is a new vertex, not the partner's.
  const auto& l_wire = pieces[0].face.boundaries()[0];
  const auto& s_wire = pieces[1].face.boundaries()[0];
  EXPECT_EQ(l_wire.at(2).id(), s_wire.at(3).id());
  EXPECT_NE(l_wire.at(2).orientation(), s_wire.at(3).orientation());
  EXPECT_EQ(l_wire.at(3).id(), s_wire.at(2).id());
  EXPECT_NE(l_wire.at(3).orientation(), s_wire.at(2).orientation());
  EXPECT_FALSE(pieces[0].face.surface_handle().same_as(face.surface_handle()));
  EXPECT_FALSE(pieces[0].face.surface_handle().same_as(pieces[1].face.surface_handle()));
  EXPECT_NE(l_wire.at(3).front().id(), partner.boundaries()[0].at(0).front().id());
  // The face's own edges and vertices are reused.
  EXPECT_EQ(l_wire.at(0).id(), face.boundaries()[0].at(0).id());
}

// A partner inside the face by less than 0.001 of its longest side (a lid
// 60 × 40 grown by 0.02 on every side over the box's top): the hole's
// sample, taken that far off its side, fell outside the face, and the face
// could not be cut. The frame and the covered piece come out at every
// width down to a few tolerances.
TEST(CoplanarArrangement, PartnerInsideByAThinFrameBecomesAHoleAndACoveredPiece) {
  for (const double w : {0.5, 0.06, 0.02, 1e-3, 1e-4, 1e-5}) {
    SCOPED_TRACE(w);
    const Face face = frame_face({{{-w, -w}, {60 + w, -w}, {60 + w, 40 + w}, {-w, 40 + w}}});
    const Face partner = frame_face({{{0, 0}, {60, 0}, {60, 40}, {0, 40}}});
    const std::vector<ArrangedFace> pieces = arrange(face, {partner});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_FALSE(pieces[0].covered);
    ASSERT_EQ(pieces[0].face.boundaries().size(), 2u);
    EXPECT_NEAR(frame_area(pieces[0].face), (60 + 2 * w) * (40 + 2 * w) - 2400, 1e-9);
    EXPECT_TRUE(pieces[1].covered);
    EXPECT_DOUBLE_EQ(frame_area(pieces[1].face), 2400.0);
  }
}

TEST(CoplanarArrangement, PartnerWithTheSameBoundaryGivesTheFaceCovered) {
  const Face face = frame_face({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}});
  const Face partner = frame_face({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}});
  const std::vector<ArrangedFace> pieces = arrange(face, {partner});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_TRUE(pieces[0].covered);
  EXPECT_EQ(walked_frame_points(pieces[0].face), walked_frame_points(face));
}

TEST(CoplanarArrangement, PartnerInsideBecomesAHoleAndACoveredPiece) {
  const Face face = frame_face({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}});
  const Face partner = frame_face({{{3, 3}, {6, 3}, {6, 6}, {3, 6}}});
  const std::vector<ArrangedFace> pieces = arrange(face, {partner});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_FALSE(pieces[0].covered);
  ASSERT_EQ(pieces[0].face.boundaries().size(), 2u);
  EXPECT_DOUBLE_EQ(frame_area(pieces[0].face), 91.0);
  EXPECT_TRUE(pieces[1].covered);
  EXPECT_DOUBLE_EQ(frame_area(pieces[1].face), 9.0);
}

TEST(CoplanarArrangement, HoleGoesToTheSmallestSurroundingPiece) {
  // A face with a hole, cut by a partner square around the hole: the hole
  // belongs to the partner's square, not to the outer rest of the face,
  // which gets the square's boundary as its hole instead.
  const Face face = frame_face({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{4, 4}, {4, 6}, {6, 6}, {6, 4}}});
  const Face partner = frame_face({{{2, 2}, {8, 2}, {8, 8}, {2, 8}}});
  const std::vector<ArrangedFace> pieces = arrange(face, {partner});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].face.boundaries().size(), 2u);
  EXPECT_DOUBLE_EQ(frame_area(pieces[0].face), 100.0 - 36.0);
  EXPECT_FALSE(pieces[0].covered);
  EXPECT_EQ(pieces[1].face.boundaries().size(), 2u);
  EXPECT_DOUBLE_EQ(frame_area(pieces[1].face), 36.0 - 4.0);
  EXPECT_TRUE(pieces[1].covered);
}

TEST(CoplanarArrangement, DanglingPartnerEdgeStaysInThePieceBothWays) {
  // A partner edge from the boundary point (10, 5) into the face, ending
  // free at (5, 5): the piece walks out and back along it.
  const Face face = frame_face({{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}});
  const Face partner = frame_face({{{10, 5}, {5, 5}, {20, 0}}});
  const std::vector<ArrangedFace> pieces = arrange(face, {partner});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].face.boundaries()[0].size(), 7u);
  EXPECT_DOUBLE_EQ(frame_area(pieces[0].face), 100.0);
}

TEST(CoplanarArrangement, ReversedFaceKeepsItsSenseInThePieces) {
  const Face forward = frame_face({{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}}});
  const Face reversed = forward.inverse();
  // Seen from −z the face is the mirror image; the partner is reversed too.
  const Face partner = frame_face({{{5, 5}, {10, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 10}}}).inverse();
  const std::vector<ArrangedFace> pieces = arrange(reversed, {partner});
  ASSERT_EQ(pieces.size(), 2u);
  double covered_area = 0.0;
  for (const ArrangedFace& p : pieces) {
    EXPECT_FALSE(p.face.orientation());
    // Walking a reversed piece gives clockwise loops in the +z frame.
    EXPECT_LT(frame_area(p.face), 0.0);
    if (p.covered) covered_area = frame_area(p.face);
  }
  EXPECT_DOUBLE_EQ(covered_area, -25.0);
}

TEST(CoplanarArrangement, PartnerEdgeCollapsingOntoOneVertexGivesNoPieces) {
  // The partner's short edge (3, 3)–(3, 3 + tol/2) lies strictly inside the
  // face; both its ends fall on one arrangement vertex.
  const Face face = frame_face({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}});
  const Face partner = frame_face({{{3, 3}, {6, 6}, {3, 3 + kTol / 2}}});
  const std::vector<const Face*> refs{&partner};
  EXPECT_FALSE(arrange_face(face, refs, kTol).has_value());
}

TEST(CoplanarArrangement, FaceOffAPlaneGivesNoPieces) {
  const topology::testing::Cylinder cylinder = topology::testing::closed_cylinder(1.0, 2.0);
  const Face partner = frame_face({{{0, 0}, {1, 0}, {1, 1}}});
  const std::vector<const Face*> refs{&partner};
  EXPECT_FALSE(arrange_face(cylinder.faces[2], refs, kTol).has_value());
}

TEST(CoplanarArrangement, CoveredPiecesAreMarkedByTheirPartnersFacing) {
  const std::vector<Face> faces{frame_face({{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}}}),
                                frame_face({{{20, 0}, {21, 0}, {21, 1}}})};
  const Face partner = frame_face({{{5, 5}, {10, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 10}}});
  for (const bool opposite : {false, true}) {
    const std::vector<Face> others{opposite ? partner.inverse() : partner};
    const std::vector<std::optional<FacePlane>> planes{
        face_plane(faces[0].surface_handle(), true), face_plane(faces[1].surface_handle(), true)};
    const std::vector<std::optional<FacePlane>> other_planes{
        face_plane(others[0].surface_handle(), others[0].orientation())};
    const std::vector<CoplanarPair> pairs{{0, 0}};
    CoplanarOrientationMap map;
    const PartnerLookup lookup = [](std::span<const CoplanarPair> p, std::size_t i) {
      std::vector<std::size_t> r;
      for (const CoplanarPair& pair : p)
        if (pair.a == i) r.push_back(pair.b);
      return r;
    };
    const std::optional<std::vector<Face>> result =
        arrange_coplanar_faces(kTol, faces, others, pairs, lookup, planes, other_planes, map);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 3u);
    // The face without partners is kept as it is.
    EXPECT_TRUE((*result)[2].surface_handle().same_as(faces[1].surface_handle()));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(coplanar_face_identity((*result)[1])), opposite);
  }
}

TEST(CoplanarArrangement, PartnerIndexOutsideTheOtherFacesStops) {
  const std::vector<Face> faces{frame_face({{{0, 0}, {1, 0}, {1, 1}}})};
  const std::vector<std::optional<FacePlane>> planes{face_plane(faces[0].surface_handle(), true)};
  const std::vector<CoplanarPair> pairs{{0, 3}};
  CoplanarOrientationMap map;
  const PartnerLookup lookup = [](std::span<const CoplanarPair>, std::size_t) {
    return std::vector<std::size_t>{3};
  };
  EXPECT_THROW(arrange_coplanar_faces(kTol, faces, faces, pairs, lookup, planes, planes, map),
               base::KernelPanic);
}

TEST(CoplanarArrangement, FaceLoopsLeaveOutEachEdgesLastPoint) {
  const Face face = frame_face({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0.5, 0.5}, {0.5, 1}, {1, 1}}});
  const PlaneFrame frame = PlaneFrame::of(*face_plane(face.surface_handle(), true));
  const std::vector<topology::PlaneLoop> loops = face_loops_in_frame(face, frame, kTol);
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0].size(), 4u);
  EXPECT_EQ(loops[1].size(), 3u);
  EXPECT_DOUBLE_EQ(topology::polygon_signed_area(loops[0]), 4.0);
  // A backward use runs from the curve's end to its start.
  const topology::Edge back = face.boundaries()[0].at(0).inverse();
  const std::vector<Point3> points = edge_polyline(back, kTol);
  EXPECT_EQ(points.front(), testing::frame_to_space({2, 0}));
  EXPECT_EQ(points.back(), testing::frame_to_space({0, 0}));
}

}  // namespace
}  // namespace vantorel::kernel::solid
