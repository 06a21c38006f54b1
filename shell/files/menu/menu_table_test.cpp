#include "shell/files/menu/menu_table.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace vantorel::shell::files::menu {
namespace {

using Kind = MenuEntry::Kind;

// One line per entry: "<depth>|kind|id|label|accelerator|enabled", in menu order.
std::vector<std::string> flatten() {
  std::vector<std::string> lines;
  // A lambda cannot name itself, so the recursion goes through a std::function captured by
  // reference.
  std::function<void(const std::vector<MenuEntry>&, int)> walk = [&](const std::vector<MenuEntry>& entries,
                                                                    int depth) {
    for (const MenuEntry& e : entries) {
      std::string line = std::to_string(depth) + "|";
      switch (e.kind) {
        case Kind::kItem:
          // Save gives "1|item|save|Save|CmdOrCtrl+S". Without an accelerator the line ends in a
          // bare "|", and a disabled item adds its mark after that, as in "1|item|sign_in|Sign
          // In…||disabled".
          line += "item|" + std::string(e.id) + "|" + std::string(e.label) + "|" +
                  std::string(e.accelerator.value_or("")) + (e.enabled ? "" : "|disabled");
          break;
        case Kind::kSubmenu: line += "menu|" + std::string(e.label); break;
        case Kind::kSeparator: line += "-"; break;
        // The number is the position in the Predefined enum, kCut being 0 and kMaximize 5, so
        // reordering the enum changes the lines.
        case Kind::kPredefined: line += "predefined|" + std::to_string(static_cast<int>(e.predefined)); break;
      }
      // A submenu's own line goes in before those of its children, which keeps the list in the
      // order the menu is read.
      lines.push_back(line);
      if (e.kind == Kind::kSubmenu) walk(e.entries, depth + 1);
    }
  };
  walk(native_menu_table(), 0);
  return lines;
}

TEST(NativeMenuTable, SixMenusWithEveryEntryLabelAndAcceleratorInOrder) {
  const std::vector<std::string> expected = {
      "0|menu|File",
      "1|item|new_part|New Part|CmdOrCtrl+N",
      "1|item|new_drawing|New Drawing…|",
      "1|item|new_assembly|New Assembly|Shift+CmdOrCtrl+N",
      "1|item|open|Open…|CmdOrCtrl+O",
      "1|menu|Open Recent",
      "1|item|import_dxf|Import DXF…|",
      "1|-",
      "1|item|close|Close|CmdOrCtrl+W",
      "1|item|save|Save|CmdOrCtrl+S",
      "1|item|save_as|Save As…|Shift+CmdOrCtrl+S",
      "1|-",
      "1|menu|Export",
      "2|item|export_step|STEP…|CmdOrCtrl+E",
      "2|item|export_stl|STL…|",
      "2|item|export_3mf|3MF…|",
      "2|item|export_obj|OBJ…|",
      "2|-",
      "2|item|export_sketch_dxf|Sketch as DXF…|",
      "2|-",
      "2|item|export_pdf|Drawing as PDF…|",
      "2|item|export_dxf|Drawing as DXF…|",
      "2|item|export_svg|Drawing as SVG…|",
      "1|-",
      "1|item|sign_in|Sign In…||disabled",
      "1|item|sign_out|Sign Out||disabled",
      "1|-",
      "1|item|quit|Exit|",
      "0|menu|Edit",
      "1|item|undo|Undo|CmdOrCtrl+Z",
      "1|item|redo|Redo|Shift+CmdOrCtrl+Z",
      "1|-",
      "1|item|rebuild|Rebuild|CmdOrCtrl+B",
      "1|item|force_rebuild|Force Rebuild|Shift+CmdOrCtrl+B",
      "1|-",
      "1|predefined|0",
      "1|predefined|1",
      "1|predefined|2",
      "1|predefined|3",
      "1|-",
      "1|item|preferences|Settings…|CmdOrCtrl+,",
      "0|menu|View",
      "1|item|view_front|Front|CmdOrCtrl+1",
      "1|item|view_back|Back|CmdOrCtrl+2",
      "1|item|view_left|Left|CmdOrCtrl+3",
      "1|item|view_right|Right|CmdOrCtrl+4",
      "1|item|view_top|Top|CmdOrCtrl+5",
      "1|item|view_bottom|Bottom|CmdOrCtrl+6",
      "1|item|view_iso|Isometric|CmdOrCtrl+7",
      "1|item|view_normal_to|Normal To|CmdOrCtrl+8",
      "1|item|view_orientation|View Orientation…|",
      "1|item|view_previous|Previous View|Ctrl+Shift+Z",
      "1|item|fit_all|Fit All|",
      "1|menu|Modify",
      "2|item|nav_rotate|Rotate|",
      "2|item|nav_pan|Pan|",
      "2|item|nav_zoom|Zoom In/Out|",
      "2|item|zoom_to_area|Zoom to Area|",
      "2|item|nav_roll|Roll View|",
      "2|-",
      "2|item|zoom_in|Zoom In|",
      "2|item|zoom_out|Zoom Out|",
      "2|item|zoom_to_selection|Zoom to Selection|",
      "2|-",
      "2|item|view_magnifier|Magnifying Glass|",
      "1|-",
      "1|item|display_shaded_edges|Shaded with Edges|",
      "1|item|display_shaded|Shaded|",
      "1|item|display_wireframe|Wireframe|",
      "1|item|display_hidden_lines|Hidden Lines|",
      "1|-",
      "1|item|toggle_projection|Toggle Perspective / Orthographic|",
      "1|item|toggle_section|Section View|",
      "1|item|toggle_silhouettes|Silhouette Edges|",
      "1|-",
      "1|item|toggle_left_panel|Toggle Left Panel|",
      "1|item|toggle_right_panel|Toggle Right Panel|",
      "1|item|toggle_touch_mode|Touch Mode|",
      "1|-",
      "1|item|command_palette|Command Palette…|CmdOrCtrl+K",
      "0|menu|AI",
      "1|item|connect_ai|Connect AI assistant…|",
      "1|item|ai_help|AI assistant help|",
      "0|menu|Window",
      "1|item|next_model|Next Model|Ctrl+Tab",
      "1|item|previous_model|Previous Model|Ctrl+Shift+Tab",
      "1|-",
      "1|predefined|4",
      "1|predefined|5",
      "1|-",
      "1|item|toggle_full_screen|Full Screen|F11",
      "0|menu|Help",
      "1|item|shortcuts|Keyboard Shortcuts|CmdOrCtrl+/",
      "1|item|licenses|Third-Party Licenses|",
      "1|item|website|Vantorel Website|",
      "1|-",
      "1|item|contact_support|Contact Support|",
      "1|item|report_bug|Report a Bug…|",
      "1|-",
      "1|item|check_updates|Check for Updates…||disabled",
      "1|item|about|About Vantorel|",
  };
  EXPECT_EQ(flatten(), expected);
}

TEST(NativeMenuTable, TheIdListIsTheTablesItemsAndClearMenu) {
  // Seeded by hand because Open Recent has no entries in the table, so the walk does not meet this
  // id.
  std::set<std::string_view> from_table{"clear_recent"};
  std::function<void(const std::vector<MenuEntry>&)> walk = [&](const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
      if (e.kind == Kind::kItem) {
        // insert reports false for an id already present, so a repeated id is named in the
        // failure; the seed extends that to clear_recent.
        EXPECT_TRUE(from_table.insert(e.id).second) << "twice: " << e.id;
      }
      // No check of the kind is needed: entries is empty except in submenus, and walking an empty
      // list does nothing.
      walk(e.entries);
    }
  };
  walk(native_menu_table());
  // Compared as sets, so order does not matter here; the next three checks pin the stored order at
  // its start, at index 10 and at its end.
  EXPECT_EQ(std::set<std::string_view>(MENU_ITEM_IDS.begin(), MENU_ITEM_IDS.end()), from_table);
  EXPECT_EQ(MENU_ITEM_IDS.front(), "about");
  EXPECT_EQ(MENU_ITEM_IDS[10], "clear_recent");
  EXPECT_EQ(MENU_ITEM_IDS.back(), "report_bug");
  EXPECT_TRUE(is_menu_item_id("clear_recent"));
  EXPECT_FALSE(is_menu_item_id("recent_empty"));
  EXPECT_FALSE(is_menu_item_id("open_recent:0"));
}

// Plays the toolkit's side with one item, sign_in, kept in a map. std::less<> lets find take the
// string_view without building a string. set_enabled can end in three ways: an error while refuse
// is set, false for an id not in the map, true after a change.
struct StandInItems final : MenuItems {
  std::map<std::string, bool, std::less<>> enabled = {{"sign_in", false}};
  bool refuse = false;
  base::Result<bool, std::string> set_enabled(std::string_view id, bool on) override {
    if (refuse) return base::Err(std::string("widget gone"));
    auto found = enabled.find(id);
    if (found == enabled.end()) return false;
    found->second = on;
    return true;
  }
};

TEST(MenuItemsEnabling, ChangesKnownItemsAndLogsARefusal) {
  StandInItems items;
  std::ostringstream log;
  set_menu_item_enabled(&items, "sign_in", true, log);
  // An unknown id and a null record both pass quietly, which the empty log below confirms.
  set_menu_item_enabled(&items, "nothing", true, log);
  set_menu_item_enabled(nullptr, "sign_in", false, log);
  EXPECT_TRUE(items.enabled.at("sign_in"));
  EXPECT_EQ(log.str(), "");
  items.refuse = true;
  set_menu_item_enabled(&items, "sign_in", false, log);
  EXPECT_EQ(log.str(), "[menu] cannot update 'sign_in': widget gone\n");
}

}  // namespace
}  // namespace vantorel::shell::files::menu
