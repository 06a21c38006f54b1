#pragma once
// A second start of the program hands its command line and working folder
// to the running one: the documents named there open in the running
// program (granted first), and its window comes to the front.
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "shell/files/open_files_queue.hpp"

namespace vantorel::shell::files {

class PathAccess;

// The document paths among `arguments` (the first, the program, skipped):
// not empty, not an option ("-..."), no URL ("://"), a document extension;
// made valid UTF-8 (ill-formed bytes replaced), a relative one joined to
// `working_folder`, each text once, in order.
std::vector<std::string> second_launch_paths(const std::vector<std::string>& arguments,
                                             std::string_view working_folder);

struct SecondLaunchHost {
  OpenFilesQueue* queue = nullptr;
  PathAccess* access = nullptr;
  EmitEvent emit;
  std::function<void()> focus_main_window;
  std::ostream* log = nullptr;  // standard error when null
};

// Logs "[open-files] second launch forwarded <n> file(s)", pushes the paths
// to the queue (which grants them), then focuses the main window, also
// when nothing was forwarded.
void forward_second_launch(const SecondLaunchHost& host, const std::vector<std::string>& arguments,
                           std::string_view working_folder);

}  // namespace vantorel::shell::files
