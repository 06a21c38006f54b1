/*
 * Drives open_drawing with JSON texts against stores built in temporary folders, and checks the
 * returned model info, the registered drawing and the exact refusals. The drawing text is passed
 * straight in: its path gives the folder where a relative source name is looked up and the label
 * used in reader errors. Model ids serve as a trace of what happened, since the source takes its
 * id before the drawing does and a refusal can leave a source behind but no drawing. Most tests
 * run on a real kernel with one small part on disk; the STEP test scripts the kernel so that an
 * import can be refused first and succeed later.
 */
#include "core/document/opening/open_drawing.hpp"

#include <gtest/gtest.h>

#include "core/document/drawings/drawing_source.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/opening/testing/opening_test_support.hpp"
#include "core/document/recovery/testing/recovery_test_support.hpp"
#include "core/document/store/model_summary.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using operation::ErrorCode;
using testing::TempFolder;
using testing::write_file;

// A folder holding bracket.vtpt, and a store over the real kernel.
struct Fixture {
  // Declared before the store, so it is destroyed after it: the folder outlives the models opened
  // from it.
  TempFolder temp;
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(testing::real_kernel());
  Fixture() {
    write_file(temp.path() / "bracket.vtpt",
               write_part_file(testing::small_part(), {}, nullptr).value());
  }
  // No file is written here. Its parent folder is what lets the bare name "bracket.vtpt" resolve.
  fs::path drawing_path() const { return temp.path() / "bracket.vtdrw"; }
  // With recovery set, the path is dropped as well, so there is no base folder and a relative
  // source name is not looked for in the temporary folder. No override is ever passed; tests that
  // need one call open_drawing directly.
  auto open(std::string_view text, bool recovery = false) {
    return open_drawing(*store, text, recovery ? std::nullopt : std::optional(drawing_path()),
                        std::nullopt, recovery);
  }
};

TEST(OpenDrawingTest, ADrawingBesideItsPartOpensItAndStartsSaved) {
  Fixture f;
  auto info = f.open(R"({"source": {"model": "bracket.vtpt"}})");
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info.value().model_id, "m2");  // the part took m1 first
  // The text gives no schema, name or source kind, so the values checked from here on also pin
  // what the reader and the lookup fill in.
  EXPECT_EQ(info.value().kind, regen::ModelKind::kDrawing);
  EXPECT_EQ(info.value().name, "Drawing");
  EXPECT_EQ(info.value().source_path, f.drawing_path().string());
  EXPECT_EQ(info.value().revision, std::optional<std::uint64_t>(1));
  // Opening from a file sets the saved revision equal to revision 1, hence not dirty. The recovery
  // case below leaves it unset and starts dirty at the same revision.
  EXPECT_EQ(info.value().dirty, std::optional(false));
  EXPECT_EQ(info.value().source_model_id, std::optional<std::string>("m1"));
  auto drawing = f.store->find_drawing("m2").value();
  EXPECT_EQ(drawing->document.schema, "vantorel.drawing/1");
  EXPECT_EQ(drawing->document.source.model, "bracket.vtpt");  // kept as written
  // With no kind in the text there is nothing to compare against, and the kind comes from the
  // model that was found.
  EXPECT_EQ(drawing->source_kind, drawing::SourceKind::kPart);
  // A second open of the same text reuses the open part and takes the next id.
  auto again = f.open(R"({"source": {"model": "bracket.vtpt"}})");
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value().model_id, "m3");
  EXPECT_EQ(again.value().source_model_id, std::optional<std::string>("m1"));
  // From a recovery snapshot it starts unsaved, its source given by id.
  auto recovered = open_drawing(*f.store, R"({"source": {"model": "gone.vtpt"}})", std::nullopt,
                                std::string("m1"), true);
  // The override replaces the reference before the lookup, so "gone.vtpt" is never searched for
  // and its absence does no harm.
  ASSERT_TRUE(recovered) << recovered.error().message;
  EXPECT_EQ(recovered.value().dirty, std::optional(true));
  EXPECT_EQ(recovered.value().source_path, "");
  // It names the recovered source by the id that source has now.
  EXPECT_EQ(f.store->find_drawing(recovered.value().model_id).value()->document.source.model, "m1");
}

// An id such as "m1" is handed out afresh in each run, so a snapshot's bare id could silently
// match an unrelated open model. The part is opened first so that "m1" really exists here: a plain
// lookup would succeed, and only the check made ahead of it can refuse.
TEST(OpenDrawingTest, ARecoverySnapshotNeverTakesAnEarlierRunsIdForAModelOfThisRun) {
  Fixture f;
  ASSERT_TRUE(f.open(R"({"source": {"model": "bracket.vtpt"}})"));  // part m1, drawing m2
  const std::string snapshot = R"({"name": "Shaft drawing", "source": {"model": "m1"}})";
  // The id is of the run that wrote the snapshot: "m1" there was another model.
  auto refused = f.open(snapshot, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::kNotFound);
  EXPECT_EQ(refused.error().message,
            "cannot recover the drawing \"Shaft drawing\": its snapshot names the part or assembly "
            "it was made from only by its id in the run that wrote it ('m1'), not by a file");
  EXPECT_TRUE(refused.error().hint.has_value());
  // Unchanged list: the refusal comes before the source lookup and before the drawing is
  // registered.
  EXPECT_EQ(f.store->model_ids(), (std::vector<std::string>{"m1", "m2"}));
  // With the id its recovered source has in this run, it opens on that model; a file naming an open
  // model's id, opened as a file, binds to it as before.
  auto mapped = open_drawing(*f.store, snapshot, std::nullopt, std::string("m1"), true);
  ASSERT_TRUE(mapped) << mapped.error().message;
  EXPECT_EQ(mapped.value().source_model_id, std::optional<std::string>("m1"));
  // Same text, but not from recovery, so the bare-id check is skipped and "m1" is looked up among
  // the open models.
  auto as_file = f.open(snapshot);
  ASSERT_TRUE(as_file) << as_file.error().message;
  EXPECT_EQ(as_file.value().source_model_id, std::optional<std::string>("m1"));
}

TEST(OpenDrawingTest, RefusalsTellWhatIsWrongAndRegisterNothing) {
  struct Row {
    const char* name;
    const char* text;
    bool recovery;
    ErrorCode code;
    std::string message;  // a prefix when it ends in ": "
    std::optional<std::string> hint;
  };
  // Schema names are compared exactly, so a different capital or an empty string gets this same
  // hint as a higher version number.
  const std::string newer = "this drawing was made by a newer Vantorel version";
  // The two recovery rows that reach the lookup get past the bare-id check in different ways:
  // "gone.vtpt" names a file, and a blank reference is trimmed to nothing. Having no base folder,
  // the first reports the name without a directory in front.
  const Row rows[] = {
      {"broken snapshot", "{\"source\": ", true, ErrorCode::kParse,
       "the recovery snapshot is not a valid Vantorel drawing: ", std::nullopt},
      {"no source", R"({"schema": "vantorel.drawing/1", "name": "D"})", false, ErrorCode::kParse,
       "", std::nullopt},
      {"version 3", R"({"schema": "vantorel.drawing/3", "source": {"model": "bracket.vtpt"}})",
       false, ErrorCode::kParse, "unsupported drawing schema 'vantorel.drawing/3'", newer},
      {"capital", R"({"schema": "Vantorel.drawing/1", "source": {"model": "bracket.vtpt"}})", false,
       ErrorCode::kParse, "unsupported drawing schema 'Vantorel.drawing/1'", newer},
      {"empty schema", R"({"schema": "", "source": {"model": "bracket.vtpt"}})", false,
       ErrorCode::kParse, "unsupported drawing schema ''", newer},
      {"missing source file", R"({"source": {"model": "gone.vtpt"}})", true, ErrorCode::kNotFound,
       "cannot open the drawing's source: no open model 'gone.vtpt' and no file at gone.vtpt",
       "the drawing refers to 'gone.vtpt'; keep the source next to the drawing or fix "
       "'source.model'"},
      {"blank source", R"({"source": {"model": "  "}})", true, ErrorCode::kBadRequest,
       "cannot open the drawing's source: missing 'source' (a part, assembly or STEP model id, or "
       "a file path)",
       "the drawing refers to '  '; keep the source next to the drawing or fix 'source.model'"},
      {"wrong kind", R"({"source": {"model": "bracket.vtpt", "kind": "assembly"}})", false,
       ErrorCode::kParse, "the drawing's source should be an assembly but 'bracket.vtpt' is a part",
       std::nullopt},
  };
  for (const Row& row : rows) {
    // A new store per row keeps a part opened by one row from being found by the next.
    Fixture f;
    auto info = f.open(row.text, row.recovery);
    ASSERT_FALSE(info) << row.name;
    EXPECT_EQ(info.error().code, row.code) << row.name;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // An empty message matches anything, leaving the code and hint as the row's real checks.
    if (row.message.ends_with(": ") || row.message.empty())
      EXPECT_EQ(info.error().message.rfind(row.message, 0), 0u)
          << row.name << ": " << info.error().message;
    else
      EXPECT_EQ(info.error().message, row.message) << row.name;
    EXPECT_EQ(info.error().hint, row.hint) << row.name;
    // Looks for drawings rather than an empty store, because the wrong-kind row has already opened
    // its part by the time it is refused.
    for (const auto& m : summarize_open_models(*f.store))
      EXPECT_NE(m.kind, regen::ModelKind::kDrawing) << row.name;
  }
  // The part a refused drawing opened stays open as a model of its own.
  Fixture f;
  ASSERT_FALSE(f.open(R"({"source": {"model": "bracket.vtpt", "kind": "step"}})"));
  ASSERT_EQ(f.store->model_ids(), std::vector<std::string>{"m1"});
}

TEST(OpenDrawingTest, ReaderRefusalsCarryTheirPositionAfterTheFileName) {
  struct Row {
    const char* text;
    const char* reason;
  };
  const Row rows[] = {
      {R"({"schema": "vantorel.drawing/1", "name": "D"})",
       "missing field `source` at line 1 column 45"},
      {R"({"titleBlock": {"title": null}, "source": {"model": "m1"}})",
       "invalid type: null, expected a string at line 1 column 29"},
      {R"({"source": {"model": "m1"}, "views": [{"id": "v1", "extra": 1}]})",
       "unknown field `extra`, expected one of `id`, `type`, `orientation`, `position`, `scale`, "
       "`showHidden`, "
       "`showTangent`, `showCenterlines`, `label`, `parent`, `center`, `radius`, `plane`, `name`, "
       "`sheet`, `explode` at "
       "line 1 column 58"},
      {R"(["vantorel.drawing/1", "D", {}, {}])",
       "invalid length 4, expected struct DrawingDocument with 9 elements at line 1 column 35"},
      {"{\"source\": {\"model\": \"m1\"},\n \"name\": \"a\", \"name\": \"b\"}",
       "duplicate field `name` at line 2 column 20"},
      {R"({"sheet": {"scale": "0:2"}, "source": {"model": "m1"}})",
       "scale must be positive (got 0) at line 1 column 25"},
      {R"({"sheet": {"scale": "abc"}, "source": {"model": "m1"}})",
       "bad scale 'abc' at line 1 column 25"},
      {R"({"source": {"model": "m1"}} x)", "trailing characters at line 1 column 29"},
  };
  for (const Row& row : rows) {
    Fixture f;
    auto info = f.open(row.text);
    ASSERT_FALSE(info) << row.text;
    EXPECT_EQ(info.error().code, ErrorCode::kParse);
    EXPECT_EQ(info.error().message,
              f.drawing_path().string() + " is not a valid Vantorel drawing: " + row.reason);
  }
  // What the reader skips or defaults opens.
  Fixture f;
  // Unknown keys are tolerated at the top level, in the sheet and in the source, unlike in a view,
  // where the table above expects a refusal. Likewise a null company passes while a null title
  // does not.
  auto loose = f.open(
      R"({"extra": 1, "projection": "third-angle", "sheet": {"size": "A4", "extra": 1},)"
      R"( "titleBlock": {"date": "soon", "company": null}, "source": {"model": "bracket.vtpt", "extra": 3}})");
  ASSERT_TRUE(loose) << loose.error().message;
  const auto& d = f.store->find_drawing(loose.value().model_id).value()->document;
  EXPECT_EQ(d.sheet.size, drawing::SheetSize::kA4);
  // The top-level "projection" does not reach the sheet, which keeps its first-angle value.
  EXPECT_EQ(d.sheet.projection, drawing::ProjectionAngle::kFirstAngle);
  EXPECT_EQ(d.title_block.date, "soon");
}

TEST(OpenDrawingTest, AnInvalidDocumentFailsWithTheValidationSentence) {
  Fixture f;
  const char* text = R"({"source": {"model": "bracket.vtpt"}, "views": [{"id": "v1"}]})";
  // The sentence is taken from the validator itself, so rewording it there does not break this
  // test. The view with nothing but an id must still pass the reader, or value() would have no
  // document to give.
  const auto expected =
      drawing::DrawingDocument::validate(drawing::DrawingDocument::deserialize(text).value());
  ASSERT_TRUE(expected);
  auto info = f.open(text);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().code, ErrorCode::kParse);
  EXPECT_EQ(info.error().message, *expected);
  EXPECT_TRUE(f.store->model_ids().empty());  // validation comes before the source
}

TEST(OpenDrawingTest, AStepFileBesideTheDrawingIsImportedAsItsSource) {
  TempFolder temp;
  // The content hardly matters, as the scripted import ignores the bytes it receives; the file
  // just has to exist beside the drawing.
  write_file(temp.path() / "gear.step", "ISO-10303-21;");
  auto kernel = std::make_shared<testing::ScriptedKernel>();
  // Captured by reference below, so flipping it later changes what the next import returns without
  // replacing the kernel.
  bool with_body = false;
  kernel->import = [&](std::span<const std::uint8_t>) -> kernel::api::KernelResult<kernel::api::ModelImport> {
    kernel::api::ModelImport m;
    if (with_body) m.bodies.push_back(testing::display_body("Shell #1", testing::triangle_mesh()));
    return m;
  };
  auto store = std::make_shared<ModelStore>(kernel);
  const char* text = R"({"source": {"model": "gear.step", "kind": "step"}})";
  // The import's own refusal is the reason the drawing does not open.
  auto failed = open_drawing(*store, text, temp.path() / "gear.vtdrw", std::nullopt, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message,
            "cannot open the drawing's source: the file contains no displayable bodies");
  // The refused import leaves no model, yet its id is spent and not given out again, which is why
  // the ids below start at m2.
  EXPECT_TRUE(store->model_ids().empty());
  with_body = true;
  auto opened = open_drawing(*store, text, temp.path() / "gear.vtdrw", std::nullopt, false);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened.value().model_id, "m3");  // m1 went to the refused import
  EXPECT_EQ(opened.value().source_model_id, std::optional<std::string>("m2"));
  EXPECT_EQ(store->find_drawing("m3").value()->source_kind, drawing::SourceKind::kStep);
  // Loaded for projection while opening: the mesh warning is already there.
  const auto source = store->find_drawing("m3").value()->source;
  ASSERT_TRUE(source);
  EXPECT_EQ(source->projection.bodies.size(), 1u);
  // One import for the refused open and one for the successful one: loading the source for
  // projection did not import the file again.
  EXPECT_EQ(kernel->imports.load(), 2);
}

}  // namespace
}  // namespace vantorel::core::document
