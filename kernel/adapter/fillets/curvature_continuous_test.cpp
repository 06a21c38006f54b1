/*
 * Runs the curvature-continuous fillet on boxes, a cylinder and a body of two shells, and compares
 * errors word for word, including which one wins when several apply. Successful runs are judged by
 * face counts, notices and the serialized text of the body. That text is also taken before and
 * after several runs to show that the input body is left unchanged.
 */
#include "kernel/adapter/fillets/curvature_continuous.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/body_text.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using Ids = std::vector<std::uint32_t>;

// The tail of the notice; the tests put the number of patches in front of it.
const std::string kPatchNotice =
    " corner patch(es) where blends meet are tangent-continuous (G1), not curvature-continuous";

api::ShapeHandle box4() { return box_operation({0, 0, 0}, {4, 4, 4}).value(); }

std::string text_of(const api::ShapeHandle& body) { return serialize_body_operation(body).value(); }

// The ids of the edges ending at the origin.
Ids origin_corner_ids(const api::ShapeHandle& body) {
  Ids ids;
  // The position in this list is the edge id the operation takes, counted through all shells of
  // the body.
  const auto edges = solid_unique_edges(solid_from_shape(body).value()->boundaries());
  for (std::uint32_t i = 0; i < edges.size(); ++i)
    for (const auto& v : {edges[i].front(), edges[i].back()})
      if (v.point() == core::Point3(0, 0, 0)) ids.push_back(i);
  return ids;
}
// The ids of a box's 12 edges, in its own numbering.
Ids all_ids() { return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}; }

TEST(CurvatureContinuousFillet, RefusalsComeBeforeAnyWorkInTheirOrder) {
  const api::ShapeHandle box = box4();
  const std::string before = text_of(box);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Ids ids;
    double radius;
    std::string message;
  };
  // The rows follow the order of the checks. The limit itself, 1e-6, is refused because the radius
  // must exceed it, an empty selection with radius 0 reports the radius, and of two ids out of
  // range the first is named. Ids start at 0, so 12 is the first one beyond a box.
  const Case cases[] = {
      {{0}, 0.0, "curvature-continuous fillet: radius must be positive (got 0)"},
      {{0}, -1.0, "curvature-continuous fillet: radius must be positive (got -1)"},
      {{0}, nan, "curvature-continuous fillet: radius must be positive (got NaN)"},
      {{0}, 1e-6, "curvature-continuous fillet: radius must be positive (got 0.000001)"},
      {{0}, 1e-7, "curvature-continuous fillet: radius must be positive (got 0.0000001)"},
      {{}, 0.0, "curvature-continuous fillet: radius must be positive (got 0)"},
      {{}, 1.0, "curvature-continuous fillet: no edges selected"},
      {{2, 999, 1000}, 1.0, "curvature-continuous fillet: edge id 999 out of range (body has 12 edges)"},
      {{12}, 1.0, "curvature-continuous fillet: edge id 12 out of range (body has 12 edges)"},
  };
  for (const Case& c : cases) {
    const auto result = curvature_continuous_fillet_operation(box, c.ids, c.radius);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error(), KernelError::invalid(c.message));
  }
  // The smallest radius above the limit is taken.
  EXPECT_TRUE(curvature_continuous_fillet_operation(box, Ids{2}, std::nextafter(1e-6, 1.0)).has_value());
  // Neither the refusals nor the accepted run above may alter the input body.
  EXPECT_EQ(text_of(box), before);
}

TEST(CurvatureContinuousFillet, BodiesThatAreNoExactSolidKeepTheirOwnRefusal) {
  // The radius of 0 is wrong as well, which shows that the body is judged before the radius.
  const auto face = curvature_continuous_fillet_operation(
      make_face_handle(testing::cube_shell({0, 0, 0}, 1).faces[0]), Ids{0}, 0.0);
  ASSERT_FALSE(face.has_value());
  EXPECT_EQ(face.error().message, "expected a solid, got a face");
  EXPECT_EQ(face.error().kind, KernelErrorKind::Unsupported);

  // The reason stored on the mesh body has to reappear inside the message.
  auto mesh = std::make_shared<meshing::MeshOnlyBody>();
  mesh->reason = "open shell";
  const auto mesh_only = curvature_continuous_fillet_operation(make_mesh_only_handle(mesh), Ids{0}, 1.0);
  ASSERT_FALSE(mesh_only.has_value());
  EXPECT_EQ(mesh_only.error().message,
            "this body is mesh-only (it could not be converted to an exact solid: open shell)");
  EXPECT_EQ(mesh_only.error().kind, KernelErrorKind::MeshOnly);
}

TEST(CurvatureContinuousFillet, ConstructionRefusalsCarryTheirHintAndKind) {
  // A curved edge is outside what the construction handles: kind 4 with the
  // advice to use the circular profile.
  const auto cylinder = cylinder_operation({0, 0, 0}, {0, 0, 1}, 10, 20).value();
  const std::string before = text_of(cylinder);
  const auto curved = curvature_continuous_fillet_operation(cylinder, Ids{0}, 2.0);
  ASSERT_FALSE(curved.has_value());
  EXPECT_EQ(curved.error(),
            (KernelError{"curvature-continuous fillet: not supported for this edge selection (a "
                         "selected edge is not straight)",
                         "curvature-continuous fillets currently support straight edges between flat "
                         "faces; use the circular profile for curved faces or edges",
                         KernelErrorKind::MeshOnly}));
  // The expected hint above is itself joined from two literals, so a space missing at the join on
  // both sides would still compare equal. The length catches that.
  EXPECT_EQ(curved.error().hint->size(), 132u);
  EXPECT_EQ(text_of(cylinder), before);

  // A radius the faces cannot hold fails the construction; +inf passes the
  // radius check and fails the same way.
  const api::ShapeHandle box = box4();
  struct Case {
    Ids ids;
    double radius;
    std::string reason;
  };
  // A radius of 5 is larger than the box's side of 4. A radius of 3 is below 4 but is refused when
  // every edge is selected, since the roundings at both ends of an edge must share its length.
  // Infinity gets the edge length message too, even with a single edge.
  const Case cases[] = {
      {{2}, 5.0, "the size is too large for a neighbouring edge"},
      {all_ids(), 3.0, "the size is too large for the edge length"},
      {{2}, std::numeric_limits<double>::infinity(), "the size is too large for the edge length"},
  };
  for (const Case& c : cases) {
    const auto result = curvature_continuous_fillet_operation(box, c.ids, c.radius);
    ASSERT_FALSE(result.has_value()) << c.reason;
    EXPECT_EQ(result.error(), (KernelError{"curvature-continuous fillet failed: " + c.reason,
                                           "use a smaller radius", KernelErrorKind::Invalid}));
  }
}

TEST(CurvatureContinuousFillet, ARepeatedIdIsBlendedOnce) {
  const api::ShapeHandle box = box4();
  const auto once = curvature_continuous_fillet_operation(box, Ids{2}, 1.0);
  const auto twice = curvature_continuous_fillet_operation(box, Ids{2, 2}, 1.0);
  ASSERT_TRUE(once.has_value()) << once.error();
  ASSERT_TRUE(twice.has_value()) << twice.error();
  // The two runs give separate bodies, so they are compared by their serialized text.
  EXPECT_EQ(text_of(twice.value().body), text_of(once.value().body));
  // A single edge has no corner where blends meet, hence no patch to report.
  EXPECT_TRUE(twice.value().notices.empty());
}

// A 4-cube whose top is split into two coplanar halves (15 edges): the
// set-up would merge them if it ran on this shell.
topology::Shell split_top_cube() {
  // Points 8 and 9 are the middles of two opposite top edges. They cut those edges in two and the
  // edge between them divides the top, so 12 edges become 12 + 2 + 1 = 15.
  const std::vector<core::Point3> points = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 4},
                                            {4, 0, 4}, {4, 4, 4}, {0, 4, 4}, {2, 0, 4}, {2, 4, 4}};
  // The two sides below the cut edges list five corners, with 8 or 9 among them. Leaving those out
  // would give the sides one long edge where the top halves have two short ones.
  const std::vector<topology::testing::FaceLoops> loops = {
      {{0, 3, 2, 1}}, {{4, 8, 9, 7}}, {{8, 5, 6, 9}}, {{0, 1, 5, 8, 4}},
      {{2, 3, 7, 9, 6}}, {{0, 4, 7, 3}}, {{1, 2, 6, 5}}};
  return topology::Shell{topology::testing::build_shell(points, loops).faces};
}

TEST(CurvatureContinuousFillet, ShellsAreBlendedInOrderWithTheirNoticesUntouchedShellsKeptAsTheyAre) {
  // Two separate solids' shells in one body: ids 0..14 are the split cube's,
  // 15..26 the second cube's.
  const topology::Solid two = testing::solid_of({split_top_cube(), testing::cube_shell({10, 0, 0}, 4)});
  const api::ShapeHandle body = make_solid_handle(two);
  const std::string before = text_of(body);
  ASSERT_EQ(shell_unique_edges(two.boundaries()[0].faces).size(), 15u);

  Ids second_only;
  // Shifts the box numbering past the 15 edges of the first shell, giving 15 to 26.
  for (std::uint32_t id : all_ids()) second_only.push_back(id + 15);
  const auto only = curvature_continuous_fillet_operation(body, second_only, 1.0);
  ASSERT_TRUE(only.has_value()) << only.error();
  const auto& shells = solid_from_shape(only.value().body).value()->boundaries();
  ASSERT_EQ(shells.size(), 2u);
  // Still seven faces: the two top halves were not merged, because nothing on this shell was
  // selected.
  ASSERT_EQ(shells[0].faces.size(), 7u);
  // Equal addresses show that the result shares the surfaces of the input instead of holding
  // copies.
  for (std::size_t i = 0; i < 7; ++i)
    EXPECT_EQ(shells[0].faces[i].surface_handle().address(), two.boundaries()[0].faces[i].surface_handle().address());
  // The count is 6 trimmed faces, 12 edge blends and 3 faces at each of the 8 corners: 6 + 12 + 24
  // = 42.
  EXPECT_EQ(shells[1].faces.size(), 42u);
  EXPECT_EQ(only.value().notices, std::vector<std::string>{"8" + kPatchNotice});

  // One corner of the first, every edge of the second (listed first): the
  // first shell's notice comes first, and its split top is merged.
  const Ids corner = origin_corner_ids(body);
  // The second cube starts at x = 10, so the edges ending at the origin belong to the first shell
  // alone.
  ASSERT_EQ(corner.size(), 3u);
  // The ids of the second shell are put first on purpose, to show that the notices follow the
  // shells and not the request.
  Ids both = second_only;
  both.insert(both.end(), corner.begin(), corner.end());
  const auto result = curvature_continuous_fillet_operation(body, both, 1.0);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result.value().notices, (std::vector<std::string>{"1" + kPatchNotice, "8" + kPatchNotice}));
  // The merged top brings the seven faces down to 6, and three edge blends and the 3 faces of one
  // corner bring them to 12. Without the merge there would be one more.
  EXPECT_EQ(solid_from_shape(result.value().body).value()->boundaries()[0].faces.size(), 12u);
  EXPECT_EQ(text_of(body), before);
}

TEST(CurvatureContinuousFillet, ARaisedFlagCancelsAFinishedRun) {
  const api::ShapeHandle box = box4();
  const CancelToken token = CancelToken::make();
  // Raised before the run starts, on a request with a valid radius and edge, so the cancellation
  // alone explains the error.
  token.cancel();
  // The scope has to live until the operation returns, as it is what connects the token to the
  // run.
  const CancelScope scope(token);
  const auto result = curvature_continuous_fillet_operation(box, Ids{0}, 1.0);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), api::cancelled_error());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
