// The exit's last keeping of work: a model changed past what the page's
// answers at the quit cover is kept for recovery past the exit.
#include "shell/commands/events/recovery_keep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/commands/base/states.hpp"
#include "shell/commands/testing/session_fixture.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands {
namespace {

namespace fs = std::filesystem;

struct Fixture : testing::SessionFixture {
  std::shared_ptr<CloseGuard> guard = std::make_shared<CloseGuard>();
  Fixture() : SessionFixture("recovery-keep") { shell.states.manage(guard); }
};

struct Model {
  const char* id;
  std::uint64_t revision;
  std::optional<std::uint64_t> saved;
  std::optional<std::uint64_t> answered;  // the revision the page's answers cover
  bool kept;                              // kept when the page answered
};

// In store order.
const Model kModels[] = {
    {"saved", 4, 4, 4, false},
    {"saved-then-changed", 5, 4, 4, true},  // an assistant's change after the last look
    {"not-saved-as-asked", 6, 2, 6, false},  // the user chose to lose it
    {"not-saved-then-changed", 7, 2, 6, true},
    {"new-untouched", 1, std::nullopt, 1, false},  // shown clean since it was made
    {"made-after-the-look", 1, std::nullopt, std::nullopt, true},
};

TEST(KeepUnansweredWork, KeepsPastTheExitWhatChangedAfterThePagesAnswersCoverIt) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "the page answered" : "the close passed without the page");
    Fixture f;
    CloseGuard::Revisions revisions;
    std::vector<std::string> expected;
    for (const Model& m : kModels) {
      f.add_part(m.id, m.revision, m.saved);
      if (m.answered) revisions.emplace(m.id, *m.answered);
      // Without an answer every unsaved change is kept.
      if (answered ? m.kept : m.saved != m.revision) expected.push_back(m.id);
    }
    if (answered) f.guard->set_answered(revisions);

    const files::KeptWork kept = files::keep_unanswered_work(f.shell);
    EXPECT_TRUE(kept.failures.empty());
    std::vector<std::string> ids;
    for (const auto& entry : kept.kept) ids.push_back(entry.model_id);
    EXPECT_EQ(ids, expected);
    std::vector<std::string> marked = expected;
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(f.recovery->kept_after_exit(), marked);

    // The clean exit that follows leaves exactly those for the next start.
    files::clear_session_at_clean_exit(*f.recovery);
    for (const Model& m : kModels) {
      const bool stays = std::find(expected.begin(), expected.end(), m.id) != expected.end();
      EXPECT_EQ(fs::exists(f.session() / (std::string(m.id) + ".vtpt")), stays) << m.id;
    }
  }
}

TEST(KeepUnansweredWork, KeepsASavedPartsOpenSketchWorkUnlessThePageAnsweredForIt) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "the page answered" : "the close passed without the page");
    Fixture f;
    f.add_part("edge", 3, 3);
    f.recovery->set_open_sketch("edge",
                                R"({"name":"Edge","ops":[{"op":"add_feature","feature":{"id":"s1",)"
                                R"("type":"sketch","plane":{"base":"XY"},)"
                                R"("profiles":[{"kind":"rect","width":5,"height":5}]}}]})");
    if (answered) f.guard->set_answered(CloseGuard::Revisions{{"edge", 3}});
    const files::KeptWork kept = files::keep_unanswered_work(f.shell);
    EXPECT_TRUE(kept.failures.empty());
    ASSERT_EQ(kept.kept.size(), answered ? 0u : 1u);
    if (!answered) {
      EXPECT_EQ(kept.kept[0].open_sketch, "Edge");
    }
    files::clear_session_at_clean_exit(*f.recovery);
    EXPECT_EQ(fs::exists(f.session() / "edge.vtpt"), !answered);
  }
}

}  // namespace
}  // namespace vantorel::shell::commands
