#include "kernel/adapter/queries/body_extent.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/adapter_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::PieceInfo;
using core::Point3;
using testing::cube_shell;
using testing::solid_of;

ShapeHandle mesh_only(meshing::BoundingBox box) {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->reason = "open mesh";
  body->mass.bbox = box;
  return make_mesh_only_handle(body);
}

TEST(BodyBoundingBox, ExactSolidsAndMeshOnlyBodies) {
  const KernelResult<api::BoundingBox> cube =
      bounding_box_operation(make_solid_handle(solid_of({cube_shell({0, 0, 0}, 10)})));
  ASSERT_TRUE(cube.has_value()) << cube.error();
  EXPECT_EQ(cube.value().min, Point3(0, 0, 0));
  EXPECT_EQ(cube.value().max, Point3(10, 10, 10));
  EXPECT_EQ(bounding_box_operation(make_solid_handle(solid_of({}))).error(),
            KernelError::invalid("empty solid"));

  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  // The stored box answers at once, cancelled or not; an empty one is refused.
  const meshing::BoundingBox stored{{1, 2, 3}, {4, 5, 6}};
  ASSERT_TRUE(bounding_box_operation(mesh_only(stored)).has_value());
  EXPECT_EQ(bounding_box_operation(mesh_only(stored)).value(), stored);
  EXPECT_EQ(bounding_box_operation(mesh_only({})).error(),
            KernelError::invalid("empty mesh-only body"));
  EXPECT_EQ(bounding_box_operation(make_solid_handle(solid_of({cube_shell({0, 0, 0}, 1)}))).error(),
            cancelled_error());
}

// Pieces come largest first; a void stays with its piece and is taken off
// its volume; lumps of equal volume keep their order; one shell, or a
// mesh-only body, is one piece and lists none.
TEST(PieceCount, ListsSeparateLumpsLargestFirst) {
  struct Expected {
    double volume;
    std::uint64_t faces;
    Point3 min;
  };
  struct Case {
    const char* name;
    topology::Solid solid;
    std::vector<Expected> pieces;
  };
  const Case cases[] = {
      {"one shell", solid_of({cube_shell({0, 0, 0}, 1)}), {}},
      {"small then large",
       solid_of({cube_shell({0, 0, 0}, 1), cube_shell({5, 0, 0}, 2)}),
       {{8.0, 6, {5, 0, 0}}, {1.0, 6, {0, 0, 0}}}},
      {"with a void", testing::cube_with_void(), {{1000.0 - 64.0, 12, {0, 0, 0}}}},
      {"mixed sizes",
       solid_of({cube_shell({0, 5, 0}, 2), cube_shell({0, 0, 0}, 1), cube_shell({0, 9, 0}, 3)}),
       {{27.0, 6, {0, 9, 0}}, {8.0, 6, {0, 5, 0}}, {1.0, 6, {0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelResult<std::vector<PieceInfo>> pieces =
        piece_count_operation(make_solid_handle(c.solid));
    ASSERT_TRUE(pieces.has_value()) << pieces.error();
    ASSERT_EQ(pieces.value().size(), c.pieces.size());
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_NEAR(pieces.value()[i].volume, c.pieces[i].volume, 1e-9);
      EXPECT_EQ(pieces.value()[i].face_count, c.pieces[i].faces);
      EXPECT_EQ(pieces.value()[i].bounds.min, c.pieces[i].min);
    }
  }
  const KernelResult<std::vector<PieceInfo>> mesh = piece_count_operation(mesh_only({}));
  ASSERT_TRUE(mesh.has_value());
  EXPECT_TRUE(mesh.value().empty());
}

// A body grown by one separate piece is measured for that piece only: the
// shells it shares with the body measured before are looked up. A shell
// with the same wires turned over is another shell and is measured anew.
TEST(PieceCount, BodyGrownByAPieceMeasuresOnlyTheNewShell) {
  const std::vector<topology::Shell> three = {cube_shell({0, 0, 0}, 1), cube_shell({3, 0, 0}, 1),
                                              cube_shell({6, 0, 0}, 2)};
  std::uint64_t measured = body_extent_shells_measured();
  const auto measured_now = [&] {
    const std::uint64_t now = body_extent_shells_measured();
    return now - std::exchange(measured, now);
  };
  ASSERT_EQ(piece_count_operation(make_solid_handle(solid_of(three))).value().size(), 3u);
  EXPECT_EQ(measured_now(), 3u);

  std::vector<topology::Shell> four = three;
  four.push_back(cube_shell({10, 0, 0}, 3));
  const ShapeHandle grown = make_solid_handle(solid_of(four));
  const std::vector<PieceInfo> pieces = piece_count_operation(grown).value();
  EXPECT_EQ(measured_now(), 1u);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_NEAR(pieces[0].volume, 27.0, 1e-9);
  EXPECT_EQ(pieces[0].bounds.min, Point3(10, 0, 0));
  EXPECT_NEAR(pieces[3].volume, 1.0, 1e-9);
  EXPECT_EQ(bounding_box_operation(grown).value().max, Point3(13, 3, 3));
  EXPECT_EQ(measured_now(), 0u);

  std::vector<topology::Shell> turned = four;
  for (topology::Face& face : turned[0].faces) face.invert();
  const std::vector<PieceInfo> with_turned = piece_count_operation(make_solid_handle(solid_of(turned))).value();
  EXPECT_EQ(measured_now(), 1u);
  ASSERT_EQ(with_turned.size(), 4u);
  EXPECT_NEAR(with_turned.back().volume, -1.0, 1e-9);
}

TEST(PieceCount, CancellationWhileMeasuringIsReportedAsCancelled) {
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  const ShapeHandle two = make_solid_handle(solid_of({cube_shell({0, 0, 0}, 1), cube_shell({5, 0, 0}, 2)}));
  EXPECT_EQ(piece_count_operation(two).error(), cancelled_error());
  const ShapeHandle face = make_face_handle(cube_shell({0, 0, 0}, 1).faces[0]);
  EXPECT_EQ(piece_count_operation(face).error().message, kFaceNotSolidMessage);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
