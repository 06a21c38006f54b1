#pragma once
// Accelerator texts ("CmdOrCtrl+Shift+K", "F11") read into a key and its
// modifiers, the rule for which ones the page may bind, and the visit that
// rebinds the menu's items.
//
// The key is named as the toolkit names key symbols ("k", "comma",
// "bracketleft", "Tab", "F11"), so the window turns it into its own key
// value without this code knowing the toolkit.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vantorel::shell::files::menu {

enum Modifier : std::uint8_t { kControl = 1, kShift = 2, kAlt = 4, kSuper = 8 };

struct Accelerator {
  std::uint8_t modifiers = 0;
  std::string key;  // the toolkit's key symbol name
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Modifiers (CmdOrCtrl, CommandOrControl, Ctrl and Control are Control;
// Cmd, Command, Super and Meta the logo key; Alt or Option; Shift) in any
// order and any case, then one key: a letter or digit, a punctuation
// character or its name (Comma, Slash, Equal, Minus, Period, BracketLeft,
// BracketRight, Backquote, Semicolon, Quote, Backslash), Tab, or F1-F24.
// Anything else reads as none: the item then has no accelerator.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// What the page may bind: a function key alone, or a combination holding
// Control, Command or Super with a key after it.
bool is_allowed_accelerator(std::string_view text);

// The platform's menu as the visit sees it.
struct MenuNode {
  enum class Kind { kItem, kSubmenu, kOther };  // other: separators, the toolkit's own entries
  Kind kind = Kind::kOther;
  std::string id;  // items
  void* native = nullptr;
};

class MenuTree {
 public:
  virtual ~MenuTree() = default;
  // The entries of the menu bar (submenu null) or of a submenu, in menu order.
  virtual base::Result<std::vector<MenuNode>, std::string> entries(const MenuNode* submenu) = 0;
  // Sets (or with none removes) an item's accelerator.
  virtual base::Result<void, std::string> set_accelerator(const MenuNode& item,
                                                          const std::optional<Accelerator>& accelerator) = 0;
};

using AcceleratorChanges = std::map<std::string, std::optional<std::string>>;

// Rebinds every item of the application's own ids except "quit" that
// `changes` names: to its text when that is allowed and readable, else to
// nothing. Items are visited in reverse menu order; refusals are collected
// ("cannot set some accelerators: <id>: <error>; ...") and the others still
// change. Without a menu (null) nothing happens.
base::Result<void, std::string> set_menu_accelerators(MenuTree* menu, const AcceleratorChanges& changes);

}  // namespace vantorel::shell::files::menu
