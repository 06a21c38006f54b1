#pragma once
// The native menu bar as data: six menus of ordinary items (id, label,
// enabled flag, accelerator text), submenus, separators and the toolkit's
// own editing and window entries. The window builds its toolkit menu from
// this table; nothing here knows the toolkit, so the table is tested
// without a display.
#include <array>
#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantorel::shell::files::menu {

// Entries the toolkit provides itself: they carry no id of ours and raise no
// menu event (Cut, Copy, Paste and Select All are the web view's editing
// commands; Minimize and Maximize act on the window).
enum class Predefined { kCut, kCopy, kPaste, kSelectAll, kMinimize, kMaximize };

struct MenuEntry {
  enum class Kind { kItem, kSubmenu, kSeparator, kPredefined };
  Kind kind = Kind::kItem;
  std::string_view id;     // items
  std::string_view label;  // items and submenus; shown as is, never parsed for mnemonics
  bool enabled = true;
  std::optional<std::string_view> accelerator;
  Predefined predefined = Predefined::kCut;
  std::vector<MenuEntry> entries;  // submenus; Open Recent is empty here
};

inline constexpr std::string_view kOpenRecentLabel = "Open Recent";

// File, Edit, View, AI, Window and Help with their entries in menu order.
const std::vector<MenuEntry>& native_menu_table();

// The three items whose enabled flag changes after the build.
inline constexpr std::array<std::string_view, 3> kChangeableItems = {"check_updates", "sign_in", "sign_out"};

// The application's own menu ids: every item of the table and
// "clear_recent" of Open Recent, in this stored order.
inline constexpr std::array<std::string_view, 68> MENU_ITEM_IDS = {
    "about", "check_updates", "preferences", "quit", "sign_in", "sign_out", "new_part", "new_drawing",
    "new_assembly", "open", "clear_recent", "close", "save", "save_as", "export_step", "export_stl", "export_3mf",
    "export_obj", "export_sketch_dxf", "import_dxf", "export_pdf", "export_dxf", "export_svg", "undo", "redo", "rebuild",
    "force_rebuild", "view_front", "view_back", "view_left", "view_right", "view_top", "view_bottom", "view_iso",
    "view_normal_to", "view_previous", "view_orientation", "fit_all", "zoom_in", "zoom_out", "zoom_to_area",
    "zoom_to_selection", "nav_rotate", "nav_pan", "nav_zoom", "nav_roll", "view_magnifier", "display_shaded_edges",
    "display_shaded", "display_wireframe", "display_hidden_lines", "toggle_projection", "toggle_section",
    "toggle_silhouettes", "toggle_left_panel", "toggle_right_panel", "toggle_touch_mode", "command_palette",
    "next_model", "previous_model", "toggle_full_screen", "connect_ai", "ai_help", "shortcuts", "licenses",
    "website", "contact_support", "report_bug"};

bool is_menu_item_id(std::string_view id);

// The three changeable items as the window holds them, placed in the shell's
// state for the account and update services.
class MenuItems {
 public:
  virtual ~MenuItems() = default;
  // False when no item has the id; the error is the toolkit's refusal.
  virtual base::Result<bool, std::string> set_enabled(std::string_view id, bool enabled) = 0;
};

// Enables or disables one of them; without the record (no menu) or for
// another id nothing happens; a refusal is logged as "[menu] cannot update
// '<id>': <error>" and the caller goes on.
void set_menu_item_enabled(MenuItems* items, std::string_view id, bool enabled, std::ostream& log);
void set_menu_item_enabled(MenuItems* items, std::string_view id, bool enabled);

}  // namespace vantorel::shell::files::menu
