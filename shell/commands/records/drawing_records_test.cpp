/*
 * Pins the JSON text of drawing states, batch answers and export results, including which members
 * vanish when unset and which stay as empty lists. The tests start from one small state, fill in
 * what they need and compare the written text with literals, in full or by fragments. Where the
 * document member matters, it is read from file-form text first, and one test reads the written
 * form back to the same record.
 */
#include "shell/commands/records/drawing_records.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"

namespace vantorel::shell::commands::records {
namespace {

namespace doc = core::document;
namespace pj = core::drawing::projection;
namespace json = base::json;

// Sets only the ids, the revision and a minimal document. The other members keep their defaults,
// which the first test expects as not dirty, a source kind of part, and empty lists.
doc::DrawingState bare_state() {
  doc::DrawingState s;
  s.model_id = "m3";
  s.revision = 4;
  s.document = json::from_text<core::drawing::DrawingDocument>(
                   R"({"schema":"vantorel.drawing/1","name":"Plan","source":{"model":"m1"}})")
                   .value();
  return s;
}

// The document's own text is spliced into the expected string, so this test fixes the members
// around it and leaves the document's layout to the next test.
TEST(DrawingStateRecord, UnsetMembersAbsentAndEmptyListsWritten) {
  const doc::DrawingState s = bare_state();
  const std::string text = serialize_drawing_state(s);
  const std::string document = json::to_text(s.document);
  EXPECT_EQ(text, R"({"modelId":"m3","revision":4,"dirty":false,"document":)" + document +
                      R"(,"sheets":[],"views":[],"sourceKind":"part","warnings":[]})");
  // The page sends the document back in the file's form: it reads to the
  // same record.
  const json::Value parsed = json::parse(text).value();
  EXPECT_EQ(json::from_value<core::drawing::DrawingDocument>(*parsed.find("document")).value(), s.document);
}

// Each row adds members to the same minimal document and lists fragments that must, or must not,
// turn up in its written form.
TEST(DrawingDocumentRecord, KeptFormsOfTheDocumentMember) {
  struct Row {
    const char* members;  // after schema, name and source
    std::vector<const char*> written;
    std::vector<const char*> absent;
  };
  // Missing dimension and annotation lists come back as empty arrays, but missing sheets do not. A
  // dimension keeps its empty refs and its zero decimals, while a note without refs gets none. In
  // a raw literal \n is two characters, so the note checks that a JSON newline escape is read and
  // written again as an escape. Its position 20 returns as 20.0.
  const Row rows[] = {
      {"", {R"("dimensions":[],"annotations":[])"}, {R"("sheets")"}},
      {R"("dimensions":[{"id":"d1","view":"v1","kind":"horizontal","refs":[],"decimals":0,"tolerance":{"type":"basic"}}])",
       {R"("refs":[],"decimals":0,"tolerance":{"type":"basic"}})"},
       {}},
      {R"("annotations":[{"id":"n1","type":"note","text":"a\nb","position":[20,60]}])",
       {R"({"id":"n1","type":"note","text":"a\nb","position":[20.0,60.0]})"},
       {R"("refs")"}},
  };
  for (const Row& row : rows) {
    doc::DrawingState s = bare_state();
    // The comma is added only when the row has members, since a trailing one would make the text
    // invalid JSON.
    const std::string text = std::string(R"({"schema":"vantorel.drawing/1","name":"Plan","source":{"model":"m1"})") +
                             (row.members[0] ? "," : "") + row.members + "}";
    s.document = json::from_text<core::drawing::DrawingDocument>(text).value();
    const std::string written = serialize_drawing_state(s);
    // Cuts the text before the state's own sheets member. Otherwise the first row, which demands
    // that the document has no "sheets", would find that one and fail.
    const std::string document = written.substr(0, written.find(R"(,"sheets":[],"views")"));
    for (const char* w : row.written) EXPECT_NE(document.find(w), std::string::npos) << w << "\n" << document;
    for (const char* a : row.absent) EXPECT_EQ(document.find(a), std::string::npos) << a << "\n" << document;
    EXPECT_NE(document.find(R"("schema":"vantorel.drawing/1")"), std::string::npos);
  }
}

TEST(DrawingStateRecord, SourceBomViewsAndBatchTail) {
  doc::DrawingBatchResult result;
  result.state = bare_state();
  doc::DrawingState& s = result.state;
  s.source_model_id = "m1";
  s.source_revision = 7;
  s.source_kind = core::drawing::SourceKind::kAssembly;
  // The second row has no components and must still write the list, as [].
  s.bom = {{"1", "Block", 2, {"c1", "c2"}}, {"2", "Pin", 1, {}}};
  s.warnings = {"w"};
  auto view = std::make_shared<pj::ProjectedView>();
  view->min = {0, 0};
  view->max = {40, 30};
  // Neither visible nor drawn, yet expected in the output. The infinite radius is set, so its
  // member stays and holds null.
  pj::ProjectedEdge hidden;
  hidden.id = "b0:e1";
  hidden.shape = pj::SummaryShape::Circle;
  hidden.a = {1, 2};
  hidden.b = {1, 2};
  hidden.center = pj::Point2{20, 15};
  hidden.radius = std::numeric_limits<double>::infinity();
  hidden.depth = -5;
  hidden.hole = pj::HoleInfo{10, 10, true};
  // Only the id and the two flags are set, which shows the defaults: a line from origin to origin,
  // with no center, radius or hole member.
  pj::ProjectedEdge plain;
  plain.id = "b0:e2";
  plain.visible = true;
  plain.drawn = true;
  view->edges = {hidden, plain};
  // No edge id is given, so the expected circle goes from depth straight to full.
  pj::ProjectedCircle circle;
  circle.center = {20, 15};
  circle.radius = 5;
  circle.full = true;
  view->circles = {circle};
  s.views.push_back({"v1", view});
  result.applied = 2;
  result.committed = true;
  const std::string text = drawing_batch_answer(result);
  // One unbroken fragment from the views to the closing brace, so it also proves that the source
  // members, the rows, the warnings and the batch outcome follow each other with nothing in
  // between.
  EXPECT_NE(text.find(R"(,"views":[{"id":"v1","bbox":{"min":[0.0,0.0],"max":[40.0,30.0]},"edges":[)"
                      R"({"id":"b0:e1","shape":"circle","a":[1.0,2.0],"b":[1.0,2.0],"center":[20.0,15.0],"radius":null,)"
                      R"("visible":false,"drawn":false,"depth":-5.0,"hole":{"diameter":10.0,"thru":true,"depth":10.0}},)"
                      R"({"id":"b0:e2","shape":"line","a":[0.0,0.0],"b":[0.0,0.0],"visible":true,"drawn":true,"depth":0.0}],)"
                      R"("circles":[{"axisAlongView":false,"center":[20.0,15.0],"a":[0.0,0.0],"b":[0.0,0.0],"radius":5.0,)"
                      R"("hole":false,"thru":false,"depth":0.0,"full":true}]}],)"
                      R"("sourceModelId":"m1","sourceRevision":7,"sourceKind":"assembly",)"
                      R"("bom":[{"item":"1","name":"Block","quantity":2,"components":["c1","c2"]},)"
                      R"({"item":"2","name":"Pin","quantity":1,"components":[]}],"warnings":["w"],)"
                      R"("applied":2,"committed":true,"dryRun":false})"),
            std::string::npos)
      << text;
}

// The initializers give path, bytes, warnings and files in that order. With both lists empty only
// the first two members remain; with both filled, warnings come before files.
TEST(ExportResultRecord, ListsOnlyWhenNotEmpty) {
  EXPECT_EQ(serialize_export_result({"/d/p.pdf", 1234, {}, {}}), R"({"path":"/d/p.pdf","bytes":1234})");
  EXPECT_EQ(serialize_export_result({"/d/p-1.svg", 30, {"sheet s2: 1 drawing items with non-finite coordinates were left out"},
                                     {"/d/p-1.svg", "/d/p-2.svg"}}),
            R"({"path":"/d/p-1.svg","bytes":30,"warnings":["sheet s2: 1 drawing items with non-finite coordinates were )"
            R"(left out"],"files":["/d/p-1.svg","/d/p-2.svg"]})");
}

}  // namespace
}  // namespace vantorel::shell::commands::records
