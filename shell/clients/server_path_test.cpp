/*
 * Builds throwaway folder trees that look like a build directory and runs the server search and
 * the build hint against them. SetUp makes a fresh tree with a fake desktop program in it, and
 * TearDown deletes the whole tree. The tests then add, remove or link fake server programs and
 * check which path, if any, comes back.
 */
#include "shell/clients/server_path.hpp"

#include <gtest/gtest.h>

#include "shell/clients/testing/client_env.hpp"

namespace vantorel::shell::clients {
namespace {

using testing::write_script;
namespace fs = std::filesystem;

class ServerPath : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantorel-mcp-path-XXXXXX";
    root_ = fs::path(::mkdtemp(pattern));
    // The program's folder lies two levels below build/asan, the folder where the hint test later
    // puts CMakeCache.txt.
    desktop_ = root_ / "build" / "asan" / "apps" / "desktop";
    fs::create_directories(desktop_);
    exe_ = desktop_ / "vantorel-desktop";
    write_script(exe_, "exit 0\n");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_, desktop_, exe_;
};

TEST_F(ServerPath, BesideTheProgramWinsThenThisBuildThenTheReleaseBuild) {
  EXPECT_EQ(locate_mcp_server_for(exe_), std::nullopt);
  // The servers are added from the lowest priority to the highest, so each new one must win over
  // those already there.
  const fs::path release = root_ / "build" / "release" / "apps" / "mcp" / "vantorel-mcp";
  write_script(release, "exit 0\n");
  EXPECT_EQ(locate_mcp_server_for(exe_), release.string());
  const fs::path same_build = root_ / "build" / "asan" / "apps" / "mcp" / "vantorel-mcp";
  write_script(same_build, "exit 0\n");
  EXPECT_EQ(locate_mcp_server_for(exe_), same_build.string());
  write_script(desktop_ / "vantorel-mcp", "exit 0\n");
  EXPECT_EQ(locate_mcp_server_for(exe_), (desktop_ / "vantorel-mcp").string());
  // Removed, then restored: each call searches afresh.
  fs::remove(desktop_ / "vantorel-mcp");
  EXPECT_EQ(locate_mcp_server_for(exe_), same_build.string());
}

TEST_F(ServerPath, AFolderIsPassedOverAndALinkGivesItsTarget) {
  fs::create_directories(desktop_ / "vantorel-mcp");
  EXPECT_EQ(locate_mcp_server_for(exe_), std::nullopt);
  const fs::path real = root_ / "elsewhere" / "server";
  write_script(real, "exit 0\n");
  fs::create_symlink(real, root_ / "build" / "asan" / "apps" / "mcp");
  // apps/mcp is now a link to a file, not a folder: nothing there.
  EXPECT_EQ(locate_mcp_server_for(exe_), std::nullopt);
  fs::remove(root_ / "build" / "asan" / "apps" / "mcp");
  fs::create_directories(root_ / "build" / "asan" / "apps" / "mcp");
  fs::create_symlink(real, root_ / "build" / "asan" / "apps" / "mcp" / "vantorel-mcp");
  EXPECT_EQ(locate_mcp_server_for(exe_), real.string());
}

TEST_F(ServerPath, OnlyABuildTreeIsToldHowToBuildTheServer) {
  // An installation (no build cache two folders up) gets no build advice.
  EXPECT_EQ(missing_server_hint_for(exe_), std::nullopt);
  // The folder layout stays the same as above; adding the cache file alone turns the answer from
  // none into a hint.
  write_script(root_ / "build" / "asan" / "CMakeCache.txt", "\n");
  const auto hint = missing_server_hint_for(exe_);
  ASSERT_TRUE(hint.has_value());
  EXPECT_NE(hint->find("--target vantorel-mcp"), std::string::npos) << *hint;
}

}  // namespace
}  // namespace vantorel::shell::clients
