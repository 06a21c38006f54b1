/*
 * Runs the capped readers, the stamp and the part file context on real files, a folder and a FIFO
 * in a temporary folder. Small caps stand in for huge files, and the hashing reader is held to the
 * whole-file reader's results and refusals.
 */
#include "core/document/files/file_access.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/regen/imports/import_source.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  fs::path path;
  TempFolder() {
    char pattern[] = "/tmp/vantorel-files-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

TEST(FileAccess, ReadsWholeRegularFilesWithinTheCap) {
  TempFolder folder;
  const fs::path file = folder.path / "a.step";
  std::ofstream(file) << std::string(100, 'x');
  EXPECT_EQ(read_file_capped(file, 100).value().size(), 100u);
  // One byte over the cap is refused, and the text speaks of 512 MB even for a cap of 99.
  EXPECT_EQ(read_file_capped(file, 99).error(), "the file is larger than 512 MB");
  EXPECT_EQ(read_file_capped(folder.path / "none").error(), std::strerror(ENOENT));
  EXPECT_EQ(read_file_capped(folder.path).error(), "not a regular file");
  // Nobody opens the other end of this FIFO, so a blocking open for reading would hang the test
  // here.
  ASSERT_EQ(::mkfifo((folder.path / "pipe.step").c_str(), 0600), 0);
  EXPECT_EQ(read_file_capped(folder.path / "pipe.step").error(), "not a regular file");
  EXPECT_EQ(read_file_stamp(folder.path / "pipe.step").error(), "not a regular file");

  // The hash reads through its fixed buffer with the same refusals, and
  // gives the digest of the bytes the whole read returns.
  const std::string big(200000, 'z');
  std::ofstream(folder.path / "big.step") << big;
  EXPECT_EQ(hash_file_capped(folder.path / "big.step").value(), base::codec::sha256(big));
  EXPECT_EQ(hash_file_capped(folder.path / "big.step", big.size() - 1).error(),
            "the file is larger than 512 MB");
  for (const fs::path& refused : {folder.path / "none", folder.path, folder.path / "pipe.step"})
    EXPECT_EQ(hash_file_capped(refused).error(), read_file_capped(refused).error()) << refused;

  const auto before = read_file_stamp(file).value();
  EXPECT_EQ(before.size, 100u);
  EXPECT_GT(before.modified_ns, static_cast<regen::Uint128>(1600000000) * 1000000000u);
  // The new content also differs in length, so the check doesn't depend on how finely the file
  // system records times.
  std::ofstream(file) << std::string(101, 'y');
  EXPECT_EQ(read_file_stamp(file).value().size, 101u);
}

TEST(FileAccess, PartFilesOfASavedPart) {
  TempFolder folder;
  std::ofstream(folder.path / "in.step") << "ISO-10303-21;";
  // The source below is given as a bare name, so it can be found only through the folder taken
  // from the part's path.
  const regen::PartFiles files = make_part_files(folder.path / "p.vtpt", {}, std::make_shared<regen::ImportCache>());
  EXPECT_EQ(files.folder, folder.path);
  part::ImportSource source;
  source.path = "in.step";
  const auto read = regen::read_import_source(files, source);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read.value().data->size(), 13u);
  // A rewritten file changes the key, so no cache serves stale data.
  const std::string first = read.value().key;
  std::ofstream(folder.path / "in.step") << "ISO-10303-21;\nHEADER;";
  EXPECT_NE(regen::read_import_source(files, source).value().key, first);

  // No path means no folder, while a bare file name means an empty one; the two must stay
  // distinct.
  EXPECT_EQ(make_part_files(std::nullopt, {}, nullptr).folder, std::nullopt);
  EXPECT_EQ(make_part_files(fs::path("p.vtpt"), {}, nullptr).folder, fs::path());
}

}  // namespace
}  // namespace vantorel::core::document
