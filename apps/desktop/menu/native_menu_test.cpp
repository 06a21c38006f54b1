// Under a virtual X server: the real menu bar in a real window, keys sent
// by xdotool.
#include "apps/desktop/menu/native_menu.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel::apps::desktop::menu {
namespace {

// press() puts this title between ^ and $ in an xdotool pattern, so it has to stay free of regex
// characters and differ from other window titles on the display.
constexpr const char* kTitle = "vantorel-menu-test";

// Hands work from another thread to the one that runs the main loop: g_idle_add may be called from
// any thread, and the callback runs where the default context is iterated.
bool post_idle(std::function<void()> work) {
  // The callback runs after this function has returned and receives a bare pointer, so the work
  // moves to the heap and the callback deletes it.
  auto* held = new std::function<void()>(std::move(work));
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(p);
        (*f)();
        delete f;
        // Makes the source fire once; a second call would use the function deleted just above.
        return G_SOURCE_REMOVE;
      },
      held);
  return true;
}

// Runs the main loop until `done` holds or `seconds` pass.
bool pump_until(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Pending events are drained before `done` is asked, so the condition sees the effects of what
  // has arrived so far.
  while (std::chrono::steady_clock::now() < end) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Catches a condition that came true during the last sleep. With a `done` that stays false, the
  // function is a plain timed run of the loop.
  return done();
}

// Runs `command` on a thread while the loop keeps running.
int run_command(const std::string& command) {
  int status = -1;
  bool finished = false;
  std::thread t([&] {
    status = std::system(command.c_str());
    // `finished` is written by the main loop and read by pump_until on the same thread, so it
    // needs no lock; `status` is read after the join.
    post_idle([&] { finished = true; });
  });
  // Waiting in a plain join would stop the window from handling the focus change and the keys that
  // the command sends.
  pump_until([&] { return finished; }, 30);
  t.join();
  return status;
}

std::string label_of(GtkWidget* item) { return gtk_menu_item_get_label(GTK_MENU_ITEM(item)); }

// The returned list belongs to the caller and is freed here, while the widgets in it stay owned by
// the shell. The order is that of the entries, which the tests index.
std::vector<GtkWidget*> children_of(GtkWidget* shell) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* c = list; c != nullptr; c = c->next) out.push_back(GTK_WIDGET(c->data));
  g_list_free(list);
  return out;
}

GtkWidget* find_labelled(GtkWidget* shell, const std::string& label) {
  for (GtkWidget* w : children_of(shell)) {
    // A separator is a menu item too, so it must be ruled out before its label is asked for. The
    // match is exact and the first one wins.
    if (GTK_IS_MENU_ITEM(w) && !GTK_IS_SEPARATOR_MENU_ITEM(w) && label_of(w) == label) return w;
  }
  return nullptr;
}

// Owns the window and records the ids of the chosen entries. The menu's handler captures `this`,
// so the object must stay at one address while the menu lives.
struct Window {
  GtkWidget* window = nullptr;
  GtkWidget* bar = nullptr;
  std::unique_ptr<NativeMenuBar> menu;
  std::vector<std::string> chosen;

  Window() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), kTitle);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), gtk_label_new("content"));
    // The window already has its content here. The handler collects ids in `chosen`, and post_idle
    // is the menu's way onto the main loop from other threads.
    auto installed = NativeMenuBar::install(
        window, [this](std::string_view id) { chosen.emplace_back(id); }, post_idle);
    EXPECT_TRUE(installed);
    menu = std::move(installed).value();
    // After the install the window's child is a container that holds the bar first; a change to
    // that layout breaks this lookup.
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
    bar = children_of(box).front();
    gtk_widget_show_all(window);
  }
  // Runs before the members are destroyed, so `menu` and `chosen` still exist while the widgets
  // go.
  ~Window() { gtk_widget_destroy(window); }

  // Focus comes first because `xdotool key` without a window types into whichever one has the
  // focus. A failed ASSERT leaves this function but not the calling test, which then fails on its
  // own expectations too.
  void press(const std::string& keys) {
    const std::string focus = std::string("xdotool search --sync --name '^") + kTitle + "$' windowfocus --sync";
    ASSERT_EQ(run_command(focus), 0);
    ASSERT_EQ(run_command("xdotool key " + keys), 0);
  }
};

// Set by main around RUN_ALL_TESTS. The tests share one window, so what one changes in the menu is
// there for the next, and `chosen` has to be cleared before it is compared.
Window* shared_window = nullptr;

// Needs to run before the test that fills Open Recent, which is the case in the default order of
// definition.
TEST(NativeMenuBarGtk, SixMenusWithModifyInsideViewAndOpenRecentEmpty) {
  Window& w = *shared_window;
  std::vector<std::string> labels;
  for (GtkWidget* menu : children_of(w.bar)) labels.push_back(label_of(menu));
  EXPECT_EQ(labels, (std::vector<std::string>{"File", "Edit", "View", "AI", "Window", "Help"}));
  GtkWidget* view = gtk_menu_item_get_submenu(GTK_MENU_ITEM(find_labelled(w.bar, "View")));
  std::vector<GtkWidget*> entries = children_of(view);
  // Stops the test here if entries[12] would be out of range.
  ASSERT_GT(entries.size(), 12u);
  EXPECT_EQ(label_of(entries[10]), "Fit All");
  EXPECT_EQ(label_of(entries[11]), "Modify");
  EXPECT_NE(gtk_menu_item_get_submenu(GTK_MENU_ITEM(entries[11])), nullptr);
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(entries[12]));
  GtkWidget* file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(find_labelled(w.bar, "File")));
  GtkWidget* recent = gtk_menu_item_get_submenu(GTK_MENU_ITEM(find_labelled(file, "Open Recent")));
  EXPECT_TRUE(children_of(recent).empty());
  GtkWidget* sign_in = find_labelled(file, "Sign In…");
  ASSERT_NE(sign_in, nullptr);
  EXPECT_FALSE(gtk_widget_get_sensitive(sign_in));
  // From another thread, through the main loop.
  bool done = false;
  // Takes both routes to the enabled state: the bar's own method and the free function on its
  // shared items. The flag is posted last, so idle work queued by the two calls runs before the
  // checks.
  std::thread t([&] {
    w.menu->set_item_enabled("sign_in", true);
    shell::files::menu::set_menu_item_enabled(w.menu->items().get(), "sign_out", true);
    post_idle([&] { done = true; });
  });
  pump_until([&] { return done; }, 10);
  t.join();
  EXPECT_TRUE(gtk_widget_get_sensitive(sign_in));
  EXPECT_TRUE(gtk_widget_get_sensitive(find_labelled(file, "Sign Out")));
  // A label with an underscore or ampersand is shown as written.
  EXPECT_NE(find_labelled(gtk_menu_item_get_submenu(GTK_MENU_ITEM(find_labelled(w.bar, "View"))),
                          "Toggle Perspective / Orthographic"),
            nullptr);
}

TEST(NativeMenuBarGtk, AcceleratorsFireAndRebindFromTheCommandThread) {
  Window& w = *shared_window;
  w.chosen.clear();
  w.press("ctrl+n");
  EXPECT_TRUE(pump_until([&] { return !w.chosen.empty(); }, 5));
  EXPECT_EQ(w.chosen, std::vector<std::string>{"new_part"});

  // Starts as an error, so the test cannot pass on a result that the thread did not assign.
  base::Result<void, std::string> answer = base::Err(std::string("not run"));
  bool done = false;
  std::thread t([&] {
    answer = w.menu->set_accelerators({{"new_part", "CmdOrCtrl+Shift+K"}});
    post_idle([&] { done = true; });
  });
  pump_until([&] { return done; }, 10);
  t.join();
  EXPECT_TRUE(answer);

  w.chosen.clear();
  w.press("ctrl+n");
  // Nothing signals that a key was ignored, so the loop runs for a fixed half second in which a
  // leftover binding would show itself.
  pump_until([] { return false; }, 0.5);
  EXPECT_TRUE(w.chosen.empty());
  w.press("ctrl+shift+k");
  EXPECT_TRUE(pump_until([&] { return !w.chosen.empty(); }, 5));
  // The new keys report the same id as the old ones: rebinding changes the shortcut, not the
  // entry.
  EXPECT_EQ(w.chosen, std::vector<std::string>{"new_part"});
}

TEST(NativeMenuBarGtk, ToolkitEntriesRaiseNoEventAndRecentEntriesCarryTheirIds) {
  Window& w = *shared_window;
  w.chosen.clear();
  GtkWidget* edit = gtk_menu_item_get_submenu(GTK_MENU_ITEM(find_labelled(w.bar, "Edit")));
  GtkWidget* copy = find_labelled(edit, "Copy");
  ASSERT_NE(copy, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(copy));
  gtk_menu_item_activate(GTK_MENU_ITEM(find_labelled(edit, "Undo")));
  // Copy left no id behind; the one from Undo shows that the handler was listening all the while.
  EXPECT_EQ(w.chosen, std::vector<std::string>{"undo"});

  shell::files::RecentMenu recent(w.menu->open_recent(), {});
  bool done = false;
  std::thread t([&] {
    // The name holds both & and _, which menus can read as mnemonic marks; finding the entry under
    // this exact label below shows that neither was swallowed.
    EXPECT_TRUE(recent.update({{"/d/R&D_bracket.vtpt", "R&D_bracket"}}));
    post_idle([&] { done = true; });
  });
  pump_until([&] { return done; }, 10);
  t.join();
  GtkWidget* file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(find_labelled(w.bar, "File")));
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(find_labelled(file, "Open Recent")));
  GtkWidget* entry = find_labelled(submenu, "R&D_bracket");
  ASSERT_NE(entry, nullptr);
  w.chosen.clear();
  gtk_menu_item_activate(GTK_MENU_ITEM(entry));
  gtk_menu_item_activate(GTK_MENU_ITEM(find_labelled(submenu, "Clear Menu")));
  // The id carries the entry's position, counted from 0, and not its path.
  EXPECT_EQ(w.chosen, (std::vector<std::string>{"open_recent:0", "clear_recent"}));
}

}  // namespace
}  // namespace vantorel::apps::desktop::menu

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Unlike gtk_init, this returns on a missing display instead of ending the process, which leaves
  // room for the message and the exit code.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  int result = 0;
  {
    // The inner block destroys the window before main returns, and after the last test has used
    // it.
    vantorel::apps::desktop::menu::Window window;
    vantorel::apps::desktop::menu::shared_window = &window;
    // Gives the window time to appear before the first test looks for it or sends keys.
    vantorel::apps::desktop::menu::pump_until([] { return false; }, 0.3);
    result = RUN_ALL_TESTS();
    vantorel::apps::desktop::menu::shared_window = nullptr;
  }
  return result;
}
