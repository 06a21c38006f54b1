/*
 * Filters a second start's arguments down to document paths and hands them to the running
 * program's queue. forward_second_launch logs the count and pushes before it asks for the window;
 * the queue, the log and the focus callback may each be absent.
 */
#include "shell/files/second_launch.hpp"

#include <iostream>
#include <unordered_set>

#include "base/utf8.hpp"
#include "shell/files/path_access.hpp"

namespace vantorel::shell::files {

std::vector<std::string> second_launch_paths(const std::vector<std::string>& arguments,
                                             std::string_view working_folder) {
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;  // tens of thousands of arguments stay linear
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string argument = base::lossy_utf8(arguments[i]);
    if (argument.empty() || argument[0] == '-' || argument.find("://") != std::string::npos) continue;
    if (!is_document_path(argument)) continue;
    std::string path = argument;
    if (argument[0] != '/') {
      path = base::lossy_utf8(working_folder);
      // A slash is added just where the folder lacks one: "/data" gives "/data/part.STEP" and
      // "/d/" gives "/d/a.vtpt".
      if (path.empty() || path.back() != '/') path += '/';
      path += argument;
    }
    // Duplicates are judged by text alone, so "/d/a.vtpt" and "/d/./a.vtpt" both stay.
    if (seen.insert(path).second) paths.push_back(std::move(path));
  }
  return paths;
}

void forward_second_launch(const SecondLaunchHost& host, const std::vector<std::string>& arguments,
                           std::string_view working_folder) {
  std::vector<std::string> paths = second_launch_paths(arguments, working_folder);
  (host.log ? *host.log : std::cerr) << "[open-files] second launch forwarded " << paths.size() << " file(s)\n";
  if (host.queue) host.queue->push(host.access, host.emit, std::move(paths));
  if (host.focus_main_window) host.focus_main_window();
}

}  // namespace vantorel::shell::files
