/*
 * Runs the model and operation commands through the real dispatcher and checks the JSON text they
 * answer. Fixture shares one store between the shell and the test, so a test opens models or
 * starts operations directly and then sees them through the commands. The test of closing uses a
 * session fixture instead, as it also looks at the recovery files on disk. The record writer is
 * called directly as well, to pin down the order of its keys and which of them may be missing.
 */
#include "shell/commands/models/model_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "base/json/json.hpp"
#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/store/model_summary.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/testing/session_fixture.hpp"
#include "shell/commands/testing/stand_in_app.hpp"

namespace vantorel::shell::commands {
namespace {

namespace json = base::json;
namespace document = core::document;

struct Fixture {
  Shell shell;
  // Initialized before the constructor's body, which hands the same pointer to the shell's state;
  // commands and tests thus work on one store.
  std::shared_ptr<document::ModelStore> store =
      std::make_shared<document::ModelStore>(document::testing::real_kernel());
  Fixture() {
    shell.app = std::make_shared<testing::StandInApp>();
    shell.states.manage(std::make_shared<VantorelState>(VantorelState{store}));
  }
  // Sends one command and returns a copy of its answer. The command must have replied by the time
  // dispatch returns, so this suits commands that answer on the calling thread.
  testing::Answer run(const char* name, const std::string& payload = "{}") {
    auto answer = std::make_shared<testing::Answer>();
    EXPECT_TRUE(dispatch(shell, testing::make_invocation(name, json::parse(payload).value(), answer)));
    EXPECT_TRUE(answer->done);
    return *answer;
  }
  std::vector<std::string> listed_ids() {
    std::vector<std::string> ids;
    // The parsed list is kept in a local so that it outlives the loop over its array.
    const json::Value list = json::parse(run("list_models").json).value();
    for (const auto& m : list.as_array()) {
      ids.push_back(m.find("modelId")->as_string());
    }
    return ids;
  }
};

TEST(ModelCommands, ListsInOpeningOrderAndCloseKeepsTheRest) {
  Fixture f;
  EXPECT_EQ(f.run("list_models").json, "[]");
  const std::string a = document::testing::open_small_part(*f.store);
  // The assembly is opened between two parts, so closing it shows that the order of the remaining
  // models holds across the gap and across model types.
  const std::string b = document::new_assembly(*f.store, std::string("A"), std::nullopt).value().model_id;
  const std::string c = document::testing::open_small_part(*f.store);
  EXPECT_EQ(f.listed_ids(), (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(f.run("close_model", R"({"modelId":")" + b + "\"}").json, "null");
  EXPECT_EQ(f.listed_ids(), (std::vector<std::string>{a, c}));
  // A second close of the same id is an error, not a silent success.
  const auto again = f.run("close_model", R"({"modelId":")" + b + "\"}");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.json, R"({"code":"not_found","message":"no open model with id ')" + b + "'\"}");
  const std::string summary = f.run("get_model", R"({"modelId":")" + a + "\"}").json;
  // The expected prefix stops at the source path's key, leaving its value open.
  EXPECT_TRUE(summary.starts_with(R"({"modelId":")" + a + R"(","name":"p","sourcePath":)")) << summary;
}

TEST(ModelCommands, GetDocumentAnswersPartsAndPointsElsewhereForOthers) {
  Fixture f;
  const std::string part = document::testing::open_small_part(*f.store);
  const std::string assembly = document::new_assembly(*f.store, std::string("A"), std::nullopt).value().model_id;
  const auto doc = f.run("get_document", R"({"modelId":")" + part + "\"}");
  EXPECT_TRUE(doc.ok);
  EXPECT_TRUE(doc.json.starts_with(R"({"document":{"schema":"vantorel.part/1")")) << doc.json.substr(0, 60);
  // A part just opened is at revision 1, and the report follows the document in the same object.
  EXPECT_NE(doc.json.find(R"(,"report":{"revision":1,"features":)"), std::string::npos);
  // An assembly has no part document: the lookup's error is passed on as the rejection, with a
  // hint naming the commands to use.
  const auto refused = f.run("get_document", R"({"modelId":")" + assembly + "\"}");
  EXPECT_FALSE(refused.ok);
  const json::Value body = json::parse(refused.json).value();
  EXPECT_EQ(*body.find("code"), json::Value("bad_request"));
  EXPECT_EQ(*body.find("hint"), json::Value("use get_assembly / apply_assembly_operations for assemblies"));
}

// The window's close after the user's answer names the revision the answer
// covered; a model changed past it (an assistant's edit while the question
// was up, or one the window had not seen yet) is kept for recovery past the
// exit before it goes, and nothing else is.
TEST(ModelCommands, CloseKeepsForRecoveryWhatChangedPastTheAnswer) {
  // In these rows the work is kept when the revision is past the answered one; the saved revision
  // does not decide it.
  struct Row {
    const char* id;
    std::uint64_t revision;
    std::uint64_t saved;
    std::optional<std::uint64_t> answered;
    bool kept;
  };
  // Compare the two rows saved at 2 and answered at 6: at revision 6 the user has already decided
  // about the unsaved work, so nothing is kept, while at revision 7 one change came after the
  // answer and is kept.
  const Row rows[] = {
      {"saved", 4, 4, 4, false},
      {"changed-after-the-question", 5, 4, 4, true},
      {"not-saved-as-asked", 6, 2, 6, false},
      {"not-saved-then-changed", 7, 2, 6, true},
      {"changed-the-window-had-not-seen", 9, 8, 8, true},
      // No answer named (an assistant's close, whose work its own server keeps first): closed as asked.
      {"no-answer-named", 5, 4, std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    testing::SessionFixture f("close-model");
    f.shell.app = std::make_shared<testing::StandInApp>();
    f.add_part(row.id, row.revision, row.saved);
    std::string payload = std::string(R"({"modelId":")") + row.id + "\"";
    // Without an answer the key is left out altogether, because close_model goes by its presence.
    // The object's closing brace is added at the dispatch below.
    if (row.answered) payload += R"(,"answered":)" + std::to_string(*row.answered);
    auto answer = std::make_shared<testing::Answer>();
    ASSERT_TRUE(dispatch(f.shell, testing::make_invocation("close_model", json::parse(payload + "}").value(), answer)));
    ASSERT_TRUE(answer->done && answer->ok) << answer->json;
    // The model leaves the store in every row, whether its work was kept or not.
    EXPECT_TRUE(document::summarize_open_models(*f.store).empty());
    // The file on disk and the recovery list must agree: both name the model when it was kept, and
    // neither does otherwise.
    EXPECT_EQ(std::filesystem::exists(f.session() / (std::string(row.id) + ".vtpt")), row.kept);
    EXPECT_EQ(f.recovery->kept_after_exit(), row.kept ? std::vector<std::string>{row.id} : std::vector<std::string>{});
    if (!row.kept) {
      EXPECT_EQ(answer->json, "null");
      continue;
    }
    const json::Value body = json::parse(answer->json).value();
    ASSERT_NE(body.find("kept"), nullptr) << answer->json;
    // The kept entry carries the model's own revision, not the answered one: 5 and not 4 in the
    // second row.
    EXPECT_EQ(*body.find("kept")->find("revision"), json::Value(std::uint64_t{row.revision})) << answer->json;
  }
}

// The texts are compared whole, so a key that moves, or an optional one written without a value,
// fails the test.
TEST(OperationRecords, WriteOnlyWhatIsPresent) {
  // The status is not set here, and the expected text shows that a new record counts as running.
  core::operation::OperationRecord bare;
  bare.operation_id = "op1";
  bare.tool = "open_file";
  bare.started_at = 5;
  bare.elapsed_s = 2.0;
  std::string out;
  write_operation_record(out, bare);
  EXPECT_EQ(out, R"({"operationId":"op1","tool":"open_file","status":"running","startedAt":5,"elapsedS":2.0})");
  core::operation::OperationRecord full = bare;
  full.model_id = "m1";
  full.request_id = "r1";
  full.stage = "meshing";
  full.finished_at = 9;
  full.revision = 3;
  full.error = "e";
  full.cancel_requested = true;
  full.status = core::operation::OperationStatus::kNoChange;
  // The writer appends to the text it is given; running_operations relies on this when it builds
  // its array, so the bracket must survive.
  out = "[";
  write_operation_record(out, full);
  EXPECT_EQ(out,
            R"([{"operationId":"op1","tool":"open_file","modelId":"m1","requestId":"r1","status":"no_change",)"
            R"("stage":"meshing","startedAt":5,"finishedAt":9,"elapsedS":2.0,"revision":3,"error":"e",)"
            R"("cancelRequested":true})");
}

TEST(OperationRecords, CancelRaisesTheFlagOfARunningOperation) {
  Fixture f;
  auto started = f.store->registry()->start("rebuild_part", std::string("m1"), std::nullopt);
  // A reference into the variant, which therefore has to stay alive until finish is called;
  // std::get throws if start gave anything but a guard.
  auto& guard = std::get<core::operation::OperationGuard>(started);
  // An unknown operation is answered with null, not with an error.
  EXPECT_EQ(f.run("cancel_operation", R"({"operationId":"nobody"})").json, "null");
  const std::string cancelled = f.run("cancel_operation", R"({"operationId":"op1"})").json;
  // Cancelling just raises the flag: the record stays "running" until the operation itself
  // finishes.
  EXPECT_NE(cancelled.find(R"("status":"running")"), std::string::npos);
  EXPECT_TRUE(cancelled.ends_with(R"("cancelRequested":true})")) << cancelled;
  const std::string listed = f.run("running_operations").json;
  EXPECT_TRUE(listed.starts_with(R"([{"operationId":"op1","tool":"rebuild_part","modelId":"m1")")) << listed;
  // Ends the operation through its guard, after the checks that need it to be still running.
  guard.finish(core::operation::CancelledOutcome{"cancelled"});
}

}  // namespace
}  // namespace vantorel::shell::commands
