/*
 * Runs install_package on real archives in temporary folders and checks what is left on disk. Each
 * case builds an Install, writes a package beside the old program, and then looks at the result,
 * the installed files and the neighbouring names. The sibling check is what shows that neither a
 * staging nor a backup folder stays behind, whether the package was taken or refused.
 */
#include "shell/update/package.hpp"

#include <gtest/gtest.h>

#include "shell/update/testing/update_fixtures.hpp"

namespace vantorel::shell::update {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// `install` and `package` are built from `dir`, so `dir` must stay declared first; being destroyed
// last, it removes the whole tree.
struct Install {
  TempFolder dir;
  fs::path install = dir.path() / "vantorel";
  fs::path package = dir.path() / "pkg.tar.gz";
  Install() { write_file(install / "bin" / "program", "old program"); }
  // Names in the folder beside the install: only the install itself.
  std::vector<std::string> siblings() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path() != package) names.push_back(e.path().filename().string());
    }
    return names;
  }
};

// No entry names "share" or "share/page", so the last file shows that missing parent folders are
// made. The files have mode 0644, which passes because no `program` is asked for.
TEST(UpdatePackage, AVerifiedPackageReplacesTheInstallFolderWhole) {
  Install f;
  write_file(f.package, tar_gz({{"./", AE_IFDIR},
                                {"bin", AE_IFDIR},
                                {"bin/program", AE_IFREG, "new program"},
                                {"./share/page/index.html", AE_IFREG, "<html>"}}));
  auto done = install_package(f.package, f.install);
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(read_file(f.install / "bin" / "program"), "new program");
  EXPECT_EQ(read_file(f.install / "share" / "page" / "index.html"), "<html>");
  EXPECT_EQ(f.siblings(), std::vector<std::string>{"vantorel"});
}

TEST(UpdatePackage, EntriesOtherThanRelativeFilesAndFoldersRefuseThePackageAndKeepTheInstall) {
  struct Row {
    const char* what;
    TarEntry entry;
  };
  const Row rows[] = {
      {"parent folder", {"../escaped", AE_IFREG, "x"}},
      {"parent folder inside", {"bin/../../escaped", AE_IFREG, "x"}},
      {"absolute name", {"/tmp/escaped", AE_IFREG, "x"}},
      {"symbolic link", {"bin/link", AE_IFLNK, "", "/etc/passwd"}},
      {"hard link", {"bin/hard", AE_IFREG, "", "bin/program", true}},
      {"character device", {"bin/null", AE_IFCHR}},
      {"fifo", {"bin/pipe", AE_IFIFO}},
      {"a name given twice", {"bin/program", AE_IFREG, "again"}},
  };
  for (const Row& row : rows) {
    Install f;
    // The valid entry comes first, so the refusal happens with a file already unpacked and the
    // cleanup has work to do. It is also what makes the last row a repeated name.
    write_file(f.package, tar_gz({{"bin/program", AE_IFREG, "new program"}, row.entry}));
    auto done = install_package(f.package, f.install);
    ASSERT_FALSE(done.has_value()) << row.what;
    EXPECT_EQ(read_file(f.install / "bin" / "program"), "old program") << row.what;
    EXPECT_EQ(f.siblings(), std::vector<std::string>{"vantorel"}) << row.what << ": " << done.error();
    EXPECT_FALSE(fs::exists(f.dir.path() / "escaped"));
  }
}

TEST(UpdatePackage, APackageWithoutTheRunnableProgramIsRefusedBeforeTheSwap) {
  struct Row {
    const char* what;
    std::vector<TarEntry> entries;
    bool accepted;
  };
  // Mode 0755 has the owner's execute bit and 0644 does not; tar_gz gives the folder 0755 too, so
  // that row is refused for its type alone.
  const Row rows[] = {
      {"executable program", {{"bin/program", AE_IFREG, "new", "", false, 0755}}, true},
      {"program not executable", {{"bin/program", AE_IFREG, "new", "", false, 0644}}, false},
      {"program missing", {{"bin/other", AE_IFREG, "new", "", false, 0755}}, false},
      {"a folder in its place", {{"bin/program", AE_IFDIR}}, false},
  };
  for (const Row& row : rows) {
    Install f;
    write_file(f.package, tar_gz(row.entries));
    auto done = install_package(f.package, f.install, "bin/program");
    EXPECT_EQ(done.has_value(), row.accepted) << row.what;
    if (!row.accepted) {
      EXPECT_EQ(done.error(), "the package holds no program bin/program") << row.what;
      EXPECT_EQ(read_file(f.install / "bin" / "program"), "old program") << row.what;
    }
    EXPECT_EQ(f.siblings(), std::vector<std::string>{"vantorel"}) << row.what;
  }
}

TEST(UpdatePackage, ADamagedOrForeignFileIsNoPackage) {
  // The second input is a real package cut to 30 bytes, so it begins as gzip and then breaks off.
  for (const std::string& bytes : {std::string("not a tar at all"), tar_gz({{"a", AE_IFREG, "x"}}).substr(0, 30)}) {
    Install f;
    write_file(f.package, bytes);
    EXPECT_FALSE(install_package(f.package, f.install).has_value());
    EXPECT_EQ(read_file(f.install / "bin" / "program"), "old program");
    EXPECT_EQ(f.siblings(), std::vector<std::string>{"vantorel"});
  }
}

}  // namespace
}  // namespace vantorel::shell::update
