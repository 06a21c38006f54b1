#pragma once
// The window's page process ended (a crash of the web process, or the
// system ended it): the page can no longer answer, so the bridge refuses at
// once, the shell keeps every open model's unsaved work itself, and the
// window reloads the page, which finds the open models again. A second end
// soon after a reload is not answered by another reload.
#include <chrono>
#include <optional>
#include <string>

#include "shell/commands/base/shell.hpp"
#include "shell/commands/events/recovery_keep.hpp"

namespace vantorel::shell::commands {

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  // A page that ends again within this time of its reload is left ended.
  static constexpr std::chrono::seconds kSecondEndWindow{60};
  // true when the page may be reloaded now (and counts the reload).
  bool reload_now(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_reload_;
};

struct PageEnded {
  bool reload = false;
  files::KeptWork kept;
  std::string line;  // what the program writes to standard error
};

// `reason` is the window's word for the end ("crashed", "ended").
PageEnded on_page_ended(Shell& shell, PageRestarts& restarts, std::string_view reason,
                        PageRestarts::Clock::time_point now = PageRestarts::Clock::now());

// What the window shows in place of a page that was not reloaded: a link to
// `reload_address` (the interface, loaded anew) and one to `quit_address`
// (an address the window takes as a close of the window, which asks first).
std::string page_not_restarted_html(std::string_view reload_address, std::string_view quit_address);

// The question a close asks while no page can: `unsaved` models with unsaved
// changes, kept for recovery. The answers are to reload the view (and save
// there), to quit keeping the recovery snapshots, or to stay; the answers'
// labels mark their access key with an underscore.
struct StoppedPageQuestion {
  std::string title;
  std::string message;
  std::string detail;
  std::string reload;
  std::string quit;
  std::string stay;
};
StoppedPageQuestion stopped_page_close_question(std::size_t unsaved);

}  // namespace vantorel::shell::commands
