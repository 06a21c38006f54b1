#pragma once
// The window's menu bar on GTK, built from the shell's menu table: labels
// shown as they are (never parsed for mnemonics), accelerators through the
// shell's reader into one GtkAccelGroup, Cut, Copy, Paste and Select All as
// the web view's editing commands and Minimize and Maximize as window calls
// (no id, no menu event). GTK stays behind this header.
//
// Threads: install() and every member run on the main thread, except those
// marked "any thread", which hop to it through the program's post().
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/files/menu/accelerators.hpp"
#include "shell/files/menu/menu_table.hpp"
#include "shell/files/recent_menu.hpp"

namespace vantorel::apps::desktop::menu {

// Runs work on the main thread after what was posted before; false when the
// loop no longer runs.
using PostToMainThread = std::function<bool(std::function<void()>)>;

class NativeMenuBar {
 public:
  virtual ~NativeMenuBar() = default;

  // Packs the bar above the window's content. `gtk_window` is the GtkWindow;
  // its child (a WebKitWebView, or any widget) receives the editing
  // commands when it is a web view. `on_item` gets the id of every chosen
  // ordinary item, Open Recent's included.
  static base::Result<std::unique_ptr<NativeMenuBar>, std::string> install(
      void* gtk_window, std::function<void(std::string_view id)> on_item, PostToMainThread post);

  // The enabled flag of check_updates, sign_in or sign_out (other ids: nothing). Any thread.
  virtual void set_item_enabled(std::string_view id, bool enabled) = 0;

  // The same three items as the shell's state record, for
  // set_menu_item_enabled (any thread).
  virtual std::shared_ptr<shell::files::menu::MenuItems> items() = 0;

  // The rebinding of the page's shortcuts, on the main thread, waited for. Any thread.
  virtual base::Result<void, std::string> set_accelerators(const shell::files::menu::AcceleratorChanges& changes) = 0;

  // The Open Recent submenu for the recent-files list (its operations run on
  // the main thread; the rebuild is waited for from other threads).
  virtual std::shared_ptr<shell::files::RecentSubmenu> open_recent() = 0;

  // The menu as the accelerator visit sees it (main thread only).
  virtual shell::files::menu::MenuTree& tree() = 0;
};

}  // namespace vantorel::apps::desktop::menu
