/*
 * Runs the gate on the faces of a cube, whole, with one face missing, and under a raised cancel
 * flag. Most tests go through the public entry point and its real meshing. The one on unmeshed
 * faces passes in a fake tessellator, which picks the faces left without a mesh and records the
 * tolerance it was given.
 */
#include "kernel/adapter/bodies/closed_shell_gate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "kernel/adapter/bodies/closed_shell_gate_impl.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::kernel::adapter {
namespace {

using testing::cube_shell;
using topology::Face;

// Compares surface handles by identity at each position, so equal geometry under another handle,
// or the same faces in another order, does not match.
bool same_faces(std::span<const Face> a, std::span<const Face> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!a[i].surface_handle().same_as(b[i].surface_handle())) return false;
  return true;
}

TEST(ClosedShellGate, AClosedMeshableShellComesBackPrepared) {
  const std::vector<Face> faces = cube_shell({0, 0, 0}, 10).faces;
  std::vector<double> scales;
  // Reversing the faces shows that the gate hands out what the preparation returned, and the
  // recorded scales show that it ran once, with the caller's scale.
  const FacePreparation reverse_order = [&](std::span<const Face> f, double scale) {
    scales.push_back(scale);
    return std::vector<Face>(f.rbegin(), f.rend());
  };
  const KernelResult<std::vector<Face>> prepared =
      prepare_closed_shell_for_edit(faces, 10.0, reverse_order);
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  EXPECT_TRUE(same_faces(*prepared, std::vector<Face>(faces.rbegin(), faces.rend())));
  EXPECT_EQ(scales, std::vector<double>{10.0});

  const KernelResult<std::vector<Face>> as_they_are = prepare_closed_shell_for_edit(faces, 1, {});
  ASSERT_TRUE(as_they_are.has_value());
  EXPECT_TRUE(same_faces(*as_they_are, faces));

  // No faces at all pass as closed with nothing unmeshed, so the result is an empty list and not a
  // refusal.
  const KernelResult<std::vector<Face>> none = prepare_closed_shell_for_edit({}, 1, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(ClosedShellGate, AnOpenShellIsRefusedWithItsDiagnosis) {
  // The sides first, then the bottom; the top is missing.
  const std::vector<Face> cube = cube_shell({0, 0, 0}, 10).faces;
  // Each side lacks its neighbour along the top, which gives the 4 open edges on faces 0 to 3. The
  // bottom, now face 4, has all its edges paired and is not named.
  const std::vector<Face> open_box{cube[2], cube[3], cube[4], cube[5], cube[0]};
  bool prepared = false;
  const KernelResult<std::vector<Face>> r = prepare_closed_shell_for_edit(
      open_box, 10, [&](std::span<const Face> f, double) {
        prepared = true;
        return std::vector<Face>(f.begin(), f.end());
      });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), KernelError::invalid(
                           "not a closed solid (4 edges with only one face, in 1 open loop, on "
                           "faces 0 (plane), 1 (plane), 2 (plane), 3 (plane)); only closed "
                           "solids can be edited"));
  // The refusal comes before the preparation is called.
  EXPECT_FALSE(prepared);
}

TEST(ClosedShellGate, FacesThatDoNotMeshAreCountedAndTheToleranceFollowsTheScale) {
  struct GateCase {
    double scale;
    std::set<std::size_t> unmeshed;
    double tolerance;
    std::optional<std::string> message;
  };
  const GateCase cases[] = {
      {100, {}, 0.1, std::nullopt},
      {0.2, {3}, 0.001, "1 face(s) cannot be tessellated by the modeling kernel"},
      {std::numeric_limits<double>::quiet_NaN(), {0, 5}, 0.001,
       "2 face(s) cannot be tessellated by the modeling kernel"},
  };
  const std::vector<Face> faces = cube_shell({0, 0, 0}, 10).faces;
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.scale);
    std::vector<double> tolerances;
    const ShellTessellator tessellate = [&](std::span<const Face> f, double tolerance) {
      tolerances.push_back(tolerance);
      return testing::fake_meshed_shell(f.size(), c.unmeshed);
    };
    const KernelResult<std::vector<Face>> r =
        prepare_closed_shell_for_edit_with(faces, c.scale, {}, tessellate);
    // A single entry means the shell was meshed once, whether the gate passed or refused it.
    EXPECT_EQ(tolerances, std::vector<double>{c.tolerance});
    if (c.message) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), KernelError::invalid(*c.message));
    } else {
      EXPECT_TRUE(r.has_value());
    }
  }
}

TEST(ClosedShellGate, CancellationUnwindsToTheCallersGuard) {
  const std::vector<Face> faces = cube_shell({0, 0, 0}, 10).faces;
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  // The flag is up before the gate starts. The cube is closed, so the call gets past the edge
  // check and is stopped in the meshing.
  token.cancel();
  const auto r = guarded("STEP conversion",
                         [&] { return prepare_closed_shell_for_edit(faces, 10, {}); });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), cancelled_error());
}

}  // namespace
}  // namespace vantorel::kernel::adapter
