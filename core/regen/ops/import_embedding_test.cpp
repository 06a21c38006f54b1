/*
 * Runs embed_import_sources on small parts built from JSON text, with a map standing in for the
 * disk and lambdas for the STEP loader. The cases cover embedding, linked sources that are new or
 * old, and the two ways a source to embed can fail: its path does not resolve, or its file cannot
 * be read.
 */
#include "core/regen/ops/import_embedding.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/regen/imports/step_content_key.hpp"
#include "core/regen/ops/testing/ops_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::document_from;

Bytes bytes_of(const std::string& text) { return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()); }

// Files by absolute path; every other path is missing.
PartFiles files_of(std::map<std::string, std::string> contents) {
  // Only the reader is set, so a relative path has no part location to be resolved against. The
  // lambda holds its own copy of the map and can be called after this function returns.
  PartFiles files;
  files.read_file = [contents](const std::filesystem::path& p) -> base::Result<Bytes, std::string> {
    auto found = contents.find(p.string());
    if (found == contents.end()) return base::Err(std::string("No such file or directory"));
    return bytes_of(found->second);
  };
  return files;
}

// The features text is a JSON array spliced into a minimal part. With touched left out, no feature
// is charged to an operation.
AppliedOps applied_for(const char* features, std::map<std::string, std::uint64_t> touched = {}) {
  AppliedOps applied;
  applied.document = document_from(std::string(R"({"schema":"vantorel.part/1","name":"P","features":)") + features + "}");
  applied.touched = std::move(touched);
  return applied;
}

// Feature i must exist and be an import, because the body pointer is dereferenced unchecked. The
// reference points into the batch and lives no longer than it.
const part::ImportFeature& import_of(const AppliedOps& applied, std::size_t i) {
  return *part::feature_body<part::ImportFeature>(applied.document.features[i].kind);
}

TEST(ImportEmbeddingTest, UnlinkedPathsBecomeStoredDataUnderTheirContentKey) {
  AppliedOps applied = applied_for(R"([{"id":"i1","type":"import","source":{"path":"/parts/bracket.stp"}},
    {"id":"i2","type":"import","source":{"path":"/parts/bracket.stp","name":"Shown.step"}}])");
  PartFiles files = files_of({{"/parts/bracket.stp", "abc"}});
  auto added = embed_import_sources(applied, part::PartDocument(), files,
                                    [](const Bytes&) { return StepImportTraits{true, false}; });
  ASSERT_TRUE(added) << added.error().message;
  // Spelled out instead of computed, so that a change in how keys are formed fails here; stored
  // sources refer to their data by this text.
  const std::string key = "step-e71fa2190541574b7bab84f7414451ac";
  ASSERT_EQ(added.value().size(), 2u);
  EXPECT_EQ(added.value()[0].key, key);
  // Two sources with the same bytes give two added files but one map entry, which bears the name
  // of the second.
  EXPECT_EQ(files.embedded.size(), 1u);
  EXPECT_EQ(files.embedded.at(key).name, "Shown.step");
  const part::ImportFeature& first = import_of(applied, 0);
  EXPECT_EQ(first.source, (part::ImportSource{key, std::nullopt, "bracket.stp", std::nullopt}));
  EXPECT_EQ(first.skip_hidden, true);
  // The loader answered false for placing, and that leaves the flag unset instead of storing
  // false.
  EXPECT_EQ(first.placed, std::nullopt);
  EXPECT_EQ(import_of(applied, 1).source.name, "Shown.step");
}

TEST(ImportEmbeddingTest, LinkedSourcesKeepTheirPathAndSettleDefaultsOnlyWhenNew) {
  const char* linked = R"([{"id":"i1","type":"import","source":{"path":"/parts/a.step","link":true}}])";
  PartFiles files = files_of({{"/parts/a.step", "data"}});
  const auto load = [](const Bytes&) { return StepImportTraits{true, true}; };

  AppliedOps fresh = applied_for(linked);
  const part::ImportSource before = import_of(fresh, 0).source;
  ASSERT_TRUE(embed_import_sources(fresh, part::PartDocument(), files, load));
  EXPECT_EQ(import_of(fresh, 0).source, before);
  EXPECT_EQ(import_of(fresh, 0).skip_hidden, true);
  EXPECT_EQ(import_of(fresh, 0).placed, true);

  AppliedOps old = applied_for(linked);
  // The document serves as its own snapshot, so i1 counts as old and its flags are not settled.
  auto added = embed_import_sources(old, old.document, files, load);
  ASSERT_TRUE(added);
  EXPECT_TRUE(added.value().empty());
  EXPECT_EQ(import_of(old, 0).skip_hidden, std::nullopt);
  EXPECT_TRUE(files.embedded.empty());

  // A linked file that cannot be read is passed over.
  AppliedOps missing = applied_for(R"([{"id":"i1","type":"import","source":{"path":"/gone.step","link":true}}])");
  EXPECT_TRUE(embed_import_sources(missing, part::PartDocument(), files, load));
}

TEST(ImportEmbeddingTest, ASourceToEmbedThatCannotBeReadEndsTheTransaction) {
  PartFiles files = files_of({});
  // The 3 given for i1 must come back as the error's operation index.
  AppliedOps relative = applied_for(R"([{"id":"i1","type":"import","source":{"path":"parts/a.step"}}])", {{"i1", 3}});
  auto refused = embed_import_sources(relative, part::PartDocument(), files, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "feature 'i1': relative source path 'parts/a.step' needs the part to be saved first (or give an absolute "
            "path)");
  EXPECT_EQ(refused.error().hint, "nothing was applied; give an existing STEP file (absolute path)");
  EXPECT_EQ(refused.error().feature_id, "i1");
  EXPECT_EQ(refused.error().op_index, 3u);

  AppliedOps missing = applied_for(R"([{"id":"i2","type":"import","source":{"path":"/gone.step"}}])");
  auto unread = embed_import_sources(missing, part::PartDocument(), files, nullptr);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().message, "feature 'i2': cannot read /gone.step: No such file or directory");
  // Here nothing was recorded as touched, so the error names the feature but no operation.
  EXPECT_EQ(unread.error().op_index, std::nullopt);
}

}  // namespace
}  // namespace vantorel::core::regen
