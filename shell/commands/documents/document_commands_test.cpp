/*
 * Runs the open, new-part and save commands against real files and checks their answers, the
 * events sent before them and the state left in the store. Each CommandShell has its own store,
 * grants and log, so a second one starts with no open models. Paths get past the path check either
 * through a grant made by the test or by being the file of an open model, and several tests turn
 * on which of the two applies. Files are written to a TempDir that is deleted with its test.
 */
#include "shell/commands/documents/document_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/codec/sha256.hpp"
#include "core/document/saving/save_part.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "shell/commands/documents/path_checks.hpp"
#include "shell/commands/frame_test_support.hpp"
#include "shell/commands/kmesh/kmesh_responder.hpp"
#include "shell/commands/kmesh/mesh_address.hpp"

namespace vantorel::shell::commands::documents {
namespace {

namespace fs = std::filesystem;
using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;

// Compared as a whole for opening and saving alike, so a change to the wording or to the order of
// the keys shows up in both.
const char* kRefusal =
    R"({"code":"bad_request","message":"this path was not chosen in a file dialog, dropped on the window or opened from the OS in this session: choose the file again"})";

// Returns the text with its quotes and escapes, ready to be joined into a payload as a JSON value.
std::string quoted(const std::string& text) { return base::json::to_text(base::json::Value(text)); }

// Escapes just the slash, so "a/b" becomes "a%2Fb", and passes the other characters through
// unchanged.
std::string encode_component(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '/' ? std::string("%2F") : std::string(1, c);
  return out;
}

// Binary mode keeps the bytes as they are on disk, which the size and hash comparisons rely on. A
// file that can't be opened reads as an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The process id keeps test programs running side by side apart, and the counter does the same for
// several folders within one program. The destructor deletes the folder with everything in it.
struct TempDir {
  TempDir() : path(fs::temp_directory_path() / ("vantorel-docs-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(counter++))) {
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
  static inline int counter = 0;
};

const fs::path kCylinder = fs::path(VANTOREL_SOURCE_DIR) / "kernel/adapter/import/testdata/cylinder.step";

TEST(OpenFileCommand, AnUngrantedPathIsRefusedBeforeAnyWork) {
  CommandShell s;
  // The last path leads to the existing cylinder file by way of "..", and the relative and empty
  // ones are refused with the same text, so the answer doesn't tell whether a file exists.
  for (const std::string& path : {kCylinder.string(), std::string(""), std::string("rel/cylinder.step"),
                                 std::string("/tmp/../") + kCylinder.string()}) {
    Log::Entry answer = s.call("open_file", R"({"path":)" + quoted(path) + "}");
    EXPECT_EQ(answer.kind, Log::Entry::kRejected);
    EXPECT_EQ(answer.json, kRefusal) << path;
  }
  EXPECT_TRUE(s.store->model_ids().empty());
  // The path check runs before the operation is started, so a refusal leaves no record in the
  // registry either.
  EXPECT_TRUE(s.store->registry()->list().empty());
}

TEST(OpenFileCommand, FailuresOfTheCoreFinishTheOperationAndLeaveNoModel) {
  CommandShell s;
  TempDir dir;
  struct Case {
    const char* name;
    const char* contents;
    const char* answer;
  };
  // A null answer means that only part of the message is compared, in the checks by name below.
  // "notes.TXT" is reported as '.txt' because the extension is put in lower case, and a name
  // without one is reported as '.'.
  const Case cases[] = {
      {"notes.TXT", "x",
       R"j({"code":"unsupported","hint":"Vantorel opens STEP files (.step, .stp), Vantorel parts (.vtpt), assemblies (.vtasm) and drawings (.vtdrw)","message":"unsupported file type '.txt'"})j"},
      {"noext", "x", nullptr},
      {"bad.vtpt", "{", nullptr},
  };
  for (const Case& c : cases) {
    const fs::path p = dir.path / c.name;
    // The temporary stream closes at the end of this statement, so the contents are on disk before
    // the command opens the file.
    std::ofstream(p) << c.contents;
    // With the path granted, the rejection has to come from the open itself and not from the path
    // check.
    s.access->grant(p.string(), false);
    Log::Entry answer = s.call("open_file", R"({"path":)" + quoted(p.string()) + "}");
    EXPECT_EQ(answer.kind, Log::Entry::kRejected);
    if (c.answer != nullptr) {
      EXPECT_EQ(answer.json, c.answer);
    }
    if (std::string_view(c.name) == "noext") {
      EXPECT_NE(answer.json.find("unsupported file type '.'"), std::string::npos) << answer.json;
    }
    if (std::string_view(c.name) == "bad.vtpt") {
      EXPECT_NE(answer.json.find(p.string() + " is not a valid Vantorel part: "), std::string::npos) << answer.json;
    }
  }
  EXPECT_TRUE(s.store->model_ids().empty());
  // Failures after the path check belong to a started operation, which must end as failed and not
  // stay running.
  for (const auto& record : s.store->registry()->list()) {
    EXPECT_EQ(record.tool, "open_file");
    EXPECT_EQ(core::operation::operation_status_word(record.status), "failed");
  }
}

// The page's own road: open a STEP file, then fetch every body it lists
// through the scheme, encoded as the page encodes it.
TEST(OpenFileCommand, OpensAStepFileWhoseMeshesTheSchemeServes) {
  CommandShell s;
  s.access->grant(kCylinder.string(), false);
  Log::Entry answer = s.call("open_file", R"({"path":)" + quoted(kCylinder.string()) + "}");
  ASSERT_EQ(answer.kind, Log::Entry::kResolved) << answer.json;
  EXPECT_EQ(frame::testing::written_keys(answer.json).front(), "modelId");
  auto summary = parse(answer.json);
  EXPECT_EQ(summary.find("kind")->as_string(), "imported");
  const auto& bodies = summary.find("bodies")->as_array();
  ASSERT_FALSE(bodies.empty());
  // The mesh path is encoded, decoded and loaded as a request would be. Three indices make one
  // triangle, so a body with 36 indices must be listed with a triangleCount of 12.
  for (const auto& body : bodies) {
    SchemeResponse r =
        kmesh::load_kmesh_body(s.shell, kmesh::decode_request_path(encode_component(body.find("meshPath")->as_string())));
    ASSERT_EQ(r.status, 200);
    auto mesh = kernel::api::decode_kdm_buffer(*r.body);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->indices.size() / 3, body.find("triangleCount")->as_number().u64());
  }
  auto records = s.store->registry()->list();
  // The shell made a single open, so its one record must carry the id of the model that was
  // answered.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(core::operation::operation_status_word(records[0].status), "committed");
  EXPECT_EQ(records[0].model_id, summary.find("modelId")->as_string());

  // The file of an open model opens again without a grant of its own.
  CommandShell t;
  t.access->grant(kCylinder.string(), false);
  ASSERT_EQ(t.call("open_file", R"({"path":)" + quoted(kCylinder.string()) + "}").kind, Log::Entry::kResolved);
  // This access object holds no grants, so the check can pass only because the store has the file
  // open.
  files::PathAccess none;
  EXPECT_TRUE(check_path(none, *t.store, kCylinder.string()));
  // Opened again, the file is the model that holds it, said so; no second copy is made.
  Log::Entry again = t.call("open_file", R"({"path":)" + quoted(kCylinder.string()) + "}");
  ASSERT_EQ(again.kind, Log::Entry::kResolved) << again.json;
  const auto held = parse(again.json);
  EXPECT_EQ(held.find("modelId")->as_string(), t.store->model_ids().front());
  ASSERT_NE(held.find("alreadyOpen"), nullptr);
  EXPECT_TRUE(held.find("alreadyOpen")->as_bool());
  EXPECT_EQ(t.store->model_ids().size(), 1u);
}

TEST(NewPartCommand, AnnouncesTheNewPartBeforeAnsweringAndRefusesABadDocument) {
  CommandShell s;
  // A null document counts as none given, so the command makes a default part, named "Part".
  Log::Entry made = s.call("new_part", R"({"document":null})");
  ASSERT_EQ(made.kind, Log::Entry::kResolved) << made.json;
  EXPECT_EQ(frame::testing::written_keys(made.json), (std::vector<std::string>{"modelId", "document", "report"}));
  auto answer = parse(made.json);
  EXPECT_EQ(answer.find("document")->find("name")->as_string(), "Part");
  auto entries = s.log->copy();
  // Exactly two entries, the event first and the answer after it: the window hears of the model
  // before the caller gets its id.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, Log::Entry::kEvent);
  EXPECT_EQ(parse(entries[0].json).find("modelId")->as_string(), answer.find("modelId")->as_string());

  Log::Entry named = s.call("new_part", R"({"name":"  bracket "})");
  // The name is kept as given, with its spaces.
  EXPECT_EQ(parse(named.json).find("document")->find("name")->as_string(), "  bracket ");

  Log::Entry refused = s.call("new_part", R"({"document":42})");
  EXPECT_EQ(refused.kind, Log::Entry::kRejected);
  EXPECT_EQ(parse(refused.json).find("message")->as_string().rfind("invalid document: ", 0), 0u) << refused.json;
  // The two events belong to the two parts that were made; the refused document announced nothing.
  EXPECT_EQ(s.log->events().size(), 2u);
}

TEST(SavePartCommand, SavesOnlyToAGrantedPathAndAnswersTheWrittenBytes) {
  CommandShell s;
  TempDir dir;
  const std::string id = parse(s.call("new_part", "{}").json).find("modelId")->as_string();
  const std::string with_id = R"({"modelId":")" + id + "\"";

  // A new part has no file yet, so a save without a path has nowhere to write and asks for one.
  Log::Entry no_path = s.call("save_part", with_id + "}");
  EXPECT_EQ(no_path.json,
            R"({"code":"bad_request","hint":"the UI shows a Save dialog when no path is given","message":"save_part needs a path"})");
  const fs::path target = dir.path / "bracket";
  // An empty path counts as a path that was given: it gets the path check's refusal and not the
  // "needs a path" answer above.
  for (const std::string& path : {target.string(), std::string(""), std::string("bracket.vtpt")}) {
    EXPECT_EQ(s.call("save_part", with_id + R"(,"path":)" + quoted(path) + "}").json, kRefusal) << path;
  }
  EXPECT_FALSE(fs::exists(target.string() + ".vtpt"));

  // The grant is for the name as chosen, without an extension. The check looks at that name, and
  // the save adds ".vtpt" afterwards, so the written file differs from the granted path.
  s.access->grant(target.string(), false);
  Log::Entry saved = s.call("save_part", with_id + R"(,"path":)" + quoted(target.string()) + "}");
  ASSERT_EQ(saved.kind, Log::Entry::kResolved) << saved.json;
  EXPECT_EQ(frame::testing::written_keys(saved.json), (std::vector<std::string>{"path", "revision", "bytes", "sha256"}));
  auto answer = parse(saved.json);
  const std::string written = answer.find("path")->as_string();
  EXPECT_EQ(written, target.string() + ".vtpt");
  // The size and hash in the answer are checked against the file read back from disk, not against
  // what the command meant to write.
  const std::string bytes = read_file(written);
  EXPECT_EQ(answer.find("bytes")->as_number().u64(), bytes.size());
  EXPECT_EQ(answer.find("sha256")->as_string(), base::codec::sha256_hex(bytes));
  // The untitled part took its file's name, announced before the answer, and the file holds it.
  const auto entries = s.log->copy();
  const auto events = s.log->events();
  ASSERT_EQ(events.size(), 2u);  // new_part's, then the rename's
  EXPECT_EQ(parse(events[1].json).find("summary")->find("name")->as_string(), "bracket");
  EXPECT_EQ(entries.back().kind, Log::Entry::kResolved);
  EXPECT_EQ(entries[entries.size() - 2].kind, Log::Entry::kEvent);
  EXPECT_NE(bytes.find("\"name\": \"bracket\""), std::string::npos);
  // The answer and the rename's event must give the same revision, or the window would hold a
  // different one from the file just saved.
  EXPECT_EQ(answer.find("revision")->as_number().u64(),
            parse(events[1].json).find("summary")->find("revision")->as_number().u64());

  // Saved again to its file, nothing is renamed or announced.
  ASSERT_EQ(s.call("save_part", with_id + R"(,"path":)" + quoted(written) + "}").kind, Log::Entry::kResolved);
  EXPECT_EQ(s.log->events().size(), 2u);
}

// A file the user saved in the window opens from the recent files in a later
// run even when nothing granted its path: a model recovered into its file, or
// one a client saved, passes the path check as its own file. A refused save
// remembers nothing.
TEST(SavePartCommand, AFileTheUserSavedIsRememberedForLaterRuns) {
  CommandShell s;
  TempDir dir;
  const std::string id = parse(s.call("new_part", "{}").json).find("modelId")->as_string();
  const std::string with_id = R"({"modelId":")" + id + "\"";
  const std::string target = (dir.path / "bracket.vtpt").string();
  // The part has no file of its own at this point, so the same path that passes further down is
  // refused here.
  EXPECT_EQ(s.call("save_part", with_id + R"(,"path":)" + quoted(target) + "}").json, kRefusal);
  // The model's file, as a recovery or another client leaves it: no grant.
  ASSERT_TRUE(core::document::save_part(*s.store, id, target));
  // Saving through the core goes round the command, so the file now belongs to the model but still
  // has no grant.
  EXPECT_FALSE(s.access->is_allowed(target));
  ASSERT_EQ(s.call("save_part", with_id + R"(,"path":)" + quoted(target) + "}").kind,
            Log::Entry::kResolved);
  // The command grants the path and remembers it once the save has succeeded.
  EXPECT_EQ(s.access->remembered(), std::vector<std::string>{target});
  EXPECT_TRUE(s.access->is_allowed(target));
}

TEST(SavePartCommand, TheUsersSaveOntoTheFileOfAnotherOpenModelIsRefusedNamingIt) {
  struct Row {
    const char* given;  // the user's Save As target, in the folder
    bool link;          // a link to the other part's file
  };
  // Three ways to reach the same file: its own name, the name before ".vtpt" is added, and a
  // symbolic link to it. Comparing the given text alone would catch only the first.
  const Row rows[] = {{"held.vtpt", false}, {"held", false}, {"alias.vtpt", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    CommandShell s;
    TempDir dir;
    const fs::path held = dir.path / "held.vtpt";
    const std::string other = parse(s.call("new_part", R"({"name":"Stepper"})").json).find("modelId")->as_string();
    s.access->grant(held.string(), false);
    ASSERT_EQ(s.call("save_part", R"({"modelId":")" + other + R"(","path":)" + quoted(held.string()) + "}").kind,
              Log::Entry::kResolved);
    const std::string bytes = read_file(held);
    const fs::path given = dir.path / row.given;
    if (row.link) fs::create_symlink(held, given);
    // Granted so that the path check lets it through and the refusal comes from the save.
    s.access->grant(given.string(), false);

    const std::string id = parse(s.call("new_part", R"({"name":"Mine"})").json).find("modelId")->as_string();
    const Log::Entry refused =
        s.call("save_part", R"({"modelId":")" + id + R"(","path":)" + quoted(given.string()) + "}");
    EXPECT_EQ(refused.kind, Log::Entry::kRejected);
    // The message names the path the save would write: "held" appears with its extension added,
    // while a link appears under its own name and not the file it leads to.
    const fs::path target = row.link ? given : held;
    // "Stepper" took the name of the file it was saved to.
    EXPECT_EQ(parse(refused.json).find("message")->as_string(),
              "cannot save to " + target.string() +
                  ": it is the file of the open part \"held\" (model " + other +
                  "); save under another name, or close \"held\" first");
    // Unchanged bytes show that the refusal came before anything was written.
    EXPECT_EQ(read_file(held), bytes);
    // The other part saves to its own file as before.
    EXPECT_EQ(s.call("save_part", R"({"modelId":")" + other + R"(","path":)" + quoted(held.string()) + "}").kind,
              Log::Entry::kResolved);
  }
}

}  // namespace
}  // namespace vantorel::shell::commands::documents
