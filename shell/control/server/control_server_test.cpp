/*
 * Drives a running ControlServer from the client's side: a test sets up a ControlHarness, connects
 * a line client to its socket, sends JSON requests one line at a time and checks the replies. The
 * same facts are then read a second way, from the files on disk, the harness's document store or
 * the events recorded by its app, so a reply that merely looks right does not pass. Requests in a
 * test build on each other: a model is made first, its id is spliced into later requests, and
 * edits, saves and undos follow. Small helpers shared by the later tests make models, save them
 * and describe them.
 */
#include "shell/control/server/control_server.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "base/codec/sha256.hpp"
#include "base/json/json.hpp"
#include "core/document/store/part_access.hpp"
#include "shell/control/testing/control_harness.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
using testing::ControlHarness;
using testing::LineClient;

// Uses EXPECT because a function that returns a value cannot use ASSERT. A missing line is read as
// the text "null", which does parse, so the failure is recorded once and the message that
// dereferences the line is not reached. Bad JSON also ends in a null value, and the test goes on.
json::Value parse(const std::optional<std::string>& line) {
  EXPECT_TRUE(line.has_value());
  auto v = json::parse(line.value_or("null"));
  EXPECT_TRUE(v.has_value()) << *line;
  return v ? *v : json::Value();
}

// One request, its one reply.
json::Value call(LineClient& client, const std::string& request) {
  // The reply is taken to be the next line and is not matched by id, so a client may have one
  // request outstanding at a time. This is also why tests can reuse the same ids freely.
  EXPECT_TRUE(client.send_line(request));
  return parse(client.read_line());
}

// Binary mode keeps the bytes as they are on disk, which the sha256 comparisons need. A file that
// cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Leaves an empty file at the path, making its folders first. An existing file is truncated, and
// the temporary stream closes at the end of the statement, so the file is ready for use on return.
void testing_write(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "";
}

// Uses lstat so that a link would be reported as itself and not as its target. The zeroed struct
// makes a failed call come out as mode 0, which matches none of the expected modes.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  // Drops the file type bits: a socket with mode 0600 gives 0600 here, with nothing of its type
  // left.
  return st.st_mode & 07777;
}

// A 20 by 10 rectangle on the XY plane, extruded by 5. The sketch has to come first because the
// extrusion refers to it as s1. Tests depend on the details: two operations applied, e1 as the
// second feature, and 5 as its starting distance.
constexpr const char* kBoxOps =
    R"([{"op":"add_feature","feature":{"id":"s1","type":"sketch","plane":{"base":"XY"},)"
    R"("profiles":[{"kind":"rect","width":20,"height":10}]}},)"
    R"({"op":"add_feature","feature":{"id":"e1","type":"extrude","sketch":"s1","distance":5}}])";

// Checks both ends of the server's life: what start() leaves for clients to find, with its
// permissions, and that stop() takes all of it away again.
TEST(ControlServer, PublishesItsEndpointForThisUserOnlyAndRemovesItAtStop) {
  ControlHarness h;
  ASSERT_TRUE(h.server);
  // A reference into the server is enough here, even for the checks after stop(), because the
  // harness still holds the server object.
  const auto& endpoint = h.server->endpoint();
  EXPECT_EQ(endpoint.control_file, h.home.per_user() / "control.json");
  EXPECT_EQ(std::filesystem::path(endpoint.endpoint).parent_path(), h.home.sockets());
  EXPECT_EQ(mode_of(endpoint.control_file), 0600u);
  EXPECT_EQ(mode_of(endpoint.endpoint), 0600u);
  EXPECT_EQ(mode_of(h.home.sockets()), 0700u);
  // The text is compared whole, so key order, the two-space indent and the absence of a final
  // newline are all fixed by this test.
  EXPECT_EQ(read_file(endpoint.control_file),
            "{\n  \"appVersion\": \"1.2.3\",\n  \"endpoint\": \"" + endpoint.endpoint + "\",\n  \"pid\": " +
                std::to_string(::getpid()) + ",\n  \"token\": \"" + endpoint.token + "\",\n  \"version\": 1\n}");
  ASSERT_TRUE(h.shell.control_clients);
  EXPECT_EQ(h.shell.control_clients(), std::optional<std::size_t>(0));

  h.server->stop();
  EXPECT_FALSE(std::filesystem::exists(endpoint.control_file));
  // symlink_status looks at the directory entry itself, so even a link with no target would count
  // as still being there.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(endpoint.endpoint)));
  EXPECT_FALSE(h.shell.control_clients);
}

TEST(ControlServer, TwoStartsGiveDifferentTokensAndSockets) {
  ControlHarness first;
  // Copied, not referenced, so that the first run's values are kept apart from the server they
  // came from. The first server is stopped before the second starts on the same shell.
  const ControlEndpoint a = first.server->endpoint();
  first.server->stop();
  auto second = ControlServer::start(first.shell);
  ASSERT_TRUE(second);
  EXPECT_NE(second->endpoint().token, a.token);
  EXPECT_NE(second->endpoint().endpoint, a.endpoint);
  second->stop();
}

TEST(ControlServer, StatusCountsThisRunsRecoverySnapshots) {
  ControlHarness h;
  auto client = h.admitted();
  // The lambda returns by value, so the recovery object is copied out before the temporary reply
  // that owns it is destroyed. Each use sends a new status request and so sees the present state.
  const auto recovery_of = [&] { return *call(*client, R"({"id":1,"method":"status"})").find("result")->find("recovery"); };
  EXPECT_FALSE(recovery_of().find("available")->as_bool());  // no recovery state yet

  auto recovery = std::make_shared<files::RecoveryState>();
  h.shell.states.manage(recovery);
  EXPECT_FALSE(recovery_of().find("available")->as_bool());  // recovery disabled: no store
  recovery->set_store(h.home.root() / "recovery", "s1");
  const json::Value created = call(*client, R"({"id":"n","method":"new_part","params":{"name":"Bracket"}})");
  const std::string model = created.find("result")->find("modelId")->as_string();
  call(*client, R"({"id":2,"method":"apply_operations","params":{"modelId":")" + model + R"(","ops":)" + kBoxOps + "}}");
  // The part now has edits but no snapshot has been written: the count is 0 and the model is
  // listed as lacking a current one. After the snapshot below the count becomes 1 and the list is
  // empty.
  json::Value r = recovery_of();
  EXPECT_TRUE(r.find("available")->as_bool());
  EXPECT_EQ(r.find("snapshots")->as_number().u64(), 0u);
  EXPECT_EQ(json::to_text(*r.find("unsavedWithoutCurrentSnapshot")), "[\"" + model + "\"]");

  auto written = recovery->snapshot(model, *h.store);
  // Two things can go wrong: the call fails, or it succeeds without writing a snapshot. The
  // message tells them apart, printing "none" for the second, where there is no error to read.
  ASSERT_TRUE(written && written.value()) << (written ? "none" : written.error().message);
  r = recovery_of();
  EXPECT_EQ(r.find("snapshots")->as_number().u64(), 1u);
  EXPECT_TRUE(r.find("unsavedWithoutCurrentSnapshot")->as_array().empty()) << json::to_text(r);
  // The reply is kept in a named value because the next line takes a reference deep inside it,
  // which would dangle if the reply were a temporary.
  const json::Value status = call(*client, R"({"id":3,"method":"status"})");
  const json::Value& autosave = *status.find("result")->find("models")->as_array().at(0).find("autosave");
  EXPECT_TRUE(autosave.find("upToDate")->as_bool()) << json::to_text(autosave);
  EXPECT_EQ(autosave.find("lastAutosavedAt")->as_number().u64(), written.value()->saved_at);
}

// Follows one part through a whole session and checks at each stage that what the client is told
// agrees with the store, the file and the events.
TEST(ControlServer, DrivesAPartFromHelloToSavedFile) {
  ControlHarness h;
  auto client = h.connect();
  ASSERT_TRUE(client->connected());
  // The client name is padded with spaces on purpose: the change events further down must carry it
  // trimmed, as "e2e".
  client->send_line(R"({"hello":{"client":"vantorel-mcp","token":")" + h.server->endpoint().token +
                    R"(","aiClient":{"name":"  e2e  ","version":"1"}}})");
  EXPECT_EQ(client->read_line(),
            R"({"hello":{"appVersion":"1.2.3","kernel":"vantorel-kernel","ok":true,"protocol":1}})");

  json::Value status = call(*client, R"({"id":1,"method":"status"})");
  EXPECT_EQ(status.find("id")->as_number().u64(), 1u);
  const json::Value& s = *status.find("result");
  EXPECT_EQ(s.find("appVersion")->as_string(), "1.2.3");
  EXPECT_EQ(s.find("models")->as_array().size(), 0u);
  EXPECT_TRUE(s.find("busy")->as_array().empty());
  EXPECT_FALSE(s.find("recovery")->find("available")->as_bool());

  json::Value created = call(*client, R"({"id":"n","method":"new_part","params":{"name":"Bracket"}})");
  ASSERT_NE(created.find("result"), nullptr) << json::to_text(created);
  const json::Value& part = *created.find("result");
  const std::string model = part.find("modelId")->as_string();
  EXPECT_EQ(part.find("document")->find("name")->as_string(), "Bracket");
  EXPECT_TRUE(part.find("operationId")->is_string());

  const std::string apply =
      R"({"id":2,"method":"apply_operations","params":{"modelId":")" + model + R"(","ops":)" + kBoxOps + "}}";
  json::Value applied = call(*client, apply);
  const json::Value& edit = *applied.find("result");
  EXPECT_TRUE(edit.find("committed")->as_bool()) << json::to_text(applied);
  EXPECT_EQ(edit.find("applied")->as_number().u64(), 2u);
  EXPECT_TRUE(edit.find("opErrors")->as_array().empty());

  // The part's state over the socket is the core's own snapshot.
  json::Value document = call(*client, R"({"id":3,"method":"get_document","params":{"modelId":")" + model + "\"}}");
  // Reads the store directly, without the socket, to have something independent to compare the
  // reply with.
  auto snapshot = core::document::part_snapshot(*h.store, model);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(*document.find("result")->find("document"), core::part::to_json_value(snapshot->document));
  // A read carries no operationId, while new_part above, which changes something, does.
  EXPECT_EQ(document.find("result")->find("operationId"), nullptr);

  json::Value rebuilt =
      call(*client, R"({"id":4,"method":"rebuild_part","params":{"modelId":")" + model + R"(","force":true}})");
  EXPECT_EQ(rebuilt.find("result")->find("report")->find("errors")->as_number().u64(), 0u) << json::to_text(rebuilt);

  // The path goes through ".." so that the reply has to show it resolved:
  // <root>/out/../bracket.vtpt must come back as <root>/bracket.vtpt.
  const std::string target = (h.home.root() / "out" / ".." / "bracket.vtpt").string();
  json::Value saved = call(*client, R"({"id":5,"method":"save_part","params":{"modelId":")" + model +
                                        R"(","path":")" + target + "\"}}");
  const json::Value& file = *saved.find("result");
  const std::string written = file.find("path")->as_string();
  EXPECT_EQ(std::filesystem::path(written), h.home.root() / "bracket.vtpt");  // canonical
  // Hashes the file found on disk, so the reported digest must describe the final bytes.
  EXPECT_EQ(file.find("sha256")->as_string(), base::codec::sha256_hex(read_file(written)));
  EXPECT_TRUE(h.paths->is_allowed(written));
  EXPECT_TRUE(h.paths->remembered().empty());  // an AI's grant lasts for this run only

  // Every change the client made reached the page, marked with its name; the save names the file it wrote.
  std::vector<std::string> saved_paths;
  for (const auto& [event, payload] : h.app->events_copy()) {
    if (event != "vantorel://model-changed") continue;
    const json::Value change = json::parse(payload).value();
    EXPECT_EQ(change.find("source")->as_string(), "e2e");
    const json::Value* path = change.find("savedPath");
    // A change without a savedPath is noted as "-", so one list shows the number of changes, their
    // order and which of them wrote a file. The status and get_document requests must add no
    // entry.
    saved_paths.push_back(path ? path->as_string() : "-");
  }
  // new_part, apply_operations, rebuild_part, save_part
  EXPECT_EQ(saved_paths, (std::vector<std::string>{"-", "-", "-", written}));
}

// A save gives the part the stem of its file as name, unless the two differ only in case. The
// rename moves the revision on, and the file must then hold the new name too.
TEST(ControlServer, APartSavedUnderAnotherFileNameTakesItInTheSameCall) {
  ControlHarness h;
  auto client = h.admitted();
  const json::Value created = call(*client, R"({"id":1,"method":"new_part","params":{"name":"Bracket"}})");
  const std::string model = created.find("result")->find("modelId")->as_string();
  call(*client, R"({"id":2,"method":"apply_operations","params":{"modelId":")" + model + R"(","ops":)" + kBoxOps + "}}");
  struct Row {
    const char* file;      // saved as, under the test's folder
    const char* name;      // the part's name after the save
    bool written_again;    // renamed, so the revision moved past the first write
  };
  // The rows run in order on one part, each starting from the name the last one left. "bracket"
  // against "Bracket" differs only in case, so nothing is renamed; "Pump housing" renames once,
  // and its repeat finds the name already right. Reordering the rows changes what they expect.
  const Row rows[] = {
      {"bracket.vtpt", "Bracket", false},          // the part's name in another case
      {"Pump housing.vtpt", "Pump housing", true},  // another name
      {"Pump housing.vtpt", "Pump housing", false}, // the same file again
      {"copy", "copy", true},                       // the extension appended
  };
  for (const Row& row : rows) {
    // Taken before the save, as the row's expectation is relative: one higher after a rename, the
    // same otherwise.
    const std::uint64_t revision = core::document::part_snapshot(*h.store, model)->report.revision;
    const std::string target = (h.home.root() / row.file).string();
    const json::Value saved =
        call(*client, R"({"id":3,"method":"save_part","params":{"modelId":")" + model + R"(","path":")" + target + "\"}}");
    const json::Value& file = *saved.find("result");
    const std::string written = file.find("path")->as_string();
    const auto now = core::document::part_snapshot(*h.store, model).value();
    EXPECT_EQ(now.document.name, row.name) << row.file;
    EXPECT_EQ(now.report.revision, revision + (row.written_again ? 1 : 0)) << row.file;
    // The answer is the file as it lies on disk, holding the name the part shows.
    EXPECT_EQ(file.find("revision")->as_number().u64(), now.report.revision) << row.file;
    EXPECT_EQ(file.find("sha256")->as_string(), base::codec::sha256_hex(read_file(written))) << row.file;
    // Searches for the name in quotes, so a longer name that merely contains it does not match.
    EXPECT_NE(read_file(written).find(std::string("\"") + row.name + "\""), std::string::npos) << row.file;
    // Relies on the save's change being the newest event, so no other request may come between the
    // save and this line.
    const json::Value change = json::parse(h.app->events_copy().back().second).value();
    EXPECT_EQ(*change.find("savedPath"), json::Value(written)) << row.file;
    EXPECT_EQ(*change.find("summary")->find("name"), json::Value(row.name)) << row.file;
  }
}

TEST(ControlServer, AnAssemblyOrADrawingSavedUnderAnotherFileNameTakesItAndIsAnnounced) {
  ControlHarness h;
  auto client = h.admitted();
  const json::Value created = call(*client, R"({"id":1,"method":"new_part","params":{"name":"Bracket"}})");
  const std::string part = created.find("result")->find("modelId")->as_string();
  call(*client, R"({"id":2,"method":"apply_operations","params":{"modelId":")" + part + R"(","ops":)" + kBoxOps + "}}");
  // A drawing is saved only once its part is.
  call(*client, R"({"id":3,"method":"save_part","params":{"modelId":")" + part + R"(","path":")" +
                    (h.home.root() / "bracket.vtpt").string() + "\"}}");
  const std::string drawing =
      call(*client, R"({"id":4,"method":"new_drawing","params":{"source":")" + part + R"(","name":"Bracket drawing"}})")
          .find("result")->find("modelId")->as_string();
  const std::string assembly = call(*client, R"({"id":5,"method":"new_assembly","params":{"name":"Frame"}})")
                                   .find("result")->find("modelId")->as_string();
  // Holds a pointer to the model's id, so rows can alternate between the two models; the id
  // strings must outlive the table.
  struct Row {
    const std::string* model;
    const char* file;      // saved as, under the test's folder
    const char* name;      // the model's name after the save
    bool written_again;    // renamed, so the revision moved past the first write
    const char* event;     // the change the page hears
  };
  constexpr const char* kModel = "vantorel://model-changed";
  constexpr const char* kDrawing = "vantorel://drawing-changed";
  // Each model carries its name from row to row. The drawing becomes "sheet" in the fourth row, so
  // "Sheet.VTDRW" in the fifth matches it apart from case: a different file is written, but the
  // name and revision stay.
  const Row rows[] = {
      {&assembly, "frame.vtasm", "Frame", false, kModel},              // the name in another case
      {&assembly, "Bench frame.vtasm", "Bench frame", true, kModel},   // another name
      {&assembly, "Bench frame.vtasm", "Bench frame", false, kModel},  // the same file again
      {&drawing, "sheet", "sheet", true, kDrawing},                    // the extension appended
      {&drawing, "Sheet.VTDRW", "sheet", false, kDrawing},             // another file, the name in another case
      {&drawing, "Bracket sheet.vtdrw", "Bracket sheet", true, kDrawing},
  };
  // Asks over the socket, since this test needs the same description for an assembly and a
  // drawing. The result is copied out of the temporary reply.
  const auto describe = [&](const std::string& id) {
    return *call(*client, R"({"id":6,"method":"get_model","params":{"modelId":")" + id + "\"}}").find("result");
  };
  for (const Row& row : rows) {
    const std::uint64_t revision = describe(*row.model).find("revision")->as_number().u64();
    const std::string target = (h.home.root() / row.file).string();
    const json::Value saved = call(*client, R"({"id":7,"method":"save_part","params":{"modelId":")" + *row.model +
                                                R"(","path":")" + target + "\"}}");
    const json::Value* file = saved.find("result");
    ASSERT_NE(file, nullptr) << row.file << ": " << json::to_text(saved);
    const std::string written = file->find("path")->as_string();
    const json::Value now = describe(*row.model);
    EXPECT_EQ(now.find("name")->as_string(), row.name) << row.file;
    EXPECT_EQ(now.find("revision")->as_number().u64(), revision + (row.written_again ? 1 : 0)) << row.file;
    // A rename is itself a change, so the model is clean here only if the renamed state was saved
    // as well.
    EXPECT_EQ(now.find("dirty")->as_bool(), false) << row.file;
    // The answer is the file as it lies on disk, holding the name the model shows.
    EXPECT_EQ(file->find("revision")->as_number().u64(), revision + (row.written_again ? 1 : 0)) << row.file;
    EXPECT_EQ(file->find("sha256")->as_string(), base::codec::sha256_hex(read_file(written))) << row.file;
    EXPECT_NE(read_file(written).find(std::string("\"") + row.name + "\""), std::string::npos) << row.file;
    // Binding by value copies the pair, which is needed because the vector it comes from is gone
    // after this statement.
    const auto [event, payload] = h.app->events_copy().back();
    EXPECT_EQ(event, row.event) << row.file;
    const json::Value change = json::parse(payload).value();
    // The announced path must equal the recorded one character for character. The path in the
    // reply may be spelled differently, so it is compared only after both are resolved.
    EXPECT_EQ(*change.find("savedPath"), *now.find("sourcePath")) << row.file;
    EXPECT_EQ(std::filesystem::weakly_canonical(change.find("savedPath")->as_string()),
              std::filesystem::weakly_canonical(written)) << row.file;
    EXPECT_EQ(*change.find("summary")->find("name"), json::Value(row.name)) << row.file;
  }
}

// A model of one kind made over the socket: its id. A drawing is made of a
// part saved as bracket.vtpt.
std::string make_model(LineClient& client, const std::filesystem::path& folder, const std::string& kind,
                       const std::string& name) {
  if (kind == "part") {
    const std::string id = call(client, R"({"id":1,"method":"new_part","params":{"name":")" + name + "\"}}")
                               .find("result")->find("modelId")->as_string();
    call(client, R"({"id":2,"method":"apply_operations","params":{"modelId":")" + id + R"(","ops":)" + kBoxOps + "}}");
    return id;
  }
  if (kind == "assembly") {
    return call(client, R"({"id":3,"method":"new_assembly","params":{"name":")" + name + "\"}}")
        .find("result")->find("modelId")->as_string();
  }
  // A drawing needs a saved part as its source, so one is made by calling this function again. The
  // drawing's name goes into the part's file: for "A" it is "bracket A.vtpt". Two drawings made in
  // one folder therefore do not compete for the same part file, which the server would refuse.
  const std::string part = make_model(client, folder, "part", "Bracket " + name);
  call(client, R"({"id":4,"method":"save_part","params":{"modelId":")" + part + R"(","path":")" +
                   (folder / ("bracket " + name + ".vtpt")).string() + "\"}}");
  return call(client, R"({"id":5,"method":"new_drawing","params":{"source":")" + part + R"(","name":")" + name + "\"}}")
      .find("result")->find("modelId")->as_string();
}

// save_part serves all three kinds of model. The whole reply is returned, because callers look for
// an error as often as for a result.
json::Value save(LineClient& client, const std::string& model, const std::filesystem::path& path) {
  return call(client, R"({"id":6,"method":"save_part","params":{"modelId":")" + model + R"(","path":")" +
                          path.string() + "\"}}");
}

// Expects the id of an open model: the result is dereferenced without a check, and an error reply
// has none.
json::Value model_of(LineClient& client, const std::string& model) {
  return *call(client, R"({"id":7,"method":"get_model","params":{"modelId":")" + model + "\"}}").find("result");
}

// Two open models must not share a file. The refusal has to leave both models and the file
// untouched, and it has to work when the path reaches the file through a link.
TEST(ControlServer, ASaveOntoTheFileOfAnotherOpenModelIsRefusedNamingIt) {
  struct Row {
    const char* kind;
    const char* extension;
    bool through_link;  // the client's path is a link to the held file
  };
  const Row rows[] = {
      {"part", ".vtpt", false},     {"part", ".vtpt", true},      {"assembly", ".vtasm", false},
      {"assembly", ".vtasm", true}, {"drawing", ".vtdrw", false}, {"drawing", ".vtdrw", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + (row.through_link ? " through a link" : ""));
    // A new harness for each row, so the fixed file names and the link can be used again without
    // meeting models from the row before.
    ControlHarness h;
    auto client = h.admitted(R"({"name":"e2e"})");
    const std::filesystem::path folder = h.home.root();
    const std::filesystem::path held = folder / (std::string("bee0") + row.extension);
    // B, saved by the user's side, takes its file's name.
    const std::string b = make_model(*client, folder, row.kind, "B");
    ASSERT_NE(save(*client, b, held).find("result"), nullptr);
    // The full description and the file's bytes are kept, so any later difference in B shows, not
    // just one in its name.
    const json::Value b_before = model_of(*client, b);
    ASSERT_EQ(b_before.find("name")->as_string(), "bee0");
    const std::string bytes = read_file(held);

    const std::string a = make_model(*client, folder, row.kind, "A");
    std::filesystem::path given = held;
    if (row.through_link) {
      given = folder / (std::string("alias") + row.extension);
      std::filesystem::create_symlink(held, given);
    }
    const json::Value refused = save(*client, a, given);
    const json::Value* error = refused.find("error");
    ASSERT_NE(error, nullptr) << json::to_text(refused);
    EXPECT_EQ(error->find("code")->as_string(), "bad_request");
    // The message repeats the path as the client gave it, so for a link it names alias.vtpt, while
    // the name and id in it are those of the model that holds the file.
    EXPECT_EQ(error->find("message")->as_string(),
              "cannot save to " + given.string() + ": it is the file of the open " + row.kind +
                  " \"bee0\" (model " + b + "); save under another name, or close \"bee0\" first");
    // B is still saved in its file, which still holds it; A is still unsaved, under its own name.
    EXPECT_EQ(read_file(held), bytes);
    EXPECT_EQ(model_of(*client, b), b_before);
    const json::Value a_now = model_of(*client, a);
    EXPECT_EQ(a_now.find("name")->as_string(), "A");
    EXPECT_EQ(a_now.find("sourcePath")->as_string(), "");
    // Saved elsewhere, A takes that file.
    ASSERT_NE(save(*client, a, folder / (std::string("bee1") + row.extension)).find("result"), nullptr);
    EXPECT_EQ(model_of(*client, a).find("name")->as_string(), "bee1");
  }
}

// An ordinary edit after an undo would empty the redo list. The rename made by a save must not,
// and redoing must not bring the old name back.
TEST(ControlServer, TheRenameAfterASaveUnderAnotherNameKeepsTheRedoList) {
  struct Row {
    const char* file;   // saved as, after three edits and some undos
    int undone;         // of the three edits
    const char* name;   // the part's name after the save
  };
  const Row rows[] = {
      {"copy-for-review.vtpt", 3, "copy-for-review"},
      {"copy-for-review.vtpt", 1, "copy-for-review"},
      {"Stepper.vtpt", 2, "Stepper"},  // its own file: nothing renamed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " after " + std::to_string(row.undone) + " undos");
    ControlHarness h;
    auto client = h.admitted(R"({"name":"e2e"})");
    const std::string part = make_model(*client, h.home.root(), "part", "Stepper");
    ASSERT_NE(save(*client, part, h.home.root() / "Stepper.vtpt").find("result"), nullptr);
    // Three separate edits on top of the original distance 5, giving 6, 7 and 8. With 3 undos the
    // part is back at 5 and redo goes through 6, 7, 8; with 1 undo it stands at 7 and a single
    // redo gives 8.
    for (int distance = 6; distance <= 8; ++distance) {
      const json::Value edited = call(*client, R"({"id":8,"method":"apply_operations","params":{"modelId":")" + part +
                                                   R"(","ops":[{"op":"update_feature","id":"e1","patch":{"distance":)" +
                                                   std::to_string(distance) + "}}]}}");
      ASSERT_TRUE(edited.find("result")->find("committed")->as_bool()) << json::to_text(edited);
    }
    // Builds undo and redo requests alike, as they differ only in the method name.
    const auto history = [&](const char* method) {
      return call(*client, std::string(R"({"id":9,"method":")") + method + R"(","params":{"modelId":")" + part + "\"}}");
    };
    for (int i = 0; i < row.undone; ++i) ASSERT_NE(history("undo").find("result"), nullptr);
    ASSERT_NE(save(*client, part, h.home.root() / row.file).find("result"), nullptr);
    EXPECT_EQ(model_of(*client, part).find("name")->as_string(), row.name);
    for (int i = 0; i < row.undone; ++i) {
      const json::Value redone = history("redo");
      ASSERT_NE(redone.find("result"), nullptr) << i << ": " << json::to_text(redone);
      // The name is checked after every redo, since a step that restored an older whole document
      // would bring "Stepper" back.
      EXPECT_EQ(redone.find("result")->find("document")->find("name")->as_string(), row.name);
    }
    // One redo more than was undone must fail, which shows that the rename added no step of its
    // own to the list.
    const json::Value past_the_end = history("redo");
    const json::Value* last = past_the_end.find("error");
    ASSERT_NE(last, nullptr) << json::to_text(past_the_end);
    EXPECT_EQ(last->find("message")->as_string(), "nothing to redo");
    const json::Value document = *call(*client, R"({"id":10,"method":"get_document","params":{"modelId":")" + part + "\"}}")
                                      .find("result")->find("document");
    // The extrusion is the second feature. Whatever the number of undos, redoing them all must end
    // at the last edit, 8.
    EXPECT_EQ(json::to_text(*document.find("features")->as_array().at(1).find("distance")), "8");
  }
}

// When the client saves through a link, the link and its target have different stems. The name
// must follow whichever path the model records as its sourcePath.
TEST(ControlServer, AModelsNameAgreesWithTheFileItRecordsAfterASave) {
  ControlHarness h;
  auto client = h.admitted(R"({"name":"e2e"})");
  const std::filesystem::path root = h.home.root();
  std::filesystem::create_directories(root / "targets");
  struct Row {
    const char* kind;
    const char* alias;   // the path the client names
    const char* target;  // the file the link names, or none for no link
    const char* name;    // the model's name after the save
    const char* recorded;  // its sourcePath, in the test's folder
  };
  // An assembly records the resolved target and is named after it, so asm-alias.vtasm gives
  // "asm-target". A part and a drawing record the path as given and take the link's own name.
  const Row rows[] = {
      {"assembly", "asm-alias.vtasm", "targets/asm-target.vtasm", "asm-target", "targets/asm-target.vtasm"},
      {"part", "part-alias.vtpt", "targets/part-target.vtpt", "part-alias", "part-alias.vtpt"},
      {"drawing", "sheet-alias.vtdrw", "targets/sheet-target.vtdrw", "sheet-alias", "sheet-alias.vtdrw"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.alias);
    // The target exists but is empty before the save, so whatever is found in it afterwards was
    // written by the save.
    testing_write(root / row.target);
    std::filesystem::create_symlink(root / row.target, root / row.alias);
    const std::string model = make_model(*client, root, row.kind, "M");
    ASSERT_NE(save(*client, model, root / row.alias).find("result"), nullptr);
    const json::Value now = model_of(*client, model);
    EXPECT_EQ(now.find("name")->as_string(), row.name);
    EXPECT_EQ(std::filesystem::path(now.find("sourcePath")->as_string()), root / row.recorded);
    // Reads the target and not the link: the content must have arrived in the file behind the
    // link, with the name the model shows.
    EXPECT_NE(read_file(root / row.target).find(std::string("\"name\": \"") + row.name + "\""), std::string::npos);
  }
  // Another kind's extension is refused, and the part keeps its name.
  const std::string part = make_model(*client, root, "part", "bee3");
  const json::Value refused = save(*client, part, root / "bee3.vtasm");
  ASSERT_NE(refused.find("error"), nullptr) << json::to_text(refused);
  EXPECT_EQ(refused.find("error")->find("message")->as_string(),
            "cannot save a part as " + (root / "bee3.vtasm").string() +
                ": .vtasm files hold assemblies; a part's file ends in .vtpt");
  // Neither the path as given nor one with the part's own extension added may appear, so the
  // refusal has to come before anything is written.
  EXPECT_FALSE(std::filesystem::exists(root / "bee3.vtasm.vtpt"));
  EXPECT_FALSE(std::filesystem::exists(root / "bee3.vtasm"));
  EXPECT_EQ(model_of(*client, part).find("name")->as_string(), "bee3");
}

TEST(ControlServer, RefusesAWrongTokenWithOneLineAndCloses) {
  ControlHarness h;
  const std::string token = h.server->endpoint().token;
  std::string near = token;
  // Picks a last character that is sure to differ: "a" becomes "b" and anything else becomes "a".
  // The result has the right length and is wrong in one place only.
  near.back() = near.back() == 'a' ? 'b' : 'a';
  // Covers a token wrong at its end, one short of its first character, a number, a right token
  // outside the "hello" object, text that is not JSON, and an array. All must get the very same
  // reply.
  const std::vector<std::string> hellos = {
      R"({"hello":{"token":")" + near + "\"}}", R"({"hello":{"token":")" + token.substr(1) + "\"}}",
      R"({"hello":{"token":5}})", R"({"token":")" + token + "\"}", "not json", "[1,2]"};
  for (const std::string& hello : hellos) {
    auto client = h.connect();
    client->send_line(hello);
    EXPECT_EQ(client->read_line(), R"({"error":{"code":"unauthorized","message":"invalid token"},"hello":{"ok":false}})")
        << hello;
    // After the refusal no further line may arrive, and the wait is limited to two seconds.
    EXPECT_EQ(client->read_line(std::chrono::milliseconds(2000)), std::nullopt) << hello;
  }
  EXPECT_EQ(h.server->connected_clients(), 0u);
}

TEST(ControlServer, SkipsBlankLinesAndCarriageReturnsBeforeTheHello) {
  ControlHarness h;
  auto client = h.connect();
  // Sent raw so that the test decides the line endings: empty lines, lines of only blanks, and a
  // hello followed by two carriage returns. The first reply must already be the one to the hello.
  client->send("\r\n   \n\t\r\n{\"hello\":{\"token\":\"" + h.server->endpoint().token + "\"}}\r\r\n");
  EXPECT_EQ(parse(client->read_line()).find("hello")->find("ok")->as_bool(), true);
  // The request has no id, and the reply says so with a null id instead of being an error.
  EXPECT_EQ(call(*client, R"({"method":"list_models"})"), *json::parse(R"({"id":null,"result":[]})"));
}

TEST(ControlServer, AnswersEnvelopeFaultsAndKeepsTheSession) {
  ControlHarness h;
  auto client = h.admitted();
  struct Case {
    const char* line;
    const char* reply;
  };
  // No model is ever opened here, so the rows also fix the order of the checks. The relative path
  // and the wrong "ops" are reported for "m1" although no such model is open, so parameters are
  // checked before the model is looked up. Method names are case-sensitive, null params count as
  // none given, and an array as request gets a null id.
  const Case cases[] = {
      {R"({"id":7,"method":"x"})", R"({"error":{"code":"unknown_method","message":"unknown method 'x'"},"id":7})"},
      {R"({"id":8,"method":"Status"})", R"({"error":{"code":"unknown_method","message":"unknown method 'Status'"},"id":8})"},
      {R"({"id":9})", R"({"error":{"code":"bad_request","message":"missing 'method'"},"id":9})"},
      {R"([1])", R"({"error":{"code":"bad_request","message":"missing 'method'"},"id":null})"},
      {R"({"id":10,"method":"get_document","params":null})",
       R"({"error":{"code":"bad_request","message":"missing string parameter 'modelId'"},"id":10})"},
      {R"({"id":11,"method":"get_document","params":{"modelId":3}})",
       R"({"error":{"code":"bad_request","message":"parameter 'modelId' must be a string"},"id":11})"},
      {R"({"id":12,"method":"save_part","params":{"modelId":"m1","path":"rel/a.vtpt"}})",
       R"({"error":{"code":"bad_request","message":"path must be absolute"},"id":12})"},
      {R"({"id":13,"method":"get_document","params":{"modelId":"m404"}})",
       R"({"error":{"code":"not_found","message":"no open model with id 'm404'"},"id":13})"},
      {R"({"id":14,"method":"apply_operations","params":{"modelId":"m1","ops":{}}})",
       R"({"error":{"code":"bad_request","message":"missing array parameter 'ops'"},"id":14})"},
      {R"({"id":15,"method":"new_part","params":{"requestId":""}})",
       R"({"error":{"code":"bad_request","message":"requestId must be a non-empty string of at most 200 characters"},"id":15})"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(*client, c.line), *json::parse(c.reply)) << c.line;

  // Kept out of the table because only the start of the message is fixed. rfind with position 0 is
  // a prefix test, and the id is null because none could be read from the broken line.
  client->send_line("{\"id\":");
  const json::Value invalid = parse(client->read_line());
  EXPECT_TRUE(invalid.find("id")->is_null());
  EXPECT_EQ(invalid.find("error")->find("message")->as_string().rfind("invalid JSON: ", 0), 0u);
  EXPECT_TRUE(h.store->model_ids().empty());  // nothing refused ran
}

TEST(ControlServer, CountsAndNamesClientsAsTheyComeAndGo) {
  ControlHarness h;
  // The three clients differ in how they name themselves: an object with a string, an object whose
  // name is a number, and an array. The second is counted but has no name to show, so two clients
  // give only ["A"]; the array gives "B".
  auto a = h.admitted(R"({"name":"A"})");
  auto unnamed = h.admitted(R"({"name":5})");
  auto b = h.admitted(R"(["B","2"])");
  EXPECT_EQ(h.server->connected_clients(), 3u);
  a->close();
  // The count drops before the leave is announced: wait for the event.
  std::vector<std::string> payloads;
  // Waits at most about five seconds, 500 rounds of 10 ms. The list is emptied each round because
  // events_copy returns the whole history again.
  for (int i = 0; i < 500; ++i) {
    payloads.clear();
    for (const auto& [event, payload] : h.app->events_copy()) {
      if (event == "vantorel://control-clients") payloads.push_back(payload);
    }
    if (payloads.size() >= 4) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(h.server->connected_clients(), 2u);
  // The loop also stops on more than four, so the exact count is checked here: three arrivals and
  // one departure. It is an ASSERT because the lines below index the list.
  ASSERT_EQ(payloads.size(), 4u);
  EXPECT_EQ(payloads[0], R"({"clients":1,"names":["A"]})");
  EXPECT_EQ(payloads[1], R"({"clients":2,"names":["A"]})");
  EXPECT_EQ(payloads[2], R"({"clients":3,"names":["A","B"]})");
  EXPECT_EQ(payloads[3], R"({"clients":2,"names":["B"]})");
}

}  // namespace
}  // namespace vantorel::shell::control
