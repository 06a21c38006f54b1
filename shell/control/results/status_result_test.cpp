/*
 * Tests how the status answer links unsaved models to recovery snapshots, with and without a
 * recovery store. Two small helpers build the models and the entries, so the test itself shows
 * only ids and revisions.
 */
#include "shell/control/results/status_result.hpp"

#include <gtest/gtest.h>

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
using core::document::RecoveryEntry;

// Sets dirty and a revision, since both are needed before a model can count as covered by a
// snapshot.
core::regen::ModelInfo dirty_part(const std::string& id, std::uint64_t revision) {
  core::regen::ModelInfo info;
  info.model_id = id;
  info.name = id;
  info.revision = revision;
  info.dirty = true;
  return info;
}

// The session goes only into the entry's id. The lookup compares model_id, so two sessions' "m1"
// entries look alike to it.
RecoveryEntry entry(const std::string& session, const std::string& model, std::uint64_t revision) {
  RecoveryEntry e;
  e.id = session + "/" + model;
  e.model_id = model;
  e.revision = revision;
  e.saved_at = 1000;
  return e;
}

// After a crash the killed run's snapshots are on disk: status counts them,
// and since model ids start again in every run, an earlier run's "m1" never
// stands for this run's m1.
TEST(StatusResult, SnapshotsCountEarlierRunsButOnlyThisRunsProtectAModel) {
  const std::vector<core::regen::ModelInfo> models = {dirty_part("m1", 3), dirty_part("m2", 5)};
  // The first group is this run's and covers m2 at revision 5. The second holds an m1 with the
  // very revision of the open m1, which would pass for its snapshot if earlier runs were searched.
  const RecoveryListing listing{{entry("s9-2", "m2", 5)}, {entry("s1-1", "m1", 3), entry("s1-1", "m7", 1)}};
  const json::Value out = control_model_json(models, listing, "1.0.0", "kernel", true);
  const json::Value& recovery = *out.find("recovery");
  EXPECT_EQ(recovery.find("snapshots")->as_number().u64(), 3u);
  EXPECT_EQ(json::to_text(*recovery.find("unsavedWithoutCurrentSnapshot")), R"(["m1"])");
  const json::Value::Array& entries = out.find("models")->as_array();
  EXPECT_FALSE(entries[0].find("autosave")->find("upToDate")->as_bool());
  EXPECT_TRUE(entries[0].find("autosave")->find("lastAutosavedAt")->is_null());
  EXPECT_TRUE(entries[1].find("autosave")->find("upToDate")->as_bool());

  // The same models without a store: the answer still comes, with available false and a count of
  // 0.
  const json::Value none = control_model_json(models, std::nullopt, "1.0.0", "kernel", true);
  EXPECT_FALSE(none.find("recovery")->find("available")->as_bool());
  EXPECT_EQ(none.find("recovery")->find("snapshots")->as_number().u64(), 0u);
}

}  // namespace
}  // namespace vantorel::shell::control
