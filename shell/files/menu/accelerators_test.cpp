/*
 * Checks the reading of accelerator texts, the rule for which may be bound, and the visit that
 * rebinds a menu. The first two run rows of text against expected answers. The visit runs on
 * StandInMenu, which serves the real menu table as nodes and records what it is asked to change,
 * so the expected visiting order depends on that table: moving entries there can change the
 * results here.
 */
#include "shell/files/menu/accelerators.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "shell/files/menu/menu_table.hpp"

namespace vantorel::shell::files::menu {
namespace {

TEST(AcceleratorTexts, ReadIntoKeySymbolAndModifiers) {
  struct Row {
    std::string_view text;
    std::optional<Accelerator> read;
  };
  // The rows without a result cover numbers just outside the function key range, a missing key, an
  // unknown modifier and unknown keys. "CmdOrCtrl++" fails because its middle part is empty and so
  // is no modifier.
  const Row rows[] = {
      {"CmdOrCtrl+N", Accelerator{kControl, "n"}},
      {"Shift+CmdOrCtrl+N", Accelerator{kControl | kShift, "n"}},
      {"ctrl + k", Accelerator{kControl, "k"}},
      {"CTRL+SHIFT+TAB", Accelerator{kControl | kShift, "Tab"}},
      {"CmdOrCtrl+,", Accelerator{kControl, "comma"}},
      {"CmdOrCtrl+/", Accelerator{kControl, "slash"}},
      {"Ctrl+Backquote", Accelerator{kControl, "grave"}},
      {"Super+Quote", Accelerator{kSuper, "apostrophe"}},
      {"Alt+BracketLeft", Accelerator{kAlt, "bracketleft"}},
      {"CmdOrCtrl+1", Accelerator{kControl, "1"}},
      {"F11", Accelerator{0, "F11"}},
      {"shift+f24", Accelerator{kShift, "F24"}},
      {"F25", std::nullopt},
      {"F0", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"CmdOrCtrl++", std::nullopt},
      {"Hyper+K", std::nullopt},
      {"CmdOrCtrl+Enter", std::nullopt},
      {"", std::nullopt},
      {"KK", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_accelerator(row.text), row.read) << row.text;
  // Every text of the table reads.
  std::function<void(const std::vector<MenuEntry>&)> walk = [&](const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
      if (e.accelerator) {
        EXPECT_TRUE(parse_accelerator(*e.accelerator)) << *e.accelerator;
      }
      // Submenus are entered too, so an unreadable text fails the test at whatever depth it
      // stands.
      walk(e.entries);
    }
  };
  walk(native_menu_table());
}

TEST(AcceleratorTexts, OnlyFunctionKeysAloneOrControlCommandOrSuperMayBeBound) {
  struct Row {
    std::string_view text;
    bool allowed;
  };
  // Being allowed says nothing about being readable. The pairs to compare are "Shift+F5" with
  // "Ctrl+F5", where only Control makes the difference, and "K+Ctrl" with "ctrl + k", where only
  // the order of key and modifier does.
  const Row rows[] = {{"F11", true},          {"f1", true},           {"F24", true},         {"F25", false},
                      {"Shift+F5", false},    {"Alt+F4", false},      {"ctrl + k", true},    {"CmdOrCtrl+", false},
                      {"CTRL+K", true},       {"Shift+K", false},     {"K", false},          {"Super+K", true},
                      {"command+x", true},    {"K+Ctrl", false},      {"Meta+K", false},     {"", false},
                      {"CommandOrControl+Shift+S", true}, {"Ctrl+F5", true}};
  for (const Row& row : rows) EXPECT_EQ(is_allowed_accelerator(row.text), row.allowed) << row.text;
}

// A menu tree made from the real table, recording each change; items named
// in `refuse` are refused by the "toolkit".
class StandInMenu : public MenuTree {
 public:
  std::vector<std::string> refuse;
  std::vector<std::string> visited;
  // Holds accepted changes only. An item present with no accelerator was cleared; an item absent
  // from the map was not changed, which is why the tests use at() for the one and count() for the
  // other.
  std::map<std::string, std::optional<Accelerator>> set;
  // Makes each call to entries fail, as if the menu could not be read.
  bool broken = false;

  base::Result<std::vector<MenuNode>, std::string> entries(const MenuNode* submenu) override {
    if (broken) return base::Err(std::string("menu gone"));
    const std::vector<MenuEntry>& from =
        submenu == nullptr ? native_menu_table() : static_cast<const MenuEntry*>(submenu->native)->entries;
    std::vector<MenuNode> out;
    for (const MenuEntry& e : from) {
      MenuNode n;
      n.kind = e.kind == MenuEntry::Kind::kItem      ? MenuNode::Kind::kItem
               : e.kind == MenuEntry::Kind::kSubmenu ? MenuNode::Kind::kSubmenu
                                                     : MenuNode::Kind::kOther;
      n.id = std::string(e.id);
      // The pointer leads back to the table entry, so a later call for this node can find its
      // children. The cast only fits the void pointer; the entry is read as const again above.
      n.native = const_cast<MenuEntry*>(&e);
      out.push_back(n);
      if (e.label == kOpenRecentLabel) {  // what the recent list adds
        // Only the pointer is redirected: the node keeps its kind and place from the table, but
        // entering it yields the two children built below.
        out.back().native = &open_recent_;
      }
    }
    return out;
  }
  base::Result<void, std::string> set_accelerator(const MenuNode& item,
                                                  const std::optional<Accelerator>& accelerator) override {
    // Noted before the refusal check, so refused items count as visited too.
    visited.push_back(item.id);
    for (const auto& r : refuse) {
      if (r == item.id) return base::Err("refused " + r);
    }
    set[item.id] = accelerator;
    return {};
  }

 private:
  MenuEntry open_recent_ = [] {
    MenuEntry m;
    m.kind = MenuEntry::Kind::kSubmenu;
    MenuEntry a;
    // An id made at run time, there to show that the visit passes over items outside the
    // application's own ids.
    a.id = "open_recent:0";
    MenuEntry clear;
    clear.id = "clear_recent";
    m.entries = {a, clear};
    return m;
  }();
};

TEST(SetMenuAccelerators, RebindsNamedItemsAndLeavesTheRest) {
  StandInMenu menu;
  // Eight names, five changes: "quit" is excluded by name, "no_such_item" is not in the menu, and
  // "open_recent:0" is not one of the application's ids. "open" is among the five because a
  // forbidden text still clears the item.
  const AcceleratorChanges changes = {{"new_part", "CmdOrCtrl+Shift+K"}, {"save", std::nullopt},
                                      {"open", "Shift+K"},               {"quit", "CmdOrCtrl+Q"},
                                      {"no_such_item", "CmdOrCtrl+J"},   {"open_recent:0", "CmdOrCtrl+R"},
                                      {"clear_recent", "CmdOrCtrl+Shift+Delete"}, {"toggle_full_screen", "F11"}};
  ASSERT_TRUE(set_menu_accelerators(&menu, changes));
  EXPECT_EQ(menu.set.at("new_part"), (Accelerator{kControl | kShift, "k"}));
  EXPECT_EQ(menu.set.at("save"), std::nullopt);
  EXPECT_EQ(menu.set.at("open"), std::nullopt);
  EXPECT_EQ(menu.set.at("clear_recent"), std::nullopt);  // allowed, but no key the toolkit reads
  EXPECT_EQ(menu.set.at("toggle_full_screen"), (Accelerator{0, "F11"}));
  EXPECT_FALSE(menu.set.count("quit"));
  EXPECT_FALSE(menu.set.count("open_recent:0"));
  EXPECT_EQ(menu.set.size(), 5u);
  // Reverse menu order: Help's last item would come first, File's first last.
  EXPECT_EQ(menu.visited, (std::vector<std::string>{"toggle_full_screen", "save", "clear_recent", "open", "new_part"}));
  // No changes and no menu both count as success.
  EXPECT_TRUE(set_menu_accelerators(&menu, {}));
  EXPECT_TRUE(set_menu_accelerators(nullptr, changes));
}

TEST(SetMenuAccelerators, RefusalsAreCollectedInVisitOrderAndTheOthersStillChange) {
  StandInMenu menu;
  // "about" is only to be cleared, which shows that a refused removal is reported like a refused
  // binding.
  menu.refuse = {"new_part", "about"};
  auto answer = set_menu_accelerators(&menu, {{"new_part", "CmdOrCtrl+P"}, {"undo", "CmdOrCtrl+U"},
                                              {"about", std::nullopt}});
  ASSERT_FALSE(answer);
  // "about" comes first because the visit runs backwards through the menu; the order of names in
  // the changes plays no part.
  EXPECT_EQ(answer.error(), "cannot set some accelerators: about: refused about; new_part: refused new_part");
  EXPECT_EQ(menu.set.at("undo"), (Accelerator{kControl, "u"}));
  menu.broken = true;
  // A menu that cannot be read gives its own error, without the prefix used for collected
  // refusals.
  EXPECT_EQ(set_menu_accelerators(&menu, {{"undo", "F2"}}).error(), "menu gone");
}

}  // namespace
}  // namespace vantorel::shell::files::menu
