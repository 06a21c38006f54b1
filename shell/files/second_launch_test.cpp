/*
 * Checks which arguments count as documents, and how forwarded paths travel through a real queue
 * and path access. The first test is a table of inputs and expected lists. The second sends four
 * launches through one host, and their order matters: two come before the queue is taken and two
 * after.
 */
#include "shell/files/second_launch.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "shell/files/path_access.hpp"

namespace vantorel::shell::files {
namespace {

TEST(SecondLaunch, PicksDocumentsJoinsRelativeOnesAndDropsDuplicates) {
  struct Row {
    std::vector<std::string> arguments;
    std::string folder;
    std::vector<std::string> paths;
  };
  const Row rows[] = {
      {{"vantorel-desktop", "-flag", "/work/a.vtpt", "notes.txt", "part.STEP"}, "/data",
       {"/work/a.vtpt", "/data/part.STEP"}},
      {{"vantorel-desktop", "a.vtpt", "./a.vtpt", "a.vtpt", "/x/a.vtpt"}, "/d/", {"/d/a.vtpt", "/d/./a.vtpt", "/x/a.vtpt"}},
      {{"vantorel-desktop", "vantorel://auth/callback?code=1"}, "/d", {}},
      {{"vantorel-desktop", "x", "file:///d/a.vtpt", "", "--open=a.vtpt", "sub/b.vtasm"}, "/d", {"/d/sub/b.vtasm"}},
      {{"/any/program.vtpt"}, "/d", {}},  // the program itself is never a document
      {{"p", "caf\xe9.vtdrw"}, "/d", {"/d/caf\uFFFD.vtdrw"}},
  };
  for (const Row& row : rows) EXPECT_EQ(second_launch_paths(row.arguments, row.folder), row.paths);
}

TEST(SecondLaunch, QueuesBeforeTheTakeAndSendsAfterItAlwaysFocusing) {
  OpenFilesQueue queue;
  PathAccess access;
  std::vector<std::string> events;
  std::ostringstream log;
  int focused = 0;
  SecondLaunchHost host;
  host.queue = &queue;
  host.access = &access;
  // Joins event and payload into one text and reports success, so a whole event can be compared at
  // once.
  host.emit = [&](std::string_view event, std::string payload) -> base::Result<void, std::string> {
    events.push_back(std::string(event) + " " + payload);
    return {};
  };
  host.focus_main_window = [&] { ++focused; };
  host.log = &log;

  // The path repeated within this launch is dropped by second_launch_paths, so the log says 1.
  forward_second_launch(host, {"p", "/w/a.vtpt", "/w/a.vtpt"}, "/w");
  // "a.vtpt" joined to "/w" is the path already waiting; the log counts it again, but the queue
  // keeps one.
  forward_second_launch(host, {"p", "a.vtpt", "vantorel://auth/callback"}, "/w");
  EXPECT_EQ(log.str(), "[open-files] second launch forwarded 1 file(s)\n[open-files] second launch forwarded 1 file(s)\n");
  EXPECT_TRUE(access.is_allowed("/w/a.vtpt"));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(queue.take_pending(), std::vector<std::string>{"/w/a.vtpt"});  // pending once
  EXPECT_TRUE(queue.take_pending().empty());

  // Once the pending paths were taken, a push goes straight out as an event.
  forward_second_launch(host, {"p", "/w/b.vtasm"}, "/w");
  EXPECT_EQ(events, std::vector<std::string>{R"(vantorel://open-files {"paths":["/w/b.vtasm"]})"});
  // A lone URL forwards no path: no event is added, yet the window is focused a fourth time.
  forward_second_launch(host, {"p", "vantorel://auth/callback"}, "/w");
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(focused, 4);
  EXPECT_NE(log.str().find("forwarded 0 file(s)"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::shell::files
