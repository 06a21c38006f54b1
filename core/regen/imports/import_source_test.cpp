#include "core/regen/imports/import_source.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/regen/imports/import_cache.hpp"
#include "core/regen/imports/step_content_key.hpp"

namespace vantorel::core::regen {
namespace {

namespace fs = std::filesystem;

// Owns one fresh folder for the length of a test. The destructor deletes it with all its content;
// symbolic links in it are deleted themselves, not the files they point to.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/vantorel-import-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
  void write(const fs::path& name, const std::string& text) const {
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << text;
  }
};

// File access as the document layer lends it, without its limits.
PartFiles files_in(std::optional<fs::path> folder) {
  PartFiles files;
  files.folder = std::move(folder);
  // The time is a constant 42, so a key's last part is known in advance; only the size comes from
  // the disk.
  files.read_stamp = [](const fs::path& p) -> base::Result<FileStamp, std::string> {
    std::error_code error;
    const auto size = fs::file_size(p, error);
    if (error) return base::Err(error.message());
    return FileStamp{size, 42};
  };
  files.read_file = [](const fs::path& p) -> base::Result<Bytes, std::string> {
    std::ifstream in(p, std::ios::binary);
    if (!in) return base::Err(std::string("cannot open"));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  };
  return files;
}

TEST(ImportCache, KeepsTheSixNewestInsertions) {
  ImportCache cache;
  std::vector<std::weak_ptr<const kernel::api::StepImportResult>> models;
  // k0 to k5 fill the cache. Each local model dies at the end of its turn, so the weak pointers
  // tell whether the cache still holds it.
  for (int i = 0; i < 6; ++i) {
    auto model = std::make_shared<const kernel::api::StepImportResult>();
    models.push_back(model);
    cache.insert("k" + std::to_string(i), model);
  }
  // A lookup does not save the oldest from eviction.
  EXPECT_NE(cache.get("k0"), nullptr);
  // The seventh key pushes out k0, although it was just looked up, and leaves k1 to k6.
  cache.insert("k6", std::make_shared<const kernel::api::StepImportResult>());
  EXPECT_EQ(cache.get("k0"), nullptr);
  EXPECT_TRUE(models[0].expired());
  EXPECT_EQ(cache.size(), 6u);
  // Inserting an existing key makes it the newest and releases the old model.
  auto replacement = std::make_shared<const kernel::api::StepImportResult>();
  // The insertion order is now k2, k3, k4, k5, k6, k1, so the next new key drops k2.
  cache.insert("k1", replacement);
  EXPECT_EQ(cache.size(), 6u);
  EXPECT_TRUE(models[1].expired());
  EXPECT_EQ(cache.get("k1"), replacement);
  cache.insert("k7", std::make_shared<const kernel::api::StepImportResult>());
  EXPECT_EQ(cache.get("k2"), nullptr);  // k1 was moved past k2
  EXPECT_NE(cache.get("k1"), nullptr);
}

TEST(ImportSource, ResolvingPaths) {
  TempFolder folder;
  folder.write("sub/a.step", "A");
  folder.write("b.STP", "B");
  TempFolder elsewhere;
  elsewhere.write("far.step", "F");
  // One link leads to an existing file outside the part's folder, the other to a target that does
  // not exist; the two are treated differently below.
  fs::create_symlink(elsewhere.path / "far.step", folder.path / "link.step");
  fs::create_symlink(elsewhere.path / "gone.step", folder.path / "dangling.step");
  const PartFiles files = files_in(folder.path);
  const PartFiles unsaved = files_in(std::nullopt);

  // A failed ASSERT leaves only the lambda, so the remaining paths are still tried. The error is
  // read only when the check has failed.
  const auto ok = [&](const PartFiles& f, const std::string& text, const fs::path& want) {
    const auto got = resolve_import_path(f, text);
    ASSERT_TRUE(got.has_value()) << text << ": " << got.error();
    EXPECT_EQ(got.value(), want) << text;
  };
  ok(files, "sub/a.step", folder.path / "sub/a.step");
  // The "./" stays in the result: paths compare component by component, so "./b.STP" and "b.STP"
  // would differ. The extension matches in upper case too.
  ok(files, "./b.STP", folder.path / "./b.STP");
  // Blanks around the text are dropped, and an absolute path may lie outside the part's folder.
  ok(files, "  " + (elsewhere.path / "far.step").string() + " ", elsewhere.path / "far.step");
  // Resolving does not require the file to exist; a missing one is reported when it is read.
  ok(files, "missing/none.stp", folder.path / "missing/none.stp");
  ok(files, "dangling.step", folder.path / "dangling.step");

  const auto refused = [&](const PartFiles& f, const std::string& text, const std::string& message) {
    const auto got = resolve_import_path(f, text);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_EQ(got.error(), message) << text;
  };
  // Starts with the closing quote, because each expected message puts the path directly before it.
  const std::string not_step = "' is not a STEP file (only .step and .stp files can be imported)";
  refused(files, "a.step.bak", "source path 'a.step.bak" + not_step);
  refused(files, "model", "source path 'model" + not_step);
  // A name that is only a dot and letters has no extension in std::filesystem, so ".step" is
  // refused like "model".
  refused(files, ".step", "source path '.step" + not_step);
  refused(files, "sub/", "source path 'sub/" + not_step);
  refused(files, "../x.step", "relative source path '../x.step' points outside the part's folder; use an absolute path");
  // One step down and two up end above the folder, although the path starts inside it.
  refused(files, "sub/../../x.step",
          "relative source path 'sub/../../x.step' points outside the part's folder; use an absolute path");
  // A link inside the folder to a file outside it.
  refused(files, "link.step", "relative source path 'link.step' points outside the part's folder; use an absolute path");
  refused(unsaved, "a.step", "relative source path 'a.step' needs the part to be saved first (or give an absolute path)");
  ok(unsaved, (elsewhere.path / "far.step").string(), elsewhere.path / "far.step");
  // An absolute link whose target is no STEP file.
  elsewhere.write("notes.txt", "N");
  // The link's own name passes the extension check, but its target is a .txt file, and the refusal
  // names the path as it was given.
  fs::create_symlink(elsewhere.path / "notes.txt", elsewhere.path / "notes.step");
  refused(files, (elsewhere.path / "notes.step").string(),
          "source path '" + (elsewhere.path / "notes.step").string() + not_step);
}

TEST(ImportSource, ReadingSources) {
  TempFolder folder;
  // These 13 bytes give the "13" in the key expected below.
  folder.write("a.step", "ISO-10303-21;");
  PartFiles files = files_in(folder.path);
  const Bytes stored = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  files.embedded["e1"] = EmbeddedFile{"stored.step", stored};

  part::ImportSource both;
  both.embedded = "e1";
  both.path = "a.step";
  EXPECT_EQ(read_import_source(files, both).error(), "source: give either embedded or path, not both");
  EXPECT_EQ(read_import_source(files, part::ImportSource{}).error(), "source needs embedded (a stored file id) or path");

  part::ImportSource embedded;
  embedded.embedded = "e1";
  const auto e = read_import_source(files, embedded).value();
  EXPECT_EQ(e.key, "e1");
  EXPECT_EQ(e.name, "stored.step");
  EXPECT_EQ(e.data, stored);  // shared, not copied
  // A name set on the source takes precedence over the stored file's name.
  embedded.name = "Bracket";
  EXPECT_EQ(read_import_source(files, embedded).value().name, "Bracket");
  // Ids are compared with case, so "E1" does not find "e1".
  embedded.embedded = "E1";
  EXPECT_EQ(read_import_source(files, embedded).error(),
            "the embedded file 'E1' is missing from this part (re-import the STEP file)");

  part::ImportSource linked;
  linked.path = "a.step";
  const auto l = read_import_source(files, linked).value();
  EXPECT_EQ(l.key, "path:" + (folder.path / "a.step").string() + ":13:42");
  EXPECT_EQ(l.name, "a.step");
  // The summary depends on the bytes alone, while the key above carries path, size and time.
  EXPECT_EQ(linked_file_summary(files, "a.step"), step_content_key(*l.data));
  linked.path = "gone.step";
  const auto missing = read_import_source(files, linked);
  ASSERT_FALSE(missing.has_value());
  // rfind from position 0 tests for a prefix; what follows is the system's own error text, which
  // varies.
  EXPECT_EQ(missing.error().rfind("source file " + (folder.path / "gone.step").string() + ": ", 0), 0u) << missing.error();
  EXPECT_EQ(linked_file_summary(files, "gone.step"), "unreadable: " + missing.error());

  EXPECT_EQ(source_file_name("/x/y/part.stp"), "part.stp");
  EXPECT_EQ(source_file_name("/"), "model.step");
  // A lone 0xFF byte is not valid UTF-8, so the fallback name is used.
  EXPECT_EQ(source_file_name("/x/\xFF.step"), "model.step");
}

}  // namespace
}  // namespace vantorel::core::regen
