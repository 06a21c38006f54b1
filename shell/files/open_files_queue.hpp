#pragma once
// Documents named from outside (the program's command line, a second
// launch) wait here until the page can open them; once the page has taken
// the queue, later ones go to it at once as "vantorel://open-files".
//
// One lock makes "is the page ready?" and "append" one step against
// take_pending, so no path is appended after its list was taken and left
// there. The lock is released before an event is sent.
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantorel::shell::files {

class PathAccess;

inline constexpr std::string_view kOpenFilesEvent = "vantorel://open-files";

// Sends an event to the page; the error is why it could not be sent.
using EmitEvent = std::function<base::Result<void, std::string>(std::string_view event, std::string payload)>;

// {"paths":[...]} in the order given.
std::string open_files_payload(std::span<const std::string> paths);

class OpenFilesQueue {
 public:
  OpenFilesQueue() = default;
  OpenFilesQueue(const OpenFilesQueue&) = delete;
  OpenFilesQueue& operator=(const OpenFilesQueue&) = delete;

  // Grants every path (remembered, duplicates too) when `access` is given,
  // then queues the paths not already pending or, once the page is ready,
  // sends them in one event. An event that cannot be sent is logged as
  // "[vantorel] cannot emit <event>: <error>" and its paths are dropped.
  void push(PathAccess* access, const EmitEvent& emit, std::vector<std::string> paths);

  // Marks the page ready and hands over what was pending, leaving nothing.
  std::vector<std::string> take_pending();

  bool ready() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> pending_;
  bool ready_ = false;
};

}  // namespace vantorel::shell::files
