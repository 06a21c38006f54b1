#pragma once
// DesktopApp: the program's one window "main" on GTK 3 with one WebKitGTK
// web view showing the embedded interface, the event loop it runs in, and
// the AppHandle the shell reaches them through. GTK stays behind this
// header: callers see plain C++.
//
// Threads: create, run and the event callbacks happen on the main thread;
// the AppHandle members and post() may be called from any thread and hop to
// the main loop in the order they were called.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/config/app_config.hpp"
#include "apps/desktop/config/assets.hpp"
#include "shell/commands/base/app_handle.hpp"
#include "shell/commands/base/shell.hpp"
#include "shell/commands/kmesh/scheme.hpp"

namespace vantorel::shell::commands {
struct StoppedPageQuestion;
}

namespace vantorel::apps::desktop::window {

// The interface's address in the window; `restarted` marks a page loaded
// again after its process ended (the page then says so once).
std::string interface_address(const config::AppConfig& config, bool restarted);
// The address of the notice shown in place of a page that was given up, and
// the one its Quit link leads to, which the window takes as a close.
inline constexpr std::string_view kStoppedNoticeAddress = "webshell://localhost/view-stopped";
inline constexpr std::string_view kStoppedQuitAddress = "webshell://localhost/view-stopped?quit";

// The answers to the question a close asks while the page is given up.
enum class StoppedPageAnswer { kReload, kQuit, kStay };

struct WindowOptions {
  bool automation = false;       // WebDriver may drive the page (the program was started with --automation)
  bool developer_tools = false;  // the page's inspector (development builds)
};

// What the window tells the program, on the main thread.
struct WindowEvents {
  // A close of "main" by its button or the window manager: true keeps it open.
  std::function<bool()> close_requested;
  // Paths dropped on the window, in drop order.
  std::function<void(const std::vector<std::string>&)> files_dropped;
  // The window is gone (it was the last one: the program is asked to exit
  // without a code).
  std::function<void()> closed;
  // The page's process ended ("crashed" or "ended"): none reloads the page
  // (marked as restarted), a text is shown in its place instead.
  std::function<std::optional<std::string>(const std::string& reason)> page_ended;
  // The models' changes have paused for a second: the program lets go of
  // what only the burst's own work needed, before the window trims the
  // allocator.
  std::function<void()> changes_paused;
};

// What the window serves and injects.
struct WindowContent {
  const config::AppConfig* config = nullptr;
  const config::AssetTable* assets = nullptr;
  std::string_view host_script;
};

class DesktopApp : public shell::commands::AppHandle {
 public:
  // Opens the display, trying again for up to `patience` while it turns the
  // toolkit away; the error says why it cannot be.
  static base::Result<void, std::string> init_toolkit(int& argc, char**& argv, std::chrono::milliseconds patience);

  // GTK must be initialised. The window is created by open_window().
  static std::shared_ptr<DesktopApp> create(WindowContent content, WindowOptions options);
  ~DesktopApp() override;

  // The shell whose dispatcher answers the page's own commands; set before
  // the window opens, kept for the program's life.
  virtual void attach_shell(shell::commands::Shell* shell) = 0;
  // The "kmesh" scheme's answerer; without one every request answers 404.
  virtual void set_kmesh_handler(shell::commands::SchemeHandler handler) = 0;
  virtual void open_window(WindowEvents events) = 0;
  // Brings the window to the front (main thread).
  virtual void present() = 0;
  // The window's GtkWindow, for the menu bar and the dialogs (main thread;
  // null before open_window and after the window is gone).
  virtual void* native_window() const = 0;
  // Runs `work` on the main thread, after everything posted before it.
  virtual bool post(std::function<void()> work) = 0;
  // Runs the event loop until an exit; answers the exit code.
  virtual int run() = 0;
  // Ends the loop with `code` (main thread).
  virtual void quit(int code) = 0;
  // Whether the page was given up (it ended again soon after a reload) and
  // the notice stands in its place (main thread).
  virtual bool page_stopped() const = 0;
  // Loads the interface anew in place of the notice (main thread).
  virtual void reload_page() = 0;
  // Asks the question of a close while the page is given up, as a modal
  // dialog of the window (main thread).
  virtual StoppedPageAnswer ask_stopped_page_close(const shell::commands::StoppedPageQuestion& question) = 0;
  // Calls `handler` on the main thread with SIGTERM, SIGINT or SIGHUP when
  // the first of them arrives, in place of the default end of the process;
  // any later one ends the process at once.
  virtual void on_termination_signal(std::function<void(int signal)> handler) = 0;

 protected:
  DesktopApp() = default;
};

// The script injected into every page of the embedded interface.
std::string_view host_script();

}  // namespace vantorel::apps::desktop::window
