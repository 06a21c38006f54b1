// The DXF methods over the socket: inspection, import into a new and into
// an open part, and a sketch written back out as DXF.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/json/json.hpp"
#include "core/document/exchange/dxf_inspection.hpp"
#include "core/document/store/part_access.hpp"
#include "shell/control/results/dxf_results.hpp"
#include "shell/control/results/part_results.hpp"
#include "shell/control/results/written_result.hpp"
#include "shell/control/testing/control_harness.hpp"

namespace vantorel::shell::control {
namespace {

namespace json = base::json;
namespace doc = core::document;

// Builds the smallest useful drawing: pairs of lines, a group code and then its value. Codes 10
// and 20 carry a line's start, 11 and 21 its end. The fifth corner repeats the first, so that side
// 3 can read `corners[4]` and close the outline from (0,20) to (0,0).
std::string rectangle_dxf() {
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  const int corners[5][2] = {{0, 0}, {30, 0}, {30, 20}, {0, 20}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    text += "0\nLINE\n8\n0\n10\n" + std::to_string(corners[i][0]) + "\n20\n" + std::to_string(corners[i][1]) +
            "\n11\n" + std::to_string(corners[i + 1][0]) + "\n21\n" + std::to_string(corners[i + 1][1]) + "\n";
  }
  return text + "0\nENDSEC\n0\nEOF\n";
}

struct Fixture {
  testing::ControlHarness h;
  std::unique_ptr<testing::LineClient> client = h.admitted();
  std::string file = (h.home.root() / "plate.dxf").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a test sends its path. Binary mode keeps the newlines as they are written.
  Fixture() { std::ofstream(file, std::ios::binary) << rectangle_dxf(); }

  // `params` is the complete JSON object. The tests build it from a `path` prefix that is still
  // open, so each call adds its own members and the closing brace.
  json::Value reply(const std::string& method, const std::string& params) {
    EXPECT_TRUE(client->send_line(R"({"id":1,"method":")" + method + R"(","params":)" + params + "}"));
    auto v = json::parse(client->read_line().value_or("null"));
    return v ? *v : json::Value();
  }
  // Adds one for each model-changed event the harness has recorded so far. It is a running total,
  // so the tests compare it with the changes expected since the fixture was made, not since the
  // last request.
  int changes() const {
    int n = 0;
    for (const auto& [event, payload] : h.app->events_copy()) n += event == "vantorel://model-changed";
    return n;
  }
};

TEST(ControlDxf, InspectsWithTheScaleOnlyWhenItIsANumber) {
  Fixture f;
  const std::string path = R"({"path":")" + f.file + "\"";
  const json::Value plain = control::dxf_report_json(*doc::inspect_dxf(f.file, std::nullopt, std::nullopt));
  // A scale given as the string "2" and units given as the number 7 are both dropped, so the
  // answer equals an inspection with neither.
  EXPECT_EQ(*f.reply("inspect_dxf", path + R"(,"scale":"2","units":7})").find("result"), plain);
  const json::Value scaled = *f.reply("inspect_dxf", path + R"(,"scale":2,"units":"in"})").find("result");
  EXPECT_EQ(scaled, control::dxf_report_json(*doc::inspect_dxf(f.file, std::string("in"), 2.0)));
  // Without this, the two comparisons above would still pass if scale and units had no effect at
  // all.
  EXPECT_NE(scaled, plain);
  EXPECT_EQ(f.changes(), 0);
}

TEST(ControlDxf, ImportsIntoANewPartThenIntoTheOpenOneAndExportsTheSketch) {
  Fixture f;
  const std::string path = R"({"path":")" + f.file + "\"";
  // With no "modelId" the import makes a part of its own; the second import names that part and
  // must answer `newPart` false with the same id.
  const json::Value first = *f.reply("import_dxf", path + R"(,"tolerance":0.01})").find("result");
  ASSERT_TRUE(first.is_object());
  EXPECT_TRUE(first.find("newPart")->as_bool());
  const std::string part = first.find("modelId")->as_string();
  // One entity for each of the rectangle's four LINE records.
  EXPECT_EQ(first.find("import")->find("entities")->as_number().u64(), 4u);
  // The snapshot is read before the second import, because that import changes the document the
  // first answer is compared with.
  auto snapshot = doc::part_snapshot(*f.h.store, part);
  EXPECT_EQ(*first.find("document"), core::part::to_json_value(snapshot->document));
  EXPECT_TRUE(first.find("operationId")->is_string());
  EXPECT_EQ(f.changes(), 1);

  // The "requestId" must not reach the core's option reader, which refuses unknown keys; this
  // import succeeds only because the executor removes it.
  const json::Value second =
      *f.reply("import_dxf", path + R"(,"requestId":"r-2","modelId":")" + part + "\"}").find("result");
  EXPECT_FALSE(second.find("newPart")->as_bool());
  EXPECT_EQ(second.find("modelId")->as_string(), part);
  EXPECT_EQ(f.changes(), 2);

  // An unknown key stays among the options and is refused. The count of 2 at the end of the test
  // also shows that this request raised no event.
  const json::Value refused = f.reply("import_dxf", path + R"(,"bogus":1})");
  EXPECT_EQ(refused.find("error")->find("code")->as_string(), "bad_request") << json::to_text(refused);

  const std::string sketch = first.find("sketchId")->as_string();
  // The target has no extension; the answer must name the file really written, with ".dxf" added,
  // and its size is checked against the disk.
  const auto target = f.h.home.root() / "out";
  const json::Value exported = *f.reply("export_sketch_dxf", R"({"modelId":")" + part + R"(","sketchId":")" + sketch +
                                                                R"(","path":")" + target.string() + "\"}")
                                    .find("result");
  const std::string written = exported.find("path")->as_string();
  EXPECT_EQ(written, target.string() + ".dxf");
  EXPECT_EQ(exported.find("bytes")->as_number().u64(), std::filesystem::file_size(written));
  EXPECT_EQ(f.changes(), 2);
}

// A text of the file is made into letters that are profiles: the answer
// says so, as it says nothing of a file without texts or of texts left out.
TEST(ControlDxf, AnImportThatMakesTextsIntoProfilesSaysSo) {
  struct Case {
    int texts;
    const char* options;
    bool noted;
  };
  // The last row has two texts but turns them off, so it must be as silent as the first row, which
  // has none.
  const Case cases[] = {
      {0, "", false}, {1, "", true}, {2, "", true}, {2, R"(,"text":false)", false}};
  for (const Case& c : cases) {
    Fixture f;
    std::string text = rectangle_dxf();
    // Each text goes in just before the section's end, after the ones added earlier, at x 5 and y
    // 5, then 11. Both start inside the 30 by 20 rectangle.
    for (int i = 0; i < c.texts; ++i)
      text.insert(text.find("0\nENDSEC"),
                  "0\nTEXT\n8\n0\n10\n5\n20\n" + std::to_string(5 + 6 * i) + "\n40\n4\n1\nAB\n");
    // Replaces the plain rectangle the fixture wrote under the same name.
    std::ofstream(f.file, std::ios::binary | std::ios::trunc) << text;
    const json::Value answer =
        f.reply("import_dxf", R"({"path":")" + f.file + "\"" + c.options + "}");
    const json::Value* result = answer.find("result");
    ASSERT_TRUE(result != nullptr) << json::to_text(answer);
    const json::Value* note = result->find("textNote");
    ASSERT_EQ(note != nullptr, c.noted) << c.texts << c.options;
    if (note != nullptr) {
      EXPECT_TRUE(note->as_string().starts_with(std::to_string(c.texts) +
                                                " text(s) of the file became text entities"))
          << note->as_string();
      // The note must also tell the client which option leaves the texts out.
      EXPECT_NE(note->as_string().find("text: false"), std::string::npos);
    }
  }
}

// A drawing of `count` splines and as many lines, each in a cell of its own.
std::string splines_and_lines_dxf(int count) {
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  // Appends one group: the code on a line, then the value with the six decimals `std::to_string`
  // gives.
  const auto real = [&](int code, double v) { text += std::to_string(code) + "\n" + std::to_string(v) + "\n"; };
  for (int i = 0; i < count; ++i) {
    // Ten cells to a row, each 20 wide: number 12 starts at x 40, y 20.
    const double x = 20.0 * (i % 10), y = 20.0 * (i / 10);
    text += "0\nLINE\n8\n0\n";
    // The comma operator runs its operands from left to right, so the groups land in the text in
    // the order written here.
    real(10, x), real(20, y), real(11, x + 6), real(21, y + 3);
    text += "0\nSPLINE\n8\nholes\n70\n8\n71\n3\n";
    // Gives the knots 0,0,0,0,1,2,3,3,3,3: ten of them, as a cubic with six control points needs
    // (6 + 3 + 1).
    for (int j = 0; j < 10; ++j) real(40, j < 4 ? 0 : j >= 6 ? 3 : j - 3);
    // The control points run from x to x + 8.5 and stay between y + 5 and y + 5.5, clear of the
    // neighbouring cells.
    for (int j = 0; j < 6; ++j) real(10, x + 1.7 * j), real(20, y + 5 + (j % 3) * 0.25);
  }
  return text + "0\nENDSEC\n0\nEOF\n";
}

// The reply line as the import's value tree printed it: the part's document
// and report as the store holds them, the other members as answered.
std::string tree_reply_line(const doc::ModelStore& store, const json::Value& answered) {
  // Reads the store as it is now, so it has to be called before a later request changes the same
  // part.
  const json::Value& result = *answered.find("result");
  auto snapshot = doc::part_snapshot(store, result.find("modelId")->as_string());
  json::Value tree = part_state_json(snapshot->document, snapshot->report);
  // Just these members are taken from the answer, where present. Any other member besides the
  // document and report would be lacking here and make the two texts differ.
  for (const char* key : {"import", "modelId", "newPart", "operationId", "replayed", "sketchId"}) {
    if (const json::Value* v = result.find(key)) tree.as_object().insert_or_assign(key, *v);
  }
  return json::to_text(json::Value(json::Map{{"id", *answered.find("id")}, {"result", std::move(tree)}}));
}

// Compares whole reply lines instead of parsed trees, so member order and the way numbers are
// printed count as well.
TEST(ControlDxf, AnswersAnImportWithTheTextItsValueTreePrinted) {
  // Small drawings and ones whose document is taken apart to be written.
  for (const int count : {1, 12, 150}) {
    Fixture f;
    std::ofstream(f.file, std::ios::binary | std::ios::trunc) << splines_and_lines_dxf(count);
    const std::string path = R"({"path":")" + f.file + "\"";
    // Returns the raw line, since parsing and printing it again would hide the differences this
    // test looks for.
    const auto line_of = [&](const std::string& params) {
      EXPECT_TRUE(f.client->send_line(R"({"id":"i","method":"import_dxf","params":)" + params + "}"));
      return f.client->read_line().value_or("");
    };
    const std::string first = line_of(path + R"(,"requestId":"r-1","name":"Holes"})");
    const json::Value answered = json::parse(first).value();
    ASSERT_TRUE(answered.find("result")) << first.substr(0, 400);
    // Makes sure the largest drawing really passes the size it is meant to exercise. If the
    // constant grows, this fails instead of the case quietly losing its purpose.
    if (count == 150) {
      EXPECT_GT(first.size(), 3 * kWholeValueBytes);
    }
    EXPECT_EQ(first, tree_reply_line(*f.h.store, answered)) << count;
    const std::string part = answered.find("result")->find("modelId")->as_string();

    // Into the open part, and the same request again: answered from its record.
    const std::string into = path + R"(,"requestId":"r-2","plane":{"base":"XZ"},"modelId":")" + part + "\"}";
    const std::string second = line_of(into);
    const json::Value second_answered = json::parse(second).value();
    EXPECT_EQ(second, tree_reply_line(*f.h.store, second_answered)) << count;
    // The same bytes with the same request id: the answer is marked `replayed`, and the part must
    // still match it.
    const std::string again = line_of(into);
    const json::Value replayed = json::parse(again).value();
    EXPECT_TRUE(replayed.find("result")->find("replayed")->as_bool());
    EXPECT_EQ(again, tree_reply_line(*f.h.store, replayed)) << count;
    // Three requests but two changes, so the replay raised no event.
    EXPECT_EQ(f.changes(), 2);
  }
}

// Calls the result builder directly, without a socket. A missing colour and false flags vanish
// from a layer, while empty `counts` and `preview` are still written; a negative colour keeps its
// sign.
TEST(DxfReportResult, LeavesOutWhatTheFileDoesNotStateAndMarksOnlyTrueLayerFlags) {
  doc::DxfReport r;
  r.layers = {core::exchange::DxfLayerSummary{"0", 4, std::nullopt, false, false},
              core::exchange::DxfLayerSummary{"hidden", 1, -7, true, true}};
  r.warnings = {"no units"};
  EXPECT_EQ(json::to_text(control::dxf_report_json(r)),
            R"({"binary":false,"counts":{},"layers":[{"entities":4,"name":"0"},)"
            R"({"color":-7,"entities":1,"frozen":true,"name":"hidden","off":true}],"preview":[],"warnings":["no units"]})");
}

}  // namespace
}  // namespace vantorel::shell::control
