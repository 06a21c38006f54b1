/*
 * Checks the driver in two ways. Scripted passes make the first pass finish, fail or cancel, and
 * record which options each pass was given; real cubes and balls then go through the public
 * functions, where the meshes, their order and the face-by-face reading are compared. Each test
 * that cancels opens its own token and scope, so a raised flag does not reach the next one.
 */
#include "kernel/adapter/bodies/tessellation_driver.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/tessellation_driver_impl.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"

namespace vantorel::kernel::adapter {
namespace {

using testing::fake_meshed_shell;

// The last two differ in how the pass ends: kCancels raises the flag and unwinds from inside the
// pass, kRaisesFlagAndFinishes raises it and still returns a complete shell.
enum class FirstPass { kMeshesAll, kLeavesAFace, kStops, kThrowsLibraryError, kCancels,
                       kRaisesFlagAndFinishes };

// One row of the table: the first pass's behaviour and the outcome expected of it. With both flags
// false, the first pass's own result is returned.
struct DriverCase {
  const char* name;
  FirstPass first;
  bool retry_runs;
  bool unwinds_cancelled;
};

// What the first pass does decides between its result, the retry and the
// cancellation; the retry gets the same options with the size tolerance 0.
TEST(TessellationDriver, RetriesAfterAStopOrAnUnmeshedFaceButNeverAfterCancellation) {
  const std::vector<topology::Face> faces = testing::cube_shell({0, 0, 0}, 10).faces;
  const double size_tolerance = meshing::shells_size_tolerance(faces);
  // With a size tolerance of 0 the options of both passes would be equal, and the checks below
  // could not tell them apart.
  ASSERT_GT(size_tolerance, 0.0);
  const DriverCase cases[] = {
      {"complete", FirstPass::kMeshesAll, false, false},
      {"face without mesh", FirstPass::kLeavesAFace, true, false},
      {"stop", FirstPass::kStops, true, false},
      {"library error", FirstPass::kThrowsLibraryError, true, false},
      {"cancelled inside", FirstPass::kCancels, false, true},
      {"cancelled after", FirstPass::kRaisesFlagAndFinishes, false, true},
  };
  for (const DriverCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh token for each row, because a flag raised in one would cancel the rows after it.
    const CancelToken token = CancelToken::make();
    const CancelScope scope(token);
    // These serve as call counters too: their sizes show how often each pass ran.
    std::vector<mesh::TessellationOptions> first_options, retry_options;
    TriangulationPasses passes;
    passes.first = [&](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
      first_options.push_back(o);
      // Cases that break go on to the complete shell after the switch. The list given to
      // fake_meshed_shell names the faces left without a mesh, here face 2.
      switch (c.first) {
        case FirstPass::kMeshesAll: break;
        case FirstPass::kLeavesAFace: return fake_meshed_shell(f.size(), {2});
        case FirstPass::kStops: base::panic("face 3 stopped");
        case FirstPass::kThrowsLibraryError: throw std::length_error("vector");
        case FirstPass::kCancels: token.cancel(); cancel_checkpoint(); break;
        case FirstPass::kRaisesFlagAndFinishes: token.cancel(); break;
      }
      return fake_meshed_shell(f.size());
    };
    passes.retry = [&](std::span<const topology::Face> f, const mesh::TessellationOptions& o) {
      retry_options.push_back(o);
      return fake_meshed_shell(f.size(), {0, 1});  // returned even with faces unmeshed
    };
    std::optional<meshing::MeshShell> result;
    if (c.unwinds_cancelled) {
      // In the "cancelled after" row the first pass has returned every mesh, yet the checkpoint
      // behind it must still throw and the result is lost.
      EXPECT_THROW(tessellate_shells_with(faces, 0.05, passes), Cancelled);
    } else {
      result = tessellate_shells_with(faces, 0.05, passes);
    }
    ASSERT_EQ(first_options.size(), 1u);
    EXPECT_EQ(first_options[0], adapter_tessellation_options(0.05, size_tolerance));
    ASSERT_EQ(retry_options.size(), c.retry_runs ? 1u : 0u);
    if (c.retry_runs) {
      EXPECT_EQ(retry_options[0], adapter_tessellation_options(0.05, 0.0));
    }
    if (result) {
      ASSERT_EQ(result->faces.size(), faces.size());
      // Face 0 tells whose result came back: the first pass meshes it whenever it returns, even
      // when it leaves face 2 out, while the retry leaves faces 0 and 1 unmeshed.
      EXPECT_EQ(result->faces[0].surface_handle().get().has_value(), !c.retry_runs);
    }
  }
}

// The values are written out instead of taken from the driver's constants, so a change to
// kSplitMinArea shows up here. The whole struct is compared, so an option not set below must keep
// its default.
TEST(TessellationDriver, OptionsHaveNoAngleLimitAndTheFixedStructuringValues) {
  mesh::TessellationOptions expected;
  expected.normal_angle_limit = std::nullopt;
  expected.quad_plane_tolerance = 0.01;
  expected.quad_score_limit = 1.0;
  expected.normal_merge_angle = 0.7853981633974483;
  expected.split_min_area = 1e-12;
  expected.split_max_corner_angle = 3.0543261909900763;
  expected.structuring = mesh::StructuringMode::kNone;
  expected.tolerance = 0.25;
  expected.search_trials = 100;
  expected.size_tolerance = 0.003;
  expected.bending_grids = true;
  EXPECT_EQ(adapter_tessellation_options(0.25, 0.003), expected);
}

TEST(TessellationDriver, MeshesRealShellsFaceByFaceInOrder) {
  const std::vector<topology::Face> faces = testing::cube_shell({0, 0, 0}, 10).faces;
  const meshing::MeshShell shell = tessellate_shells(faces, 0.05);
  ASSERT_EQ(shell.faces.size(), 6u);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    EXPECT_TRUE(shell.faces[i].surface_handle().get().has_value());
    EXPECT_EQ(shell.faces[i].orientation(), faces[i].orientation());
  }
  // 10 × 10 × 10 = 1000. Flat faces lose nothing to the chord tolerance, which is why the bound
  // can be this tight.
  EXPECT_NEAR(mesh::volume(mesh::merge_face_meshes(shell.faces)), 1000.0, 1e-9);
  // No faces means none unmeshed, so an empty list counts as complete and needs no retry.
  EXPECT_TRUE(tessellate_shells({}, 0.05).faces.empty());
}

TEST(TessellationDriver, HandsEachFaceTheMeshTheShellPassGivesAndKeepsNone) {
  // Flat faces and curved ones without edges, so that the tolerance matters for some of the
  // shells.
  const std::vector<std::vector<topology::Face>> shells = {testing::cube_shell({0, 0, 0}, 10).faces,
                                                           testing::edgeless_ball({1, 2, 3}, 4).boundaries()[0].faces,
                                                           testing::edgeless_ball({0, 0, 0}, 2, true).boundaries()[0].faces};
  for (const double tolerance : {0.05, 0.002}) {
    for (const std::vector<topology::Face>& faces : shells) {
      const meshing::MeshShell whole = tessellate_shells(faces, tolerance);
      std::vector<std::optional<mesh::PolygonMesh>> read(faces.size());
      std::vector<int> calls(faces.size(), 0);
      // The callback runs on the thread that meshed the face. Both vectors have their full size
      // beforehand and each call touches only the slot of its own face, so no lock is needed.
      tessellate_shells_each(faces, tolerance, [&](std::size_t i, const topology::MeshedFace& face) {
        ASSERT_LT(i, faces.size());
        ++calls[i];
        // Has to be a copy, since the driver lets go of the mesh right after the callback.
        read[i] = face.surface_handle().get();
        EXPECT_EQ(face.orientation(), faces[i].orientation());
      });
      for (std::size_t i = 0; i < faces.size(); ++i) {
        // A second call for a face would mean that the retry had run and handed the faces over
        // again.
        EXPECT_EQ(calls[i], 1) << i;
        ASSERT_TRUE(read[i].has_value()) << i;
        EXPECT_EQ(*read[i], whole.faces[i].surface_handle().get()) << i;
      }
    }
  }
}

TEST(TessellationDriver, ARaisedFlagEndsRealMeshingWithCancellation) {
  const std::vector<topology::Face> faces = testing::cube_shell({0, 0, 0}, 10).faces;
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  // Raised before any meshing starts, so both entry points must end in Cancelled instead of
  // answering it with the retry.
  token.cancel();
  EXPECT_THROW(tessellate_shells(faces, 0.05), Cancelled);
  EXPECT_THROW(tessellate_shells_each(faces, 0.05, [](std::size_t, const topology::MeshedFace&) {}), Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
