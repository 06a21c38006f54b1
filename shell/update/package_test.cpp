#include "shell/update/package.hpp"

#include <gtest/gtest.h>

#include "shell/update/testing/update_fixtures.hpp"

namespace vantorel::shell::update {
namespace {

namespace fs = std::filesystem;
using namespace testing;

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

TEST(UpdatePackage, AVerifiedPackageReplacesTheInstallFolderWhole) {
  Install f;
  write_file(f.package, tar_gz({{"bin", AE_IFDIR},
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
    write_file(f.package, tar_gz({{"bin/program", AE_IFREG, "new program"}, row.entry}));
    auto done = install_package(f.package, f.install);
    ASSERT_FALSE(done.has_value()) << row.what;
    EXPECT_EQ(read_file(f.install / "bin" / "program"), "old program") << row.what;
    EXPECT_EQ(f.siblings(), std::vector<std::string>{"vantorel"}) << row.what << ": " << done.error();
    EXPECT_FALSE(fs::exists(f.dir.path() / "escaped"));
  }
}

TEST(UpdatePackage, ADamagedOrForeignFileIsNoPackage) {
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
