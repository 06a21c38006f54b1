/*
 * Builds a GTK menu bar from the shell's menu table, packs it above the window's content and keeps
 * it changeable afterwards. make_entry() turns table entries into widgets, recursing into
 * submenus; a chosen ordinary item reports its id through on_item_, while a predefined one acts on
 * the web view or the window itself. What an item is and which key it has are stored on the widget
 * as GObject data, so later visits read them from there. Calls from other threads pass through
 * on_main_thread(), which posts the work and blocks until it has run. That relies on install()
 * having recorded the main thread first.
 */
#include "apps/desktop/menu/native_menu.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <future>
#include <map>
#include <thread>

#include "shell/files/menu/menu_table.hpp"

namespace vantorel::apps::desktop::menu {
namespace {

namespace fm = shell::files::menu;
using shell::files::MenuEntryRef;
using shell::files::MenuEntrySpec;

// Only items from make_item() carry this key. Submenus, separators and predefined items lack it,
// which is how entries() tells them apart.
constexpr const char* kIdKey = "vantorel-menu-id";
constexpr const char* kAccelKey = "vantorel-menu-accel";  // the BoundKey of the item

// The thread install() ran on: the one that owns the menu's widgets.
std::thread::id& menu_thread() {
  // Before install() sets it, the id equals that of no running thread. There is one for the whole
  // process, so a later install() replaces it.
  static std::thread::id id;
  return id;
}

// Runs `work` on the main thread and waits for it; directly when already
// there (also before the loop runs, when a post would wait for ever).
template <class T>
T on_main_thread(const PostToMainThread& post, std::function<T()> work, T when_gone) {
  // Posting from the main thread and then waiting would block the very thread that has to run the
  // work.
  if (std::this_thread::get_id() == menu_thread()) return work();
  // A packaged_task can only be moved, but std::function needs a copyable callable, so the posted
  // lambda shares the task through a pointer.
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
  std::future<T> done = task->get_future();
  // With no post function, or a loop that no longer runs, nothing will complete the future; return
  // before waiting on it.
  if (!post || !post([task] { (*task)(); })) return when_gone;
  // Because the caller blocks here, work may refer to objects the caller keeps alive. An exception
  // thrown by the work comes out of get().
  return done.get();
}

// GTK removes an accelerator only when given the same key and modifiers it was added with, so each
// bound item keeps a copy.
struct BoundKey {
  guint key;
  GdkModifierType mods;
};

// The bar and, as MenuTree, the view of it that the accelerator code walks. The widget pointers
// are borrowed from GTK's widget tree; only the accel group is a reference of its own. Signal
// handlers and the helper objects hold a bare pointer to this object, so it must outlive their
// use. The members have no lock: they are touched on the main thread.
class GtkMenuBar final : public NativeMenuBar, public fm::MenuTree {
 public:
  GtkMenuBar(GtkWindow* window, std::function<void(std::string_view)> on_item, PostToMainThread post)
      : window_(window), on_item_(std::move(on_item)), post_(std::move(post)) {
    accel_group_ = gtk_accel_group_new();
    gtk_window_add_accel_group(window_, accel_group_);
  }
  // Drops the reference from gtk_accel_group_new(); the window holds its own.
  ~GtkMenuBar() override { g_object_unref(accel_group_); }

  // Runs once, from install(). A GtkWindow holds a single child, so the old content is taken out
  // and put back inside a vertical box, below the bar.
  base::Result<void, std::string> build() {
    bar_ = gtk_menu_bar_new();
    for (const fm::MenuEntry& menu : fm::native_menu_table()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(bar_), make_entry(menu));
    }
    // Pack the bar above what the window shows.
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window_));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
    if (content != nullptr) {
      // Removing the content drops the window's reference. Without this one the widget could be
      // destroyed before the box takes it over.
      g_object_ref(content);
      gtk_container_remove(GTK_CONTAINER(window_), content);
      // Expands and fills, so the content gets all the height the bar leaves.
      gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
      g_object_unref(content);
      // Stays null for any other widget; the editing commands then do nothing.
      if (WEBKIT_IS_WEB_VIEW(content)) web_view_ = WEBKIT_WEB_VIEW(content);
    }
    gtk_container_add(GTK_CONTAINER(window_), box);
    gtk_widget_show_all(box);
    return {};
  }

  // Ids outside kChangeableItems are turned away before the thread hop. A changeable id that the
  // table did not contain is ignored as well, but on the main thread.
  void set_item_enabled(std::string_view id, bool enabled) override {
    bool known = false;
    for (std::string_view changeable : fm::kChangeableItems) known = known || changeable == id;
    if (!known) return;
    const std::string key(id);
    on_main_thread<bool>(
        post_,
        [this, key, enabled] {
          // The map is read here and not before the hop, since only the main thread may touch it.
          // The bool is a filler: on_main_thread() needs a value to return, and this one is
          // dropped.
          if (auto found = items_.find(key); found != items_.end()) gtk_widget_set_sensitive(found->second, enabled);
          return true;
        },
        false);
  }

  // Unlike set_item_enabled(), this tells the outcomes apart: true when the item was changed,
  // false when the id is not in items_, an error when the loop no longer runs.
  std::shared_ptr<fm::MenuItems> items() override {
    struct Items final : fm::MenuItems {
      GtkMenuBar* bar;
      explicit Items(GtkMenuBar* b) : bar(b) {}
      base::Result<bool, std::string> set_enabled(std::string_view id, bool enabled) override {
        using R = base::Result<bool, std::string>;
        const std::string key(id);
        return on_main_thread<R>(
            bar->post_,
            [this, key, enabled]() -> R {
              auto found = bar->items_.find(key);
              if (found == bar->items_.end()) return false;
              gtk_widget_set_sensitive(found->second, enabled);
              return true;
            },
            R(base::Err(std::string("the window is gone"))));
      }
    };
    return std::make_shared<Items>(this);
  }

  base::Result<void, std::string> set_accelerators(const fm::AcceleratorChanges& changes) override {
    using R = base::Result<void, std::string>;
    // `this` goes in as the MenuTree, so the whole visit runs in a single hop. If the loop is
    // gone, the default result is returned and no error.
    return on_main_thread<R>(
        post_, [this, changes] { return fm::set_menu_accelerators(this, changes); }, R{});
  }

  // Null when the table had no submenu labelled kOpenRecentLabel.
  std::shared_ptr<shell::files::RecentSubmenu> open_recent() override { return recent_; }
  fm::MenuTree& tree() override { return *this; }

  // MenuTree
  base::Result<std::vector<fm::MenuNode>, std::string> entries(const fm::MenuNode* submenu) override {
    // A null submenu means the bar itself. For a submenu, `native` is the GtkMenu and not the item
    // that opens it, so it can be passed straight back in.
    GtkWidget* shell = submenu == nullptr ? bar_ : static_cast<GtkWidget*>(submenu->native);
    if (shell == nullptr || !GTK_IS_MENU_SHELL(shell)) return base::Err(std::string("not a menu"));
    std::vector<fm::MenuNode> out;
    // The list is newly allocated and freed below; the widgets in it stay owned by the container.
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* c = children; c != nullptr; c = c->next) {
      GtkWidget* widget = GTK_WIDGET(c->data);
      fm::MenuNode node;
      if (GTK_IS_MENU_ITEM(widget) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)) != nullptr) {
        node.kind = fm::MenuNode::Kind::kSubmenu;
        node.native = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget));
      } else if (const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kIdKey))) {
        node.kind = fm::MenuNode::Kind::kItem;
        node.id = id;
        node.native = widget;
      }
      // Separators and predefined items are added too, with the node's default kind, so the result
      // has one node for each child, in menu order.
      out.push_back(std::move(node));
    }
    g_list_free(children);
    return out;
  }

  // Expects a node that entries() reported as an item, as its `native` is used as the widget. It
  // reports success even for a key name GDK does not know; bind() then leaves the item without a
  // key.
  base::Result<void, std::string> set_accelerator(const fm::MenuNode& item,
                                                  const std::optional<fm::Accelerator>& accelerator) override {
    GtkWidget* widget = static_cast<GtkWidget*>(item.native);
    bind(widget, accelerator);
    return {};
  }

  // Open Recent's entries as the recent-files list asks for them.
  struct RecentOps final : shell::files::RecentSubmenu {
    // Both are borrowed and set by make_entry() right after construction; no operation works
    // before that.
    GtkMenuBar* bar = nullptr;
    GtkWidget* menu = nullptr;

    base::Result<std::vector<MenuEntryRef>, std::string> entries() override {
      return run<std::vector<MenuEntryRef>>([this]() -> base::Result<std::vector<MenuEntryRef>, std::string> {
        std::vector<MenuEntryRef> out;
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        // These references are borrowed: they hold only as long as the entry stays in the menu.
        for (GList* c = children; c != nullptr; c = c->next) out.push_back(MenuEntryRef{c->data});
        g_list_free(children);
        return out;
      });
    }
    base::Result<void, std::string> remove(MenuEntryRef entry) override {
      return run<void>([this, entry]() -> base::Result<void, std::string> {
        // The menu drops its reference, which can destroy the widget, so `entry` must not be used
        // after this.
        gtk_container_remove(GTK_CONTAINER(menu), GTK_WIDGET(entry.native));
        return {};
      });
    }
    base::Result<MenuEntryRef, std::string> create(const MenuEntrySpec& spec) override {
      return run<MenuEntryRef>([this, spec]() -> base::Result<MenuEntryRef, std::string> {
        GtkWidget* widget = spec.kind == MenuEntrySpec::Kind::kSeparator ? gtk_separator_menu_item_new()
                                                                         : bar->make_item(spec.id, spec.label);
        gtk_widget_set_sensitive(widget, spec.enabled);
        // A new widget has only a floating reference. Sinking it makes a real one that keeps the
        // widget alive between create() and append(), which may be two separate hops.
        g_object_ref_sink(widget);  // held by the caller until appended
        return MenuEntryRef{widget};
      });
    }
    base::Result<void, std::string> append(MenuEntryRef entry) override {
      return run<void>([this, entry]() -> base::Result<void, std::string> {
        GtkWidget* widget = GTK_WIDGET(entry.native);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
        // build() showed only the widgets that existed then; later ones start hidden.
        gtk_widget_show(widget);
        // Gives up the reference taken in create(), now that the menu has its own. So each created
        // entry is to be appended exactly once.
        g_object_unref(widget);
        return {};
      });
    }

    // Gives the four operations their thread hop and one shared error for a loop that has ended.
    template <class T>
    base::Result<T, std::string> run(std::function<base::Result<T, std::string>()> work) {
      using R = base::Result<T, std::string>;
      return on_main_thread<R>(bar->post_, std::move(work), R(base::Err(std::string("the window is gone"))));
    }
  };

 private:
  // An ordinary item: label as is, its id, the activate handler.
  GtkWidget* make_item(std::string_view id, std::string_view label) {
    GtkWidget* widget = gtk_menu_item_new_with_label(std::string(label).c_str());
    // A string_view need not end in NUL, so a terminated copy is made; GTK frees it with the
    // widget.
    g_object_set_data_full(G_OBJECT(widget), kIdKey, g_strndup(id.data(), id.size()), g_free);
    // The lambda captures nothing, so that it can become a plain C callback; the bar arrives as
    // user data. "activate" fires for a click and for an accelerator alike.
    g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                       const char* chosen = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
                       auto* bar = static_cast<GtkMenuBar*>(self);
                       if (chosen != nullptr && bar->on_item_) bar->on_item_(chosen);
                     }),
                     this);
    return widget;
  }

  // Returns an unowned new widget for the caller to append. Submenus call this again for each
  // child, so nesting follows the table.
  GtkWidget* make_entry(const fm::MenuEntry& entry) {
    using Kind = fm::MenuEntry::Kind;
    switch (entry.kind) {
      case Kind::kSeparator: return gtk_separator_menu_item_new();
      case Kind::kItem: {
        GtkWidget* widget = make_item(entry.id, entry.label);
        gtk_widget_set_sensitive(widget, entry.enabled);
        if (entry.accelerator) bind(widget, fm::parse_accelerator(*entry.accelerator));
        // Only changeable items are recorded, which limits what set_item_enabled() and items() can
        // reach.
        if (std::find(fm::kChangeableItems.begin(), fm::kChangeableItems.end(), entry.id) !=
            fm::kChangeableItems.end()) {
          items_.emplace(std::string(entry.id), widget);
        }
        return widget;
      }
      case Kind::kSubmenu: {
        GtkWidget* widget = gtk_menu_item_new_with_label(std::string(entry.label).c_str());
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accel_group_);
        for (const fm::MenuEntry& child : entry.entries) gtk_menu_shell_append(GTK_MENU_SHELL(menu), make_entry(child));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
        // Found by its label, so the table's text and kOpenRecentLabel must stay equal, or recent_
        // remains null.
        if (entry.label == fm::kOpenRecentLabel) {
          auto ops = std::make_shared<RecentOps>();
          ops->bar = this;
          ops->menu = menu;
          recent_ = ops;
        }
        return widget;
      }
      case Kind::kPredefined: return make_predefined(entry.predefined);
    }
    // Reached only by a kind outside the cases above; callers still get a widget to append.
    return gtk_separator_menu_item_new();
  }

  // These items get no id, so entries() does not report them as items and on_item_ does not hear
  // of them.
  GtkWidget* make_predefined(fm::Predefined which) {
    struct Spec {
      const char* label;
      guint key;
      GdkModifierType mods;
    };
    // A key of 0 means that no shortcut is shown. An enumerator without a row here makes at()
    // throw, so a new one needs its row.
    static const std::map<fm::Predefined, Spec> kSpecs = {
        {fm::Predefined::kCut, {"Cut", GDK_KEY_x, GDK_CONTROL_MASK}},
        {fm::Predefined::kCopy, {"Copy", GDK_KEY_c, GDK_CONTROL_MASK}},
        {fm::Predefined::kPaste, {"Paste", GDK_KEY_v, GDK_CONTROL_MASK}},
        {fm::Predefined::kSelectAll, {"Select All", GDK_KEY_a, GDK_CONTROL_MASK}},
        {fm::Predefined::kMinimize, {"Minimize", 0, GdkModifierType(0)}},
        {fm::Predefined::kMaximize, {"Maximize", 0, GdkModifierType(0)}},
    };
    const Spec& spec = kSpecs.at(which);
    GtkWidget* widget = gtk_menu_item_new_with_label(spec.label);
    // The editing keys stay the web view's own: the label shows them, the
    // accel group does not take them from text fields.
    if (spec.key != 0) {
      GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
      if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), spec.key, spec.mods);
    }
    // Stored plus one, because a value of 0 would become a null pointer, which GObject treats as
    // no data. A 0 is kept as 1 and turned back into 0 in the handler.
    g_object_set_data(G_OBJECT(widget), "vantorel-predefined", GINT_TO_POINTER(static_cast<int>(which) + 1));
    g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                       auto* bar = static_cast<GtkMenuBar*>(self);
                       const auto chosen = static_cast<fm::Predefined>(
                           GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "vantorel-predefined")) - 1);
                       bar->run_predefined(chosen);
                     }),
                     this);
    return widget;
  }

  // The window actions return from the switch; the editing ones leave it with a command for the
  // web view.
  void run_predefined(fm::Predefined which) {
    const char* command = nullptr;
    switch (which) {
      case fm::Predefined::kCut: command = WEBKIT_EDITING_COMMAND_CUT; break;
      case fm::Predefined::kCopy: command = WEBKIT_EDITING_COMMAND_COPY; break;
      case fm::Predefined::kPaste: command = WEBKIT_EDITING_COMMAND_PASTE; break;
      case fm::Predefined::kSelectAll: command = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
      case fm::Predefined::kMinimize: gtk_window_iconify(window_); return;
      case fm::Predefined::kMaximize:
        // The same item switches both ways: choosing it on a maximized window restores it.
        if (gtk_window_is_maximized(window_)) {
          gtk_window_unmaximize(window_);
        } else {
          gtk_window_maximize(window_);
        }
        return;
    }
    if (web_view_ != nullptr && command != nullptr) webkit_web_view_execute_editing_command(web_view_, command);
  }

  // Replaces the item's accelerator (none removes it). A key name GDK does
  // not know leaves the item without one.
  void bind(GtkWidget* widget, const std::optional<fm::Accelerator>& accelerator) {
    // The old key goes first, or it would keep activating the item beside the new one. `old` is
    // freed by the line after the removal, so the two cannot be swapped.
    if (const auto* old = static_cast<const BoundKey*>(g_object_get_data(G_OBJECT(widget), kAccelKey))) {
      gtk_widget_remove_accelerator(widget, accel_group_, old->key, old->mods);
      g_object_set_data(G_OBJECT(widget), kAccelKey, nullptr);  // frees it
    }
    if (!accelerator) return;
    const guint key = gdk_keyval_from_name(accelerator->key.c_str());
    // GDK answers an unknown name with VoidSymbol. The old accelerator is already gone by now.
    if (key == GDK_KEY_VoidSymbol || key == 0) return;
    guint mods = 0;
    // The shell's flags are translated one by one; control with shift, for example, gives 4 | 1 =
    // 5 in GDK's mask.
    if (accelerator->modifiers & fm::kControl) mods |= GDK_CONTROL_MASK;
    if (accelerator->modifiers & fm::kShift) mods |= GDK_SHIFT_MASK;
    if (accelerator->modifiers & fm::kAlt) mods |= GDK_MOD1_MASK;
    if (accelerator->modifiers & fm::kSuper) mods |= GDK_SUPER_MASK;
    const auto mask = static_cast<GdkModifierType>(mods);
    // Emits the same "activate" as a click, so the handler from make_item() serves both. The
    // visible flag shows the key beside the label.
    gtk_widget_add_accelerator(widget, "activate", accel_group_, key, mask, GTK_ACCEL_VISIBLE);
    // The widget owns the BoundKey: clearing or replacing the data, or destroying the widget, runs
    // the deleter.
    g_object_set_data_full(G_OBJECT(widget), kAccelKey, new BoundKey{key, mask},
                           [](gpointer p) { delete static_cast<BoundKey*>(p); });
  }

  GtkWindow* window_;
  std::function<void(std::string_view)> on_item_;
  PostToMainThread post_;
  GtkAccelGroup* accel_group_ = nullptr;
  GtkWidget* bar_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  // Id to widget for the changeable items, filled while the menu is built. Were an id to appear
  // twice, emplace() would keep the first.
  std::map<std::string, GtkWidget*, std::less<>> items_;
  // Shared with the callers of open_recent(), but it reaches back through a bare pointer, so
  // holding it does not keep the bar alive.
  std::shared_ptr<RecentOps> recent_;
};

}  // namespace

base::Result<std::unique_ptr<NativeMenuBar>, std::string> NativeMenuBar::install(
    void* gtk_window, std::function<void(std::string_view id)> on_item, PostToMainThread post) {
  if (gtk_window == nullptr || !GTK_IS_WINDOW(gtk_window)) return base::Err(std::string("no window to hold the menu"));
  // Whoever calls install() is taken for the main thread, so a call from another thread would make
  // later work run directly on the wrong one.
  menu_thread() = std::this_thread::get_id();
  auto bar = std::make_unique<GtkMenuBar>(GTK_WINDOW(gtk_window), std::move(on_item), std::move(post));
  if (auto built = bar->build(); !built) return base::Err(std::move(built).error());
  return std::unique_ptr<NativeMenuBar>(std::move(bar));
}

}  // namespace vantorel::apps::desktop::menu
