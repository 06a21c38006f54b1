#include "kernel/solid/pipeline/operand_mesh.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/panic.hpp"
#include "kernel/topology/test_solids.hpp"

namespace vantorel::kernel::solid {
namespace {

using topology::MeshedFace;
using topology::MeshedShell;

// A pass that meshes every face except the first `missing`.
TessellationPass fake_pass(std::size_t missing, int& calls) {
  return [missing, &calls](std::span<const topology::Face> faces,
                           const mesh::TessellationOptions&) {
    ++calls;
    MeshedShell shell;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      topology::FaceMesh m;
      if (i >= missing) m = mesh::PolygonMesh{};
      shell.faces.push_back(
          MeshedFace::new_unchecked({}, topology::Shared<topology::FaceMesh>(std::move(m))));
    }
    return shell;
  };
}

TEST(OperandMesh, RetryRunsOnlyForMissingMeshesAndWinsOnlyWhenStrictlyBetter) {
  const auto cube =
      topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 1),
                                     topology::testing::cube_loops());
  struct Case {
    std::size_t first_missing, retry_missing;
    int retry_calls;
    std::size_t result_missing;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{2, 2, 1, 2}, Case{2, 1, 1, 1}, Case{1, 3, 1, 1}}) {
    int first_calls = 0, retry_calls = 0;
    const double tol = 0.01;
    const auto faces = tessellate_operand_with(tol, cube.faces, fake_pass(c.first_missing, first_calls),
                                               fake_pass(c.retry_missing, retry_calls));
    EXPECT_EQ(first_calls, 1);
    EXPECT_EQ(retry_calls, c.retry_calls) << c.first_missing << " " << c.retry_missing;
    EXPECT_EQ(faces.size(), 6u);
    EXPECT_EQ(count_faces_without_mesh(faces), c.result_missing);
  }
}

TEST(OperandMesh, MeshesACubeAndRefusesTolerancesBelowTheMinimum) {
  const auto cube =
      topology::testing::build_shell(topology::testing::cube_points({0, 0, 0}, 1),
                                     topology::testing::cube_loops());
  EXPECT_TRUE(tessellate_operand(0.01, {}).empty());
  const auto faces = tessellate_operand(1e-6, cube.faces);
  ASSERT_EQ(faces.size(), 6u);
  EXPECT_EQ(count_faces_without_mesh(faces), 0u);
  try {
    (void)tessellate_operand(9.9e-7, cube.faces);
    FAIL() << "no stop";
  } catch (const base::KernelPanic& p) {
    EXPECT_EQ(std::string(p.what()), "tolerance must be no less than 0.000001");
  }
}

TEST(OperandMesh, OptionsAreTheBooleansOwn) {
  const mesh::TessellationOptions o = boolean_tessellation_options(0.25);
  EXPECT_FALSE(o.normal_angle_limit);
  EXPECT_EQ(o.split_max_corner_angle, 3.0543261909900763);
  EXPECT_EQ(o.tolerance, 0.25);
  EXPECT_EQ(o.size_tolerance, 0.0);
  EXPECT_EQ(o.search_trials, 100u);
}

}  // namespace
}  // namespace vantorel::kernel::solid
