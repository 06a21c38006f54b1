#include "core/document/store/rebuild.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>

#include "core/document/assemblies/undo_redo.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/store/part_edits.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;

// Without force every feature's outcome comes from the previous
// regeneration's cache (no time spent); with force each is computed again.
TEST(RebuildPart, ReusesThePreviousRegenerationUnlessForced) {
  ModelStore store(real_kernel());
  const std::string id = open_small_part(store);
  auto part = part_of(store, id);
  ASSERT_TRUE(apply_part_operations(store, id, ops_from(R"([{"op":"rename_part","name":"q"}])"), false, true));
  part::PartDocument edited;
  {
    std::shared_lock lock(part->state_lock());
    edited = part->state().document;
  }

  auto reused = rebuild_part(store, id, false);
  ASSERT_TRUE(reused) << reused.error().message;
  EXPECT_EQ(reused.value().report.revision, 3u);
  EXPECT_EQ(reused.value().document, edited);
  ASSERT_EQ(reused.value().report.features.size(), 2u);
  for (const auto& f : reused.value().report.features) EXPECT_EQ(f.ms, 0.0) << f.id;
  ASSERT_FALSE(reused.value().report.bodies.empty());
  EXPECT_EQ(reused.value().report.bodies[0].mesh_path.rfind("mesh/" + id + "/r3/", 0), 0u);

  auto forced = rebuild_part(store, id, true);
  ASSERT_TRUE(forced) << forced.error().message;
  EXPECT_EQ(forced.value().report.revision, 4u);
  double spent = 0.0;
  for (const auto& f : forced.value().report.features) spent += f.ms;
  EXPECT_GT(spent, 0.0);
  {
    std::shared_lock lock(part->state_lock());
    const PartState& s = part->state();
    EXPECT_EQ(s.document, edited);
    EXPECT_EQ(s.undo.size(), 1u);  // rebuilds keep the histories
    EXPECT_TRUE(s.redo.empty());
    EXPECT_EQ(s.result_history.back().first, 4u);
  }
  // An undo steps back past the rebuilds to the state before the edit.
  ASSERT_TRUE(undo_redo(store, id, true));
  std::shared_lock lock(part->state_lock());
  EXPECT_EQ(part->state().document, small_part());
  EXPECT_EQ(part->state().revision, 5u);
}

// A rebuild moves the revision but not the file: a saved part stays saved
// and an edited one stays unsaved, forced or not, and after several.
TEST(RebuildPart, KeepsWhatTheFileHolds) {
  const auto saved = [](const OpenPart& part) {
    std::shared_lock lock(part.state_lock());
    const PartState& s = part.state();
    return s.saved_revision && *s.saved_revision == s.revision;
  };
  for (const bool edited : {false, true}) {
    ModelStore store(real_kernel());
    const std::string id = open_small_part(store);
    auto part = part_of(store, id);
    {
      std::unique_lock lock(part->state_lock());
      part->state().saved_revision = part->state().revision;  // as a save leaves it
    }
    if (edited) {
      ASSERT_TRUE(apply_part_operations(store, id, ops_from(R"([{"op":"rename_part","name":"q"}])"),
                                        false, true));
    }
    for (const bool force : {false, true, true}) {
      auto rebuilt = rebuild_part(store, id, force);
      ASSERT_TRUE(rebuilt) << rebuilt.error().message;
      EXPECT_EQ(saved(*part), !edited) << "edited " << edited << ", force " << force;
    }
  }
}

}  // namespace
}  // namespace vantorel::core::document
