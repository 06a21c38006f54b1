#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kernel/cancel/cancel.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"

namespace vantorel::kernel::meshing {
namespace {

// A body 1e-4 across: its chord tolerance is clamped to 5e-7, below the
// floor, and without a transform to scale it the body is refused before any
// job starts.
StepBodyGeometry tiny_body() {
  StepBodyGeometry g;
  g.points = {Point3(0, 0, 0), Point3(1e-4, 0, 0)};
  return g;
}

TEST(ImportedBodyMeshCancel, RefusalsAreNotedUnlessTheUserCancelled) {
  {
    std::optional<ImportedBodyMesh> result;
    std::vector<ImportIssue> notices;
    mesh_imported_bodies(result, "part", std::nullopt, tiny_body(), std::nullopt, 0.05, "",
                         notices);
    EXPECT_FALSE(result.has_value());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, "part: skipped (tolerance must be no less than 0.000001)");
  }
  // The same refusal with the operation's token raised is the cancellation.
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  std::optional<ImportedBodyMesh> result;
  std::vector<ImportIssue> notices;
  EXPECT_THROW(mesh_imported_bodies(result, "part", std::nullopt, tiny_body(), std::nullopt, 0.05,
                                    "", notices),
               Cancelled);
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(result.has_value());
}

}  // namespace
}  // namespace vantorel::kernel::meshing
