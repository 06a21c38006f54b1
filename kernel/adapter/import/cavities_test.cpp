/*
 * Runs the step that gives an outer shell its cavities, first on cubes and an L-shaped plate built
 * in memory, then on voids read from STEP text. A void that lies inside the outer shell becomes a
 * further boundary of the solid; another is left out and reported by its index. The tests read the
 * result back from the shape handle and compare the boundary count and the signed volume, so a
 * cavity that faces the wrong way fails as well. The last test also cancels the work and looks at
 * the state left behind.
 */
#include "kernel/adapter/import/cavities.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/import/step_shell_conversion.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/io/load/step_load.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::adapter {
namespace {

using testing::cube_shell;

// The second member is the cube's space diagonal, the void's own size: side 4 gives about 6.93.
// The faces point out of the cube, so turning them inward is left to the code under test.
ConvertedVoid void_cube(core::Point3 origin, double size) {
  return ConvertedVoid{cube_shell(origin, size).faces, size * std::sqrt(3.0)};
}

TEST(ResolveSolidVoids, VoidsInsideBecomeCavitiesOthersAreReleased) {
  struct Case {
    const char* name;
    std::vector<ConvertedVoid> voids;
    // Indices into voids, not counts: in the third case the void at index 0 is released and the
    // one at index 1 is kept.
    std::vector<std::uint64_t> released;
    double volume;
  };
  // The last case spans x from 9 to 11 against a box that ends at 10, so it is released although
  // half of it lies inside.
  const Case cases[] = {
      {"no voids", {}, {}, 1000.0},
      {"one inside", {void_cube({3, 3, 3}, 4)}, {}, 1000.0 - 64.0},
      {"outside, then inside", {void_cube({12, 0, 0}, 2), void_cube({3, 3, 3}, 4)}, {0}, 936.0},
      // Beyond the outer box by far more than 1e-6 of its diagonal.
      {"reaching out of the box", {void_cube({9, 3, 3}, 2)}, {0}, 1000.0},
  };
  const std::vector<topology::Face> outer = cube_shell({0, 0, 0}, 10).faces;
  for (const Case& c : cases) {
    // 17.3 is the diagonal of the outer cube, 10 times the square root of 3.
    auto resolved = resolve_solid_voids(outer, 17.3, c.voids);
    ASSERT_TRUE(resolved) << c.name << ": " << resolved.error();
    EXPECT_EQ(resolved->released, c.released) << c.name;
    const topology::Solid& solid = *solid_from_shape(resolved->body).value();
    // One boundary for the outer shell and one for each void kept: the third case gives 1 + 2 - 1
    // = 2.
    EXPECT_EQ(solid.boundaries().size(), 1 + c.voids.size() - c.released.size()) << c.name;
    // A cavity subtracts from the signed volume only while its faces point inward; left outward,
    // the 64 would be added and give 1064 in place of 936.
    EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 1e-3), c.volume, 1e-9) << c.name;
  }
}

TEST(ResolveSolidVoids, AVoidInTheNotchOfAnLIsReleasedByTheVote) {
  // An L-shaped plate of height 2; the void lies inside its box but in the notch.
  const double xy[6][2] = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  // Points 0 to 5 are the bottom outline and 6 to 11 the top, so point i + 6 lies straight above
  // point i.
  std::vector<core::Point3> points;
  for (const double z : {0.0, 2.0})
    for (const auto& p : xy) points.push_back({p[0], p[1], z});
  // The bottom loop runs backwards so that its face looks down, while the top keeps the outline's
  // counter-clockwise order and looks up.
  std::vector<topology::testing::FaceLoops> loops = {{{0, 5, 4, 3, 2, 1}}, {{6, 7, 8, 9, 10, 11}}};
  // One side face per outline edge; the remainder closes the ring, so i = 5 gives the loop 5, 0,
  // 6, 11.
  for (std::size_t i = 0; i < 6; ++i) loops.push_back({{i, (i + 1) % 6, (i + 1) % 6 + 6, i + 6}});
  const std::vector<topology::Face> outer = topology::testing::build_shell(points, loops).faces;
  // The first cube spans 6 to 7 in x and y, past both arms, which end at 4; a test against the box
  // alone would keep it. The second spans 1 to 2 and lies in the material.
  const std::vector<ConvertedVoid> voids = {void_cube({6, 6, 0.5}, 1), void_cube({1, 1, 0.5}, 1)};
  auto resolved = resolve_solid_voids(outer, 14.3, voids);
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->released, (std::vector<std::uint64_t>{0}));
  const topology::Solid& solid = *solid_from_shape(resolved->body).value();
  EXPECT_EQ(solid.boundaries().size(), 2u);
  // The outline covers 100 - 36 = 64, so the plate holds 128 and the one cavity leaves 127.
  EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 1e-3), 2 * 64.0 - 1.0, 1e-9);
}

TEST(ResolveSolidVoids, AnOpenOuterShellIsRefusedByTheGate) {
  std::vector<topology::Face> open_box = cube_shell({0, 0, 0}, 10).faces;
  open_box.pop_back();
  // This void would be accepted in the closed cube, so the refusal comes from the missing outer
  // face.
  const std::vector<ConvertedVoid> voids = {void_cube({3, 3, 3}, 4)};
  auto resolved = resolve_solid_voids(open_box, 17.3, voids);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().kind, KernelErrorKind::Invalid);
  // Searching from position 0 and expecting 0 is a prefix test; the text after the bracket is left
  // open.
  EXPECT_EQ(resolved.error().message.rfind("not a closed solid (", 0), 0u) << resolved.error();
}

TEST(GuardedResolveVoids, ResolvesFileVoidsAndAnswersNothingWhenTheWorkUnwinds) {
  // Cube #40 of side 2 with the void #61, which turns cube #60 (side 0.5) inward.
  std::string text;
  // The base is added to each record number: shell 40 and owner 41 of the second cube become #60
  // and #61, the names the owner texts refer to.
  for (const auto& [base, low, high, owner] :
       {std::tuple{0, "0.", "2.", "BREP_WITH_VOIDS('',#40,(#61))"},
        std::tuple{20, "0.5", "1.", "ORIENTED_CLOSED_SHELL('',*,#60,.F.)"}}) {
    const auto id = [base = base](int n) { return "#" + std::to_string(n + base); };
    const std::string corner[2] = {low, high};
    // The bits of i choose low or high for x, y and z in turn: i = 5 is high, low, high.
    for (int i = 0; i < 8; ++i)
      text += id(i + 1) + "=CARTESIAN_POINT('',(" + corner[i & 1] + "," + corner[(i >> 1) & 1] +
              "," + corner[(i >> 2) & 1] + "));";
    // Corner i + 2j + 4k; the loops of the six faces, outward.
    const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
    std::string faces;
    for (int f = 0; f < 6; ++f) {
      text += id(11 + f) + "=POLY_LOOP('',(";
      // Corners count from 0 but the point records from 1, hence the + 1.
      for (int k = 0; k < 4; ++k) text += (k ? "," : "") + id(loops[f][k] + 1);
      text += "));" + id(21 + f) + "=FACE_BOUND(''," + id(11 + f) + ",.T.);" + id(31 + f) +
              "=FACE(''," + "(" + id(21 + f) + "));";
      faces += (f ? "," : "") + id(31 + f);
    }
    text += id(40) + "=CLOSED_SHELL('',(" + faces + "));" + id(41) + "=" + owner + ";";
  }
  auto model = io::load::load_step_model(io::load::testing::wrap_data(text), nullptr);
  ASSERT_TRUE(model);
  const std::vector<ShellRoot> roots = find_shell_roots(*model);
  // The file holds two closed shells but one root: the inner one is reached as a void of the
  // outer.
  ASSERT_EQ(roots.size(), 1u);
  ASSERT_EQ(roots[0].voids.size(), 1u);
  auto outer = kernel_shell_from_step(
      io::load::to_compressed_shell(roots[0].shell->cfs_faces, *model).value().shell);
  ASSERT_TRUE(outer);
  const std::vector<topology::Face> faces = std::move(outer->shell).to_shell().value().faces;

  // The last argument is again the outer diagonal, 2 times the square root of 3, rounded up.
  auto resolved = guarded_resolve_voids(*model, roots[0].voids, 1.0, std::nullopt, faces, 3.5);
  // Two layers are checked: the optional is empty when the work unwound, and the result inside it
  // holds an error when the solid was refused.
  ASSERT_TRUE(resolved && *resolved) << (resolved ? resolved->error().message : "unwound");
  const topology::Solid& solid = *solid_from_shape((*resolved)->body).value();
  EXPECT_EQ(solid.boundaries().size(), 2u);
  EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 1e-3), 8.0 - 0.125, 1e-9);

  // The token is cancelled before the work starts, so the call meets a raised flag.
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  // The scale differs from 1.0 on purpose: if unwinding left it set, the next check would read
  // 25.4.
  EXPECT_FALSE(guarded_resolve_voids(*model, roots[0].voids, 25.4, std::nullopt, faces, 3.5));
  EXPECT_EQ(io::convert::length_scale(), 1.0);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
