/*
 * Checks which shape handles are admitted as exact solids or faces, how the others are refused,
 * and how the size tolerance of faces follows from their vertices. Small helpers build mesh-only
 * bodies and single triangles. Two of the tests walk tables of named cases, so that a failure
 * prints the case it came from. The test between them compares addresses instead of values,
 * because admission has to give a pointer into the shape the handle holds.
 */
#include "kernel/adapter/bodies/kernel_shape.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using topology::testing::build_shell;

// A shape type of another kernel with the same name and layout as ours.
namespace other_kernel {
struct KernelShape {
  std::variant<KernelShape*, int> kind;
};
}  // namespace other_kernel

std::shared_ptr<const meshing::MeshOnlyBody> mesh_body(std::string reason) {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->reason = std::move(reason);
  return body;
}

// The shell built here has one triangle and ends with the statement; the face is returned by
// value, so nothing refers into the shell afterwards.
topology::Face triangle_face(core::Point3 a, core::Point3 b, core::Point3 c) {
  return build_shell({a, b, c}, {{{0, 1, 2}}}).faces.front();
}

// Expected refusal, with its fields in the order in which a KernelError is built from them below.
struct Refusal {
  std::string message;
  std::optional<std::string> hint;
  KernelErrorKind kind;
};

TEST(ShapeAdmission, EachKindOfHandleIsRefusedInItsOwnWords) {
  const topology::Solid cube = testing::solid_of({testing::cube_shell({0, 0, 0}, 1)});
  const topology::Face face = cube.boundaries()[0].faces[0];
  // Ends inside an open parenthesis that each expected message closes after the reason. The reason
  // "open shell (3 free edges)" therefore ends in two parentheses, and an empty reason leaves
  // "solid: )".
  const std::string mesh_text =
      "this body is mesh-only (it could not be converted to an exact solid: ";
  const std::string hint = "a mesh-only body can be viewed, measured and exported but not edited";
  struct Case {
    const char* name;
    ShapeHandle handle;
    std::optional<Refusal> as_solid;  // none: admitted
    std::optional<Refusal> as_face;
  };
  const Refusal foreign{"shape belongs to another kernel", std::nullopt,
                        KernelErrorKind::Unsupported};
  const std::vector<Case> cases = {
      {"another kernel's shape of the same name", ShapeHandle::make<other_kernel::KernelShape>(),
       foreign, foreign},
      {"a handle of plain data", ShapeHandle::make<int>(3), foreign, foreign},
      {"a face",
       make_face_handle(face),
       Refusal{"expected a solid, got a face", std::nullopt, KernelErrorKind::Unsupported},
       std::nullopt},
      {"a solid", make_solid_handle(cube), std::nullopt,
       Refusal{"expected a face, got a solid", std::nullopt, KernelErrorKind::Unsupported}},
      {"a mesh-only body", make_mesh_only_handle(mesh_body("open shell (3 free edges)")),
       Refusal{mesh_text + "open shell (3 free edges))", hint, KernelErrorKind::MeshOnly},
       Refusal{mesh_text + "open shell (3 free edges))", hint, KernelErrorKind::MeshOnly}},
      {"a mesh-only body without reason", make_mesh_only_handle(mesh_body("")),
       Refusal{mesh_text + ")", hint, KernelErrorKind::MeshOnly},
       Refusal{mesh_text + ")", hint, KernelErrorKind::MeshOnly}},
  };
  // The ASSERT leaves only this lambda, so the loop goes on with the next case, and error() is not
  // read from an answer that holds a value.
  const auto expect = [](const auto& answer, const std::optional<Refusal>& refusal,
                         const char* name) {
    if (!refusal) {
      EXPECT_TRUE(answer.has_value()) << name;
      return;
    }
    ASSERT_FALSE(answer.has_value()) << name;
    EXPECT_EQ(answer.error(), (KernelError{refusal->message, refusal->hint, refusal->kind})) << name;
  };
  for (const Case& c : cases) {
    expect(solid_from_shape(c.handle), c.as_solid, c.name);
    expect(face_from_shape(c.handle), c.as_face, c.name);
  }
}

TEST(ShapeAdmission, AdmittedShapesAreBorrowedNotCopied) {
  const ShapeHandle solid = make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, 0}, 1)}));
  const ShapeHandle copy = solid;  // NOLINT(performance-unnecessary-copy-initialization)
  // A reference into the solid held by the handle; a copy taken here would have another address
  // and fail both comparisons.
  const auto& held = std::get<KernelShape::Solid>(kernel_shape(solid)->kind).solid();
  EXPECT_EQ(solid_from_shape(solid).value(), &held);
  // Copies of a handle share one held solid, so either gives the same address.
  EXPECT_EQ(solid_from_shape(copy).value(), &held);

  auto body = mesh_body("why");
  const ShapeHandle mesh = make_mesh_only_handle(body);
  EXPECT_EQ(mesh_only_body(mesh), body.get());
  EXPECT_EQ(mesh_only_body(solid), nullptr);
  EXPECT_EQ(mesh_only_body(ShapeHandle::make<int>(1)), nullptr);
}

TEST(SizeTolerance, IsATenThousandthOfTheBoundaryVertexBoxDiagonal) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Box (0, 0, 0)–(3, 4, 12): diagonal 13.
  const topology::Face spread = triangle_face({0, 0, 0}, {3, 4, 0}, {0, 0, 12});
  struct Case {
    const char* name;
    std::vector<topology::Face> faces;
    double tolerance;
  };
  // The NaN triangle's other coordinates are all 1, inside the 3 by 4 by 12 box, so the diagonal
  // stays 13 and the tolerance 0.0013. The subnormal triangle's diagonal, about 1.4e-310, lies
  // below the smallest normal double, about 2.2e-308, and counts as no size.
  const std::vector<Case> cases = {
      {"no faces", {}, 0.0},
      {"box 3 by 4 by 12", {spread}, 1e-4 * 13},
      {"a NaN coordinate is passed over on its axis",
       {spread, triangle_face({nan, 1, 1}, {1, nan, 1}, {1, 1, nan})},
       1e-4 * 13},
      {"an infinite coordinate spoils the box",
       {spread, triangle_face({inf, 0, 0}, {1, 0, 0}, {0, 1, 0})},
       0.0},
      {"a subnormal diagonal", {triangle_face({0, 0, 0}, {1e-310, 0, 0}, {0, 1e-310, 0})}, 0.0},
      {"a face without boundary",
       {topology::Face::new_unchecked({}, topology::Shared<topology::Surface>(
                                              spread.surface()))},
       0.0},
  };
  // The comparison allows 4 units in the last place, which absorbs the rounding of the square root
  // but still tells a tiny tolerance from zero.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(shells_size_tolerance(c.faces), c.tolerance) << c.name;
}

}  // namespace
}  // namespace vantorel::kernel::adapter
