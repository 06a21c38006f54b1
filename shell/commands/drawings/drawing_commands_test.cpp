#include "shell/commands/drawings/drawing_commands.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/document/drawings/testing/drawings_test_support.hpp"
#include "shell/commands/drawings/drawing_changed.hpp"
#include "shell/commands/frame_test_support.hpp"
#include "shell/commands/testing/stand_in_app.hpp"

namespace vantorel::shell::commands::drawings {
namespace {

using frame::testing::CommandShell;
using frame::testing::Log;
using frame::testing::parse;
using frame::testing::written_keys;
namespace doc = core::document;
namespace json = base::json;
namespace fs = std::filesystem;

// Compared as an ordered list, so a member that moves fails like one that is missing. The order is
// not alphabetical, unlike the keys of the change event.
const std::vector<std::string> kStateKeys = {"modelId", "revision",   "dirty",      "document", "sheets",
                                             "views",   "sourceModelId", "sourceRevision", "sourceKind", "warnings"};

// A command shell holding one part and one drawing made of it. Both ids are kept: `drawing` for
// the normal calls, `part` for calls that must be refused because the model is no drawing.
struct DrawingShell : CommandShell {
  std::string part;
  std::string drawing;
  DrawingShell() {
    part = doc::testing::open_holed_block(*store);
    const Log::Entry made = call("new_drawing", R"({"source":")" + part + R"(","name":"Plan"})");
    // EXPECT rather than ASSERT: the ASSERT macros return from the enclosing function, which a
    // constructor does not allow.
    EXPECT_EQ(made.kind, Log::Entry::kResolved) << made.json;
    drawing = parse(made.json).find("modelId")->as_string();
  }
  // `ops` is the raw text of a JSON array. `extra` is pasted in just before the closing brace, so
  // it must bring its own leading comma: `,"dryRun":true` gives
  // {"modelId":…,"ops":[…],"dryRun":true}.
  Log::Entry batch(const std::string& ops, const std::string& extra = "") {
    return call("apply_drawing_operations", R"({"modelId":")" + drawing + R"(","ops":)" + ops + extra + "}");
  }
  // Fits the commands that need nothing but the model id: get, undo and redo.
  Log::Entry step(const char* command) { return call(command, R"({"modelId":")" + drawing + R"("})"); }
  // Reads through get_drawing, which sends no event, so it can be called between steps without
  // shifting the event counts.
  std::uint64_t revision() { return parse(step("get_drawing").json).find("revision")->as_number().u64(); }
};

TEST(DrawingCommands, NewAndGetAnswerTheStateInItsOrderAndOnlyNewAnnounces) {
  DrawingShell s;
  // The constructor's new_drawing left exactly two entries: the event at 0, then the answer at 1.
  const auto entries = s.log->copy();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, kDrawingChangedEvent);
  EXPECT_EQ(written_keys(entries[1].json), kStateKeys);
  // No "source" member: a change made by the page's own command names no author.
  EXPECT_EQ(written_keys(entries[0].json), (std::vector<std::string>{"modelId", "revision", "summary"}));
  const Log::Entry got = s.step("get_drawing");
  EXPECT_EQ(written_keys(got.json), kStateKeys);
  // Every projected edge is listed, with whether the sheet draws it.
  EXPECT_NE(got.json.find(R"("drawn":false)"), std::string::npos);
  EXPECT_NE(got.json.find(R"("drawn":true)"), std::string::npos);
  // Still the one event from new_drawing; the get added none.
  EXPECT_EQ(s.log->events().size(), 1u);
}

TEST(DrawingCommands, BatchesUndoAndRedoAnnounceEachStoredChangeBeforeAnswering) {
  DrawingShell s;
  const std::uint64_t start = s.revision();
  // An empty batch is accepted, not refused, but it commits nothing and leaves the revision alone.
  const Log::Entry empty = s.batch("[]");
  EXPECT_TRUE(empty.json.ends_with(R"(,"applied":0,"committed":false,"dryRun":false})")) << empty.json.substr(0, 80);
  const Log::Entry dry = s.batch(R"([{"op":"rename_drawing","name":"Dry"}])", R"(,"dryRun":true)");
  // A dry run counts its operation as applied although nothing is stored; "committed" is what
  // tells the two apart.
  EXPECT_TRUE(dry.json.ends_with(R"(,"applied":1,"committed":false,"dryRun":true})"));
  EXPECT_EQ(*parse(dry.json).find("dirty"), json::Value(true));
  EXPECT_EQ(s.revision(), start);

  // Two good renames stand before the bad operation, to show that a batch is all or nothing: the
  // error gives the zero-based index 2, and the revision stays at `start`.
  const Log::Entry failing = s.batch(R"([{"op":"rename_drawing","name":"X"},{"op":"rename_drawing","name":"Y"},{"op":"nope"}])");
  const json::Value body = parse(failing.json);
  EXPECT_EQ(*body.find("opIndex"), json::Value(2));
  EXPECT_TRUE(body.find("message")->as_string().starts_with("op 2: invalid op: ")) << failing.json;
  EXPECT_EQ(*body.find("hint"), json::Value("nothing was applied; fix this op and resend the whole batch"));
  EXPECT_EQ(s.revision(), start);
  EXPECT_EQ(s.log->events().size(), 1u);  // new_drawing's only

  // A null "dryRun" counts as false, so this batch is committed.
  const Log::Entry added = s.batch(R"([{"op":"add_sheet"}])", R"(,"dryRun":null)");
  ASSERT_EQ(added.kind, Log::Entry::kResolved) << added.json;
  EXPECT_TRUE(added.json.ends_with(R"(,"applied":1,"committed":true,"dryRun":false})"));
  const auto entries = s.log->copy();
  // The last entry is the answer itself, so the one before it is the event.
  EXPECT_EQ(entries[entries.size() - 2].name, kDrawingChangedEvent);
  EXPECT_EQ(*parse(entries[entries.size() - 2].json).find("revision"), json::Value(start + 1));
  // Counted with the added sheet in place: undo must give one fewer, and redo this number again.
  const std::size_t sheets = parse(added.json).find("sheets")->as_array().size();

  const Log::Entry undone = s.step("drawing_undo");
  ASSERT_EQ(undone.kind, Log::Entry::kResolved) << undone.json;
  EXPECT_EQ(written_keys(undone.json), kStateKeys);
  EXPECT_EQ(parse(undone.json).find("sheets")->as_array().size(), sheets - 1);
  const Log::Entry redone = s.step("drawing_redo");
  EXPECT_EQ(parse(redone.json).find("sheets")->as_array().size(), sheets);
  // Undo does not restore the old revision number. Each stored step raises it by one: the added
  // sheet gives start + 1, the undo start + 2 and the redo start + 3.
  EXPECT_EQ(*parse(redone.json).find("revision"), json::Value(start + 3));
  EXPECT_EQ(s.step("drawing_redo").json, R"({"code":"bad_request","message":"nothing to redo"})");
  // One event each for new_drawing, the added sheet, the undo and the redo. The empty, dry and
  // failing batches and the refused redo add none.
  EXPECT_EQ(s.log->events().size(), 4u);
}

TEST(DrawingCommands, HistoryKeepsOneHundredSteps) {
  DrawingShell s;
  // One batch more than the history holds, each with a different name. The 101st pushes out the
  // oldest step, so 100 undos succeed and the next is refused.
  for (int i = 0; i < 101; ++i) {
    ASSERT_EQ(s.batch(R"([{"op":"rename_drawing","name":"n)" + std::to_string(i) + R"("}])").kind,
              Log::Entry::kResolved);
  }
  for (int i = 0; i < 100; ++i) ASSERT_EQ(s.step("drawing_undo").kind, Log::Entry::kResolved) << i;
  EXPECT_EQ(s.step("drawing_undo").json, R"({"code":"bad_request","message":"nothing to undo"})");
  // The refused undo sends no event, which leaves 1 + 101 + 100 = 202.
  EXPECT_EQ(s.log->events().size(), 1u + 101u + 100u);
}

TEST(DrawingCommands, RefusalsAnswerInTheirOrderAndChangeNothing) {
  DrawingShell s;
  // Left without its closing brace, so that each case can add its members and close the object
  // itself.
  const std::string m = R"({"modelId":")" + s.drawing + "\"";
  const std::string grant =
      R"({"code":"bad_request","message":"this path was not chosen in a file dialog, dropped on the window or )"
      R"(opened from the OS in this session: choose the file again"})";
  struct Case {
    const char* command;
    std::string payload;
    std::string answer;
  };
  // The export cases fix the order of the checks. An ungranted path is refused before its unknown
  // format "png"; the unknown " pdfx " is refused before the missing path; and the missing path is
  // refused before the unknown model m404. A relative path gets the same refusal as an ungranted
  // one. Wrongly typed arguments are answered with a plain string, the other refusals with an
  // object.
  const Case cases[] = {
      {"apply_drawing_operations", m + R"(,"ops":{}})",
       R"("invalid args `ops` for command `apply_drawing_operations`: invalid type: map, expected a sequence")"},
      {"apply_drawing_operations", m + R"(,"ops":[],"dryRun":"yes"})",
       R"("invalid args `dryRun` for command `apply_drawing_operations`: invalid type: string \"yes\", expected a boolean")"},
      {"drawing_undo", R"({"modelId":")" + s.part + R"("})",
       R"({"code":"bad_request","hint":"use new_drawing to make a drawing of a part, assembly or STEP model","message":"model ')" +
           s.part + R"(' is not a drawing"})"},
      {"drawing_redo", R"({"modelId":"m404"})", R"({"code":"not_found","message":"no open model with id 'm404'"})"},
      {"export_drawing", m + R"(,"format":" pdfx "})",
       R"x({"code":"bad_request","message":"unknown drawing format ' pdfx ' (use \"pdf\", \"dxf\" or \"svg\")"})x"},
      {"export_drawing", m + R"(,"path":"/tmp/ungranted/plan.pdf","format":"png"})", grant},
      {"export_drawing", m + R"(,"path":"plan.pdf","format":"pdf"})", grant},
      {"export_drawing", R"({"modelId":"m404","format":"PDF"})",
       R"({"code":"bad_request","hint":"the UI shows a Save dialog when no path is given","message":"export_drawing needs a path"})"},
  };
  for (const Case& c : cases) {
    const Log::Entry answer = s.call(c.command, c.payload);
    EXPECT_EQ(answer.kind, Log::Entry::kRejected) << c.payload;
    EXPECT_EQ(answer.json, c.answer) << c.payload;
  }
  EXPECT_FALSE(fs::exists("/tmp/ungranted/plan.pdf"));
  EXPECT_EQ(s.log->events().size(), 1u);
}

TEST(DrawingCommands, ExportWritesOneFilePerSheetBesideTheGrantedPath) {
  DrawingShell s;
  ASSERT_EQ(s.batch(R"([{"op":"add_sheet"}])").kind, Log::Entry::kResolved);
  // mkdtemp writes the final name over the X's, so it needs a writable string and not a literal.
  std::string templ = (fs::temp_directory_path() / "vantorel-export-XXXXXX").string();
  const fs::path dir = mkdtemp(templ.data());
  const std::string svg = (dir / "plan.svg").string();
  // Only plan.svg is granted, yet plan-1.svg and plan-2.svg are written: the grant of the chosen
  // name covers the numbered files made from it.
  s.access->grant(svg, false);
  const Log::Entry both = s.call("export_drawing", R"({"modelId":")" + s.drawing + R"(","path":")" + svg +
                                                       R"(","format":"Svg"})");
  ASSERT_EQ(both.kind, Log::Entry::kResolved) << both.json;
  EXPECT_EQ(written_keys(both.json), (std::vector<std::string>{"path", "bytes", "files"}));
  const json::Value answer = parse(both.json);
  const std::string first = (dir / "plan-1.svg").string();
  const std::string second = (dir / "plan-2.svg").string();
  // With several files, "path" names the first one and "bytes" is the sum over all of them.
  EXPECT_EQ(*answer.find("path"), json::Value(first));
  EXPECT_EQ(*answer.find("files"), json::Value(json::Value::Array{json::Value(first), json::Value(second)}));
  EXPECT_EQ(answer.find("bytes")->as_number().u64(), fs::file_size(first) + fs::file_size(second));

  // Granted without an extension; the export adds ".pdf" to the name and still accepts the grant.
  // The format is matched without regard to case or surrounding spaces.
  const std::string pdf = (dir / "plan").string();
  s.access->grant(pdf, false);
  const Log::Entry one = s.call("export_drawing", R"({"modelId":")" + s.drawing + R"(","path":")" + pdf +
                                                      R"(","format":" PDF "})");
  ASSERT_EQ(one.kind, Log::Entry::kResolved) << one.json;
  // A PDF takes both sheets in one file, so the answer has no "files" member.
  EXPECT_EQ(one.json, R"({"path":")" + pdf + R"(.pdf","bytes":)" + std::to_string(fs::file_size(pdf + ".pdf")) + "}");
  // Sheet ids are case-sensitive: "S1" does not find "s1", and the refusal lists the ids there
  // are.
  const Log::Entry missing_sheet = s.call("export_drawing", R"({"modelId":")" + s.drawing + R"(","path":")" + pdf +
                                                                R"(","format":"pdf","sheet":"S1"})");
  EXPECT_TRUE(missing_sheet.json.starts_with(R"({"code":"bad_request","message":"no sheet 'S1' (sheets: s1, )"))
      << missing_sheet.json;
  // new_drawing and the added sheet; neither the exports nor the refused one sent anything.
  EXPECT_EQ(s.log->events().size(), 2u);
  fs::remove_all(dir);
}

TEST(DrawingChanged, PayloadSortedWithSourceAndFailuresLoggedWithoutSending) {
  DrawingShell s;
  // The source is given but holds no name, which is not the same as no source: the payload then
  // says "AI assistant".
  auto payload = drawing_changed_payload(*s.store, s.drawing, std::optional<std::string>());
  ASSERT_TRUE(payload);
  EXPECT_EQ(written_keys(*payload), (std::vector<std::string>{"modelId", "revision", "source", "summary"}));
  EXPECT_EQ(*parse(*payload).find("source"), json::Value("AI assistant"));
  // The summary of a drawing that was never saved.
  const json::Value summary = *parse(*payload).find("summary");
  EXPECT_EQ(*summary.find("kind"), json::Value("drawing"));
  EXPECT_EQ(*summary.find("units"), json::Value("mm"));
  EXPECT_EQ(*summary.find("bodies"), json::Value(json::Value::Array{}));
  EXPECT_EQ(*summary.find("dirty"), json::Value(true));
  EXPECT_EQ(*summary.find("sourcePath"), json::Value(""));
  EXPECT_NE(summary.find("revision"), nullptr);
  // Absent notices and origin are left out altogether, while a missing source path is written as
  // an empty string.
  EXPECT_EQ(summary.find("notices"), nullptr);
  EXPECT_EQ(summary.find("originPath"), nullptr);
  testing::StandInApp app;
  ::testing::internal::CaptureStderr();
  // An unknown id and the id of a part fail in different ways, but both end as one line on stderr
  // with no event sent and no error returned to the caller.
  emit_drawing_changed(app, *s.store, "m404");
  emit_drawing_changed(app, *s.store, s.part);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[vantorel] drawing-changed for m404: no open model with id 'm404'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[vantorel] drawing-changed for " + s.part + ": model '" + s.part + "' is not a drawing\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(app.events.empty());
  app.refuse_emits = true;
  ::testing::internal::CaptureStderr();
  emit_drawing_changed(app, *s.store, s.drawing, std::optional<std::string>("Claude"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[vantorel] cannot emit vantorel://drawing-changed: the window is gone\n");
}

TEST(DrawingChanged, ASaveByAnAiClientNamesTheFileItWrote) {
  DrawingShell s;
  const std::string file = "/home/u/sheets/bracket sheet.vtdrw";
  // Nothing is written to disk here; the path is only carried into the payload, where "savedPath"
  // sorts between "revision" and "source".
  auto payload = drawing_changed_payload(*s.store, s.drawing, std::optional<std::string>("Claude"), file);
  ASSERT_TRUE(payload);
  EXPECT_EQ(written_keys(*payload), (std::vector<std::string>{"modelId", "revision", "savedPath", "source", "summary"}));
  EXPECT_EQ(*parse(*payload).find("savedPath"), json::Value(file));
  testing::StandInApp app;
  emit_drawing_changed(app, *s.store, s.drawing, std::optional<std::string>("Claude"), file);
  // The same change without a path: the member must be missing, not null.
  emit_drawing_changed(app, *s.store, s.drawing, std::optional<std::string>("Claude"));
  ASSERT_EQ(app.events.size(), 2u);
  EXPECT_EQ(*parse(app.events[0].second).find("savedPath"), json::Value(file));
  EXPECT_EQ(parse(app.events[1].second).find("savedPath"), nullptr);
}

// A source that is no open model is a file the drawing would open: without
// its grant the answer is the path refusal, whether or not the file exists,
// and nothing is opened.
TEST(DrawingCommands, AFileSourceNeedsItsGrantBeforeAnythingIsOpened) {
  // The plain shell, without the fixture's part and drawing, so the checks for an empty store and
  // an empty log mean what they say.
  CommandShell s;
  const std::string step = (fs::path(VANTOREL_SOURCE_DIR) / "kernel/adapter/import/testdata/cylinder.step").string();
  const std::string refusal =
      R"({"code":"bad_request","message":"this path was not chosen in a file dialog, dropped on the window or )"
      R"(opened from the OS in this session: choose the file again"})";
  // An existing file, the same path padded with spaces, and a file that does not exist: all three
  // must get the identical answer.
  for (const std::string& source : {step, " " + step + " ", std::string("/nowhere/plan.vtpt")}) {
    const Log::Entry refused = s.call("new_drawing", R"({"source":)" + json::to_text(json::Value(source)) + "}");
    EXPECT_EQ(refused.json, refusal) << source;
  }
  EXPECT_TRUE(s.store->model_ids().empty());
  EXPECT_TRUE(s.log->events().empty());
  // The same source as in the first refused call; the grant is the only thing that changed.
  s.access->grant(step, false);
  const Log::Entry made = s.call("new_drawing", R"({"source":)" + json::to_text(json::Value(step)) + "}");
  ASSERT_EQ(made.kind, Log::Entry::kResolved) << made.json;
  EXPECT_EQ(s.store->model_ids().size(), 2u);  // the STEP model and its drawing
}

}  // namespace
}  // namespace vantorel::shell::commands::drawings
