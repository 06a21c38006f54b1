/*
 * Builds the menu bar as a tree of MenuEntry values and answers whether an id belongs to the menu.
 * Small makers fill in one kind of entry each, build() nests them into the six menus, and
 * native_menu_table() keeps the one result for the rest of the run. Later changes of an item's
 * enabled flag do not touch the table: they go through the MenuItems object passed to
 * set_menu_item_enabled. The ids are also listed in MENU_ITEM_IDS, which has to change together
 * with the entries here.
 */
#include "shell/files/menu/menu_table.hpp"

#include <algorithm>
#include <iostream>

namespace vantorel::shell::files::menu {
namespace {

using Kind = MenuEntry::Kind;

// Id, label and accelerator are views and are not copied; the callers here pass literals, which
// last as long as the program. Text from a temporary string would leave the stored entry dangling.
MenuEntry item(std::string_view id, std::string_view label, std::optional<std::string_view> accelerator = {},
               bool enabled = true) {
  MenuEntry e;
  e.kind = Kind::kItem;
  e.id = id;
  e.label = label;
  e.enabled = enabled;
  e.accelerator = accelerator;
  return e;
}

MenuEntry separator() {
  MenuEntry e;
  e.kind = Kind::kSeparator;
  return e;
}

// Id and label stay empty, so a reader of the table must go by kind before using the predefined
// field, which holds kCut in entries of other kinds too.
MenuEntry predefined(Predefined which) {
  MenuEntry e;
  e.kind = Kind::kPredefined;
  e.predefined = which;
  return e;
}

MenuEntry submenu(std::string_view label, std::vector<MenuEntry> entries) {
  MenuEntry e;
  e.kind = Kind::kSubmenu;
  e.label = label;
  e.entries = std::move(entries);
  return e;
}

std::vector<MenuEntry> build() {
  // These three start disabled and are the ids in kChangeableItems; set_menu_item_enabled can
  // switch them once the program runs.
  const MenuEntry check_updates = item("check_updates", "Check for Updates\u2026", {}, false);
  const MenuEntry sign_in = item("sign_in", "Sign In\u2026", {}, false);
  const MenuEntry sign_out = item("sign_out", "Sign Out", {}, false);
  const MenuEntry about = item("about", "About Vantorel");
  const MenuEntry preferences = item("preferences", "Settings\u2026", "CmdOrCtrl+,");

  // Built ahead of File, which takes it over by move; this variable is not used after that.
  MenuEntry export_menu = submenu("Export", {
      item("export_step", "STEP\u2026", "CmdOrCtrl+E"),
      item("export_stl", "STL\u2026"),
      item("export_3mf", "3MF\u2026"),
      item("export_obj", "OBJ\u2026"),
      separator(),
      item("export_sketch_dxf", "Sketch as DXF\u2026"),
      separator(),
      item("export_pdf", "Drawing as PDF\u2026"),
      item("export_dxf", "Drawing as DXF\u2026"),
      // The drawing ribbon exports SVG too; the menu offers what the ribbon does.
      item("export_svg", "Drawing as SVG\u2026"),
  });
  // Open Recent gets its shared label and no entries, since the stored recent list is not part of
  // this fixed table.
  MenuEntry file = submenu("File", {
      item("new_part", "New Part", "CmdOrCtrl+N"),
      item("new_drawing", "New Drawing\u2026"),
      item("new_assembly", "New Assembly", "Shift+CmdOrCtrl+N"),
      item("open", "Open\u2026", "CmdOrCtrl+O"),
      submenu(kOpenRecentLabel, {}),
      item("import_dxf", "Import DXF\u2026"),
      separator(),
      item("close", "Close", "CmdOrCtrl+W"),
      item("save", "Save", "CmdOrCtrl+S"),
      item("save_as", "Save As\u2026", "Shift+CmdOrCtrl+S"),
      separator(),
      std::move(export_menu),
      separator(),
      sign_in,
      sign_out,
      separator(),
      item("quit", "Exit"),
  });
  MenuEntry edit = submenu("Edit", {
      item("undo", "Undo", "CmdOrCtrl+Z"),
      item("redo", "Redo", "Shift+CmdOrCtrl+Z"),
      separator(),
      item("rebuild", "Rebuild", "CmdOrCtrl+B"),
      item("force_rebuild", "Force Rebuild", "Shift+CmdOrCtrl+B"),
      separator(),
      predefined(Predefined::kCut),
      predefined(Predefined::kCopy),
      predefined(Predefined::kPaste),
      predefined(Predefined::kSelectAll),
      separator(),
      preferences,
  });
  MenuEntry modify = submenu("Modify", {
      item("nav_rotate", "Rotate"),
      item("nav_pan", "Pan"),
      item("nav_zoom", "Zoom In/Out"),
      item("zoom_to_area", "Zoom to Area"),
      item("nav_roll", "Roll View"),
      separator(),
      item("zoom_in", "Zoom In"),
      item("zoom_out", "Zoom Out"),
      item("zoom_to_selection", "Zoom to Selection"),
      separator(),
      item("view_magnifier", "Magnifying Glass"),
  });
  MenuEntry view = submenu("View", {
      item("view_front", "Front", "CmdOrCtrl+1"),
      item("view_back", "Back", "CmdOrCtrl+2"),
      item("view_left", "Left", "CmdOrCtrl+3"),
      item("view_right", "Right", "CmdOrCtrl+4"),
      item("view_top", "Top", "CmdOrCtrl+5"),
      item("view_bottom", "Bottom", "CmdOrCtrl+6"),
      item("view_iso", "Isometric", "CmdOrCtrl+7"),
      item("view_normal_to", "Normal To", "CmdOrCtrl+8"),
      item("view_orientation", "View Orientation\u2026"),
      item("view_previous", "Previous View", "Ctrl+Shift+Z"),
      item("fit_all", "Fit All"),
      std::move(modify),
      separator(),
      item("display_shaded_edges", "Shaded with Edges"),
      item("display_shaded", "Shaded"),
      item("display_wireframe", "Wireframe"),
      item("display_hidden_lines", "Hidden Lines"),
      separator(),
      item("toggle_projection", "Toggle Perspective / Orthographic"),
      item("toggle_section", "Section View"),
      item("toggle_silhouettes", "Silhouette Edges"),
      separator(),
      item("toggle_left_panel", "Toggle Left Panel"),
      item("toggle_right_panel", "Toggle Right Panel"),
      item("toggle_touch_mode", "Touch Mode"),
      separator(),
      item("command_palette", "Command Palette\u2026", "CmdOrCtrl+K"),
  });
  MenuEntry ai = submenu("AI", {
      item("connect_ai", "Connect AI assistant\u2026"),
      item("ai_help", "AI assistant help"),
  });
  MenuEntry window = submenu("Window", {
      item("next_model", "Next Model", "Ctrl+Tab"),
      item("previous_model", "Previous Model", "Ctrl+Shift+Tab"),
      separator(),
      predefined(Predefined::kMinimize),
      predefined(Predefined::kMaximize),
      separator(),
      item("toggle_full_screen", "Full Screen", "F11"),
  });
  MenuEntry help = submenu("Help", {
      item("shortcuts", "Keyboard Shortcuts", "CmdOrCtrl+/"),
      item("licenses", "Third-Party Licenses"),
      item("website", "Vantorel Website"),
      separator(),
      item("contact_support", "Contact Support"),
      item("report_bug", "Report a Bug\u2026"),
      separator(),
      check_updates,
      about,
  });
  // The order of this list is the order of the bar. It holds pointers because the elements of a
  // braced list are const: listing the menus themselves would copy each tree instead of moving it.
  std::vector<MenuEntry> bar;
  for (MenuEntry* m : {&file, &edit, &view, &ai, &window, &help}) bar.push_back(std::move(*m));
  return bar;
}

}  // namespace

const std::vector<MenuEntry>& native_menu_table() {
  // Built on the first call. The language makes that initialization happen once even when threads
  // race for it, and the reference stays valid until the program's statics are destroyed.
  static const std::vector<MenuEntry> table = build();
  return table;
}

void set_menu_item_enabled(MenuItems* items, std::string_view id, bool enabled, std::ostream& log) {
  if (items == nullptr) return;
  // The test is for an error, not for the bool inside: a result of false, meaning no item has the
  // id, passes without a log line.
  if (auto set = items->set_enabled(id, enabled); !set) {
    log << "[menu] cannot update '" << id << "': " << set.error() << '\n';
  }
}

void set_menu_item_enabled(MenuItems* items, std::string_view id, bool enabled) {
  set_menu_item_enabled(items, id, enabled, std::cerr);
}

bool is_menu_item_id(std::string_view id) {
  // Exact, case-sensitive comparison over the whole list, so numbered ids such as "open_recent:0"
  // are not found.
  return std::find(MENU_ITEM_IDS.begin(), MENU_ITEM_IDS.end(), id) != MENU_ITEM_IDS.end();
}

}  // namespace vantorel::shell::files::menu
