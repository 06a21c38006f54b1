/*
 * Checks how a drawing refers to its source, first on bare copies handed to
 * prepare_drawing_source, then through whole saves and reopenings. The fixture supplies a store
 * with a part already saved in folder w, an empty folder x to save elsewhere, and an open drawing
 * of that part. The later tests compare the written bytes with what the store records, and open
 * the files in a store to see that nothing is lost on the way.
 */
#include "core/document/saving/drawing_source_reference.hpp"

#include <gtest/gtest.h>

#include "base/codec/sha256.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/recovery/testing/recovery_test_support.hpp"
#include "core/document/saving/save_part.hpp"
#include "core/document/store/part_opening.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using drawing::SourceKind;
using operation::ErrorCode;
using testing::read_file;
using testing::TempFolder;

// A part saved as <temp>/w/bracket.vtpt and a drawing of it.
struct Fixture {
  // Declared first and so destroyed last: the folder outlives the store and the models recorded in
  // it. The part in turn needs the store to be opened in.
  TempFolder temp;
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(testing::real_kernel());
  std::string part = testing::open_small_part(*store);
  std::shared_ptr<OpenDrawing> drawing = std::make_shared<OpenDrawing>();

  Fixture() {
    fs::create_directories(temp.path() / "w");
    fs::create_directories(temp.path() / "x");
    EXPECT_TRUE(save_part(*store, part, (temp.path() / "w" / "bracket.vtpt").string()));
    drawing->id = store->next_model_id();
    // A model id names no file, so a save of this drawing succeeds only when the part's own file
    // is found.
    drawing->document.source.model = "m1";
    drawing->source_model_id = part;
    store->add_model({drawing->id, drawing});
  }
  // Starts from a blank document, so a source kind in the result was put there by the call. The
  // default reference is itself acceptable: if the open part's file were missed, the call would
  // still succeed, and "old.vtpt" in the result would give it away.
  drawing::DrawingDocument prepared(const fs::path& target, std::optional<std::string> id,
                                    SourceKind kind, std::string reference = "old.vtpt") {
    drawing::DrawingDocument copy;
    copy.source.model = std::move(reference);
    auto done = prepare_drawing_source(*store, copy, id, kind, target);
    EXPECT_TRUE(done) << done.error().message;
    return copy;
  }
};

TEST(DrawingSourceReferenceTest, BesideItsModelByNameElsewhereByPath) {
  Fixture f;
  const fs::path part_file = f.temp.path() / "w" / "bracket.vtpt";
  EXPECT_EQ(
      f.prepared(f.temp.path() / "w" / "bracket.vtdrw", f.part, SourceKind::kPart).source.model,
      "bracket.vtpt");
  // The extra "." spells the same folder differently, so comparing the paths as text would wrongly
  // give the long form.
  EXPECT_EQ(
      f.prepared(f.temp.path() / "w" / "." / "d.vtdrw", f.part, SourceKind::kPart).source.model,
      "bracket.vtpt");
  EXPECT_EQ(
      f.prepared(f.temp.path() / "x" / "bracket.vtdrw", f.part, SourceKind::kPart).source.model,
      part_file.string());
  EXPECT_FALSE(f.prepared(f.temp.path() / "x" / "d.vtdrw", f.part, SourceKind::kPart).source.kind);
  // A closed source keeps a reference that names a model file, in any case.
  EXPECT_EQ(
      f.prepared(f.temp.path() / "x" / "d.vtdrw", std::nullopt, SourceKind::kPart, "Gear.STEP")
          .source.model,
      "Gear.STEP");
  // No model m77 is open, which counts the same as a closed source: the reference stays, and the
  // STEP kind is still recorded.
  EXPECT_EQ(f.prepared(f.temp.path() / "x" / "d.vtdrw", "m77", SourceKind::kStep, "a/gear.stp")
                .source.kind,
            std::optional(SourceKind::kStep));
}

TEST(DrawingSourceReferenceTest, ASourceNeverSavedIsRefused) {
  struct Row {
    SourceKind kind;
    const char* what;
  };
  // STEP sources are refused in the words for a part.
  const Row rows[] = {{SourceKind::kPart, "part (.vtpt)"},
                      {SourceKind::kStep, "part (.vtpt)"},
                      {SourceKind::kAssembly, "assembly (.vtasm)"}};
  for (const Row& row : rows) {
    Fixture f;
    // Opened but not saved, so the store has no file for it. In the assembly row the model is
    // still a part, and the mismatch of kind leads to the same refusal.
    const std::string unsaved = testing::open_small_part(*f.store);
    drawing::DrawingDocument copy;
    // The reference must not look like a model file, or it would be kept and the call would
    // succeed.
    copy.source.model = unsaved;
    auto done =
        prepare_drawing_source(*f.store, copy, unsaved, row.kind, f.temp.path() / "d.vtdrw");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code, ErrorCode::kBadRequest);
    EXPECT_EQ(done.error().message,
              "the drawing's source " + std::string(row.what) + " has not been saved yet");
    EXPECT_EQ(done.error().hint,
              "save the " + std::string(row.what) + " first, then save the drawing");
  }
}

TEST(DrawingSourceReferenceTest, BareNamesWithoutFoldersReferByName) {
  Fixture f;
  {
    auto p = testing::part_of(*f.store, f.part);
    // The path is written under the exclusive lock. The block ends before prepared is called,
    // because that takes a shared lock on the same state and would otherwise wait on this thread.
    std::unique_lock lock(p->state_lock());
    p->state().path = "bracket.vtpt";
  }
  // Neither path has a folder part, so they count as lying side by side.
  EXPECT_EQ(f.prepared("d.vtdrw", f.part, SourceKind::kPart).source.model, "bracket.vtpt");
}

TEST(SaveDrawingTest, TheSchemaIsTheLowestThatHoldsTheDrawing) {
  Fixture f;
  // Given without an extension: the save appends .vtdrw, which puts the drawing next to
  // bracket.vtpt.
  const fs::path target = f.temp.path() / "w" / "bracket";
  auto first = save_part(*f.store, f.drawing->id, target.string());
  ASSERT_TRUE(first) << first.error().message;
  const fs::path file = f.temp.path() / "w" / "bracket.vtdrw";
  const std::string text = read_file(file);
  EXPECT_TRUE(text.starts_with("{\n  \"schema\": \"vantorel.drawing/1\",")) << text;
  EXPECT_TRUE(text.ends_with("}\n"));
  // The reported size and hash must describe the bytes on disk.
  EXPECT_EQ(first.value().bytes, std::optional<std::uint64_t>(text.size()));
  EXPECT_EQ(first.value().sha256, base::codec::sha256_hex(text));
  // The save also updates the open drawing, whose reference was "m1" until now.
  EXPECT_EQ(f.drawing->document.source.model, "bracket.vtpt");
  EXPECT_EQ(f.drawing->saved_revision, std::optional<std::uint64_t>(1));
  EXPECT_EQ(f.drawing->path, std::optional(file));

  // Commits an edit, saves over the same file and returns its start. The inner block releases the
  // document lock before save_part, which takes it itself. The brace and the schema line fill the
  // first 35 characters, so 40 are enough to show the schema.
  const auto save_with = [&](auto change) {
    {
      std::unique_lock lock(f.drawing->document_lock);
      drawing::DrawingDocument d = f.drawing->document;
      change(d);
      f.drawing->commit(std::move(d));
    }
    EXPECT_TRUE(save_part(*f.store, f.drawing->id, file.string()));
    return read_file(file).substr(0, 40);
  };
  // An added sheet needs schema 2, and clearing the sheets below brings the drawing back to 1: the
  // schema is worked out at each save, not just raised.
  EXPECT_NE(save_with([](drawing::DrawingDocument& d) {
              drawing::Sheet sheet;
              sheet.id = "s2";
              d.sheets.push_back(sheet);
            }).find("/2"),
            std::string::npos);
  EXPECT_EQ(f.drawing->document.schema, "vantorel.drawing/2");
  EXPECT_NE(save_with([](drawing::DrawingDocument& d) { d.sheets.clear(); }).find("/1"),
            std::string::npos);
  EXPECT_EQ(f.drawing->document.schema, "vantorel.drawing/1");
  // The first save recorded revision 1, and each of the two commits since added one.
  EXPECT_EQ(f.drawing->saved_revision, std::optional<std::uint64_t>(3));

  // The drawing beside its part opens again as it was saved.
  ModelStore other(testing::real_kernel());
  auto reopened = open_file(other, file, 0.05);
  ASSERT_TRUE(reopened) << reopened.error().message;
  auto copy = other.find_drawing(reopened.value().model_id).value();
  EXPECT_EQ(copy->document, f.drawing->document);
  EXPECT_EQ(copy->source_kind, SourceKind::kPart);
  // A drawing just read from its file has nothing to save.
  EXPECT_EQ(reopened.value().dirty, std::optional(false));
  // Saved again from the reopened drawing, the file is the same, byte for byte.
  const std::string before = read_file(file);
  ASSERT_TRUE(save_part(other, reopened.value().model_id, file.string()));
  EXPECT_EQ(read_file(file), before);
  // Opening the drawing opened its part, whose regeneration runs on a thread
  // of its own: the store it writes to goes when the test ends.
  ASSERT_TRUE(reopened.value().source_model_id);
  auto source = other.find_part(*reopened.value().source_model_id);
  ASSERT_TRUE(source) << source.error().message;
  EXPECT_TRUE(wait_for_background_regen(**source));
}

TEST(SaveDrawingTest, AHandWrittenDrawingBesideItsPartSavesByteForByte) {
  TempFolder temp;
  ModelStore store(testing::real_kernel());
  const std::string part = testing::open_small_part(store);
  // The part is saved before the drawing is opened, so that the drawing's source is already an
  // open model with a file beside it.
  ASSERT_TRUE(save_part(store, part, (temp.path() / "Bracket.vtpt").string()));
  // The sample is read from the source tree and copied into the temporary folder, so the save
  // below overwrites the copy.
  const std::string written = read_file(std::string(VANTOREL_SOURCE_DIR) +
                                        "/core/drawing/records/testdata/drawing_v1.vtdrw");
  testing::write_file(temp.path() / "Bracket.vtdrw", written);
  auto opened = open_file(store, temp.path() / "Bracket.vtdrw", 0.05);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened.value().source_model_id,
            std::optional(part));  // the open part, not a second copy
  ASSERT_TRUE(save_part(store, opened.value().model_id, (temp.path() / "Bracket.vtdrw").string()));
  // The fixture ends without the line feed every saved drawing ends in.
  EXPECT_EQ(read_file(temp.path() / "Bracket.vtdrw"),
            written.ends_with('\n') ? written : written + "\n");
}

}  // namespace
}  // namespace vantorel::core::document
