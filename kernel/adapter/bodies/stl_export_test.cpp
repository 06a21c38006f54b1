/*
 * Runs the STL export through the kernel's operation table and reads the resulting bytes by their
 * offsets. One test mixes a hand-made mesh with an exact cube to check count, size, header and
 * order; the other checks that refusals and a cancellation come back as the exact error.
 */
#include "kernel/adapter/bodies/stl_export.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

// The count is little-endian in bytes 80 to 83, right after the header. Reading from 83 down puts
// the last byte highest: 14, 0, 0, 0 gives 14. The file must hold at least 84 bytes.
std::uint32_t triangle_count(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t t = 0;
  for (int k = 3; k >= 0; --k) t = t << 8 | bytes[80 + k];
  return t;
}

// A unit square in the plane z = 0, cut along the diagonal from vertex 1 to vertex 2. Both
// triangles run counter-clockwise seen from +z, in agreement with the normals.
std::shared_ptr<meshing::MeshOnlyBody> two_triangles() {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  body->mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  body->mesh.indices = {0, 1, 2, 1, 3, 2};
  return body;
}

TEST(StlExport, WritesMeshOnlyAndExactBodiesInOrder) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const ShapeHandle cube = make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, 0}, 1)}));
  const std::vector<ShapeHandle> bodies = {make_mesh_only_handle(two_triangles()), cube};
  const auto bytes = ops.stl_export(bodies, "bracket");
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  // 0.001 is the tolerance the export itself picks for a unit cube, so both tessellations must
  // give the same number of triangles.
  const std::uint32_t cube_triangles =
      static_cast<std::uint32_t>(ops.tessellation(cube, 0.001).value().indices.size() / 3);
  EXPECT_GE(cube_triangles, 12u);
  EXPECT_EQ(triangle_count(bytes.value()), 2 + cube_triangles);
  // 80 header bytes and 4 for the count, then 50 per triangle: 12 cube triangles would make 84 +
  // 50 × 14 = 784.
  EXPECT_EQ(bytes.value().size(), 84 + 50 * (2 + cube_triangles));
  // 21 characters of fixed text and 7 of the name make 28; the zero after them shows that the name
  // ends there.
  const std::string header(bytes.value().begin(), bytes.value().begin() + 28);
  EXPECT_EQ(header, std::string("Vantorel binary STL: bracket"));
  EXPECT_EQ(bytes.value()[28], 0);
  // The mesh-only body comes first: its second vertex at record offset 24.
  float x = 0;
  // A record opens with the normal and the first vertex, 12 bytes each, hence 24.
  std::memcpy(&x, bytes.value().data() + 84 + 24, 4);
  EXPECT_EQ(x, 1.0f);
}

TEST(StlExport, RefusalsEndTheExportUnchanged) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const ShapeHandle cube = make_solid_handle(testing::solid_of({testing::cube_shell({0, 0, 0}, 1)}));
  const ShapeHandle face = make_face_handle(testing::cube_shell({0, 0, 0}, 1).faces[0]);
  // A handle around a plain int plays the shape this kernel did not make.
  const ShapeHandle foreign = ShapeHandle::make<int>(7);
  struct Case {
    const char* name;
    std::vector<ShapeHandle> bodies;
    KernelError error;
  };
  // The good cube stands before the foreign shape to show that a body already meshed does not lead
  // to a partial file.
  const std::vector<Case> cases = {
      {"no bodies", {}, KernelError::invalid("nothing to export: the part has no bodies")},
      {"another kernel's body after a good one", {cube, foreign},
       {"shape belongs to another kernel", std::nullopt, KernelErrorKind::Unsupported}},
      {"a face", {face}, {"expected a solid, got a face", std::nullopt, KernelErrorKind::Unsupported}},
  };
  for (const Case& c : cases) {
    const auto bytes = ops.stl_export(c.bodies, "part");
    ASSERT_FALSE(bytes.has_value()) << c.name;
    EXPECT_EQ(bytes.error(), c.error) << c.name;
  }

  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  // The flag stays up until the scope closes with the test, so this part has to come last.
  token.cancel();
  const std::vector<ShapeHandle> one = {cube};
  const auto cancelled = ops.stl_export(one, "part");
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), cancelled_error());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
