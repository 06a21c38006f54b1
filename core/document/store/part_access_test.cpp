/*
 * Checks convert_step_to_part with the adapter's kernel and real files in a temporary folder: a
 * good conversion, a source changed after its import, a source that is not valid STEP and one that
 * is gone. import_model registers an OpenImport directly and leaves source_key unset, which skips
 * the changed-file comparison; the test of that comparison fills in the key itself. Two of the
 * tests compare store.model_ids() before and after a refusal to show that no part is left behind.
 */
#include "core/document/store/part_access.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/document/store/recognition.hpp"
#include "core/regen/imports/step_content_key.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::document {
namespace {

namespace api = kernel::api;
namespace fs = std::filesystem;

// Creates a folder of its own for each instance and removes it with its contents when the scope
// ends, also when an ASSERT returns early from the test.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/vantorel-convert-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// Names the import after the file without its extension: "bracket.step" gives "bracket", which the
// converted part takes as its document name, while its feature keeps "bracket.step".
std::string import_model(ModelStore& store, const fs::path& source) {
  auto import = std::make_shared<OpenImport>();
  import->id = store.next_model_id();
  import->name = source.stem().string();
  import->source = source;
  store.add_model({import->id, import});
  return import->id;
}

TEST(ConvertStepToPart, AnImportedModelBecomesAPartWithItsFileInside) {
  ModelStore store(kernel::adapter::make_kernel());
  const auto& ops = *store.kernel()->operations();
  TempFolder folder;
  const fs::path step = folder.path / "bracket.step";
  {
    const auto body = ops.box({0, 0, 0}, {10, 20, 30}).value();
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the conversion reads it.
    std::ofstream(step) << ops.step_export(std::span(&body, 1), "bracket").value();
  }
  const std::string imported = import_model(store, step);
  const auto first = convert_step_to_part(store, imported);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  const part::PartDocument& doc = first.value().snapshot.document;
  EXPECT_EQ(doc.name, "bracket");
  ASSERT_EQ(doc.features.size(), 1u);
  EXPECT_EQ(doc.features[0].id, "f1");
  EXPECT_EQ(doc.features[0].name, "bracket.step");
  const auto* feature = part::feature_body<part::ImportFeature>(doc.features[0].kind);
  ASSERT_NE(feature, nullptr);
  EXPECT_EQ(feature->source.name, "bracket.step");
  ASSERT_TRUE(feature->source.embedded.has_value());
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(feature->source.embedded->rfind("step-", 0), 0u);
  const regen::RegenReport& report = first.value().snapshot.report;
  ASSERT_EQ(report.bodies.size(), 1u);
  EXPECT_EQ(report.errors, 0u);
  {
    auto part = store.find_part(first.value().model_id).value();
    std::shared_lock lock(part->state_lock());
    EXPECT_EQ(part->state().saved_revision, std::nullopt);  // unsaved
    EXPECT_EQ(part->state().origin_path, folder.path);
    EXPECT_EQ(part->state().embedded.count(*feature->source.embedded), 1u);
    // The 10 x 20 x 30 box has a volume of 6000, which shows that the solid came through both
    // export and import.
    EXPECT_NEAR(*part->state().result->bodies[0].volume, 6000.0, 1e-6);
  }
  // Twice gives two parts; the imported model stays open.
  const auto second = convert_step_to_part(store, imported);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second.value().model_id, first.value().model_id);
  EXPECT_TRUE(store.find_model(imported).has_value());

  // The converted part is itself an open model, so the lookup succeeds and the refusal comes from
  // its kind; "m99" below fails in the lookup.
  EXPECT_EQ(convert_step_to_part(store, first.value().model_id).error().message,
            "model '" + first.value().model_id + "' is already a part");
  EXPECT_EQ(convert_step_to_part(store, "m99").error().message, "no open model with id 'm99'");
}

// Another program writes a different model at the import's source path
// (a file renamed over it, or the file written in place): the solids read
// from it stand for nothing the window shows, so the measurements fall
// back to what the import holds and the conversion is refused.
TEST(ConvertStepToPart, ASourceWrittenSinceItWasImportedIsNotTakenForIt) {
  ModelStore store(kernel::adapter::make_kernel());
  const auto& ops = *store.kernel()->operations();
  // A cube of the given size as STEP text. Sizes 10 and 5 give different contents and so different
  // keys.
  const auto step_of = [&](double size) {
    const auto body = ops.box({0, 0, 0}, {size, size, size}).value();
    return ops.step_export(std::span(&body, 1), "block").value();
  };
  for (const bool renamed : {true, false}) {
    SCOPED_TRACE(renamed ? "renamed over" : "written in place");
    TempFolder folder;
    const fs::path step = folder.path / "block.step";
    const std::string imported_text = step_of(10);
    std::ofstream(step) << imported_text;
    const std::string imported = import_model(store, step);
    {
      // The lookup's result holds a shared pointer, so setting the key through it changes the
      // import that the store holds.
      auto found = store.find_model(imported).value();
      std::get<std::shared_ptr<OpenImport>>(found.model)->source_key =
          regen::step_content_key(std::span(
              reinterpret_cast<const std::uint8_t*>(imported_text.data()), imported_text.size()));
    }
    // The analysis has to work while the file still matches; otherwise its failure after the
    // change would prove nothing.
    ASSERT_TRUE(model_bodies_for_analysis(store, imported).has_value());
    if (renamed) {
      std::ofstream(folder.path / "incoming") << step_of(5);
      // A rename puts another file at the path, while the other branch truncates and rewrites the
      // existing one; both have to be noticed.
      fs::rename(folder.path / "incoming", step);
    } else {
      std::ofstream(step, std::ios::trunc) << step_of(5);
    }
    EXPECT_FALSE(model_bodies_for_analysis(store, imported).has_value());
    const auto before = store.model_ids();
    const auto converted = convert_step_to_part(store, imported);
    ASSERT_FALSE(converted.has_value());
    EXPECT_EQ(converted.error().message, "cannot convert block to a part: the source file " +
                                             step.string() + " changed since it was opened");
    EXPECT_EQ(store.model_ids(), before);
  }
}

TEST(ConvertStepToPart, AFailedImportLeavesNoPart) {
  ModelStore store(kernel::adapter::make_kernel());
  TempFolder folder;
  const fs::path step = folder.path / "broken.step";
  // The file can be read and keyed, so the conversion gets as far as opening a part, whose import
  // feature then fails. That reaches the branch that closes the part again.
  std::ofstream(step) << "ISO-10303-21;\nnot a STEP body\n";
  const std::string imported = import_model(store, step);
  const auto before = store.model_ids();
  const auto converted = convert_step_to_part(store, imported);
  ASSERT_FALSE(converted.has_value());
  EXPECT_EQ(converted.error().code, operation::ErrorCode::kGeometry);
  EXPECT_EQ(converted.error().message.rfind("this STEP file cannot be converted into an editable part: ", 0), 0u)
      << converted.error().message;
  EXPECT_EQ(converted.error().hint, "the model stays available for viewing, measuring and sectioning");
  EXPECT_EQ(store.model_ids(), before);

  // With the file gone the same import is refused at the read, with kIo instead of kGeometry. Only
  // the start of the message is compared, as the rest is the reason given by the file read.
  fs::remove(step);
  const auto missing = convert_step_to_part(store, imported);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, operation::ErrorCode::kIo);
  EXPECT_EQ(missing.error().message.rfind("cannot read the source file " + step.string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace vantorel::core::document
