/*
 * Reads accelerator texts into a key with modifiers and applies a set of changes to a menu.
 * Parsing and the permission check split the text the same way and take the last part as the key,
 * but they answer different questions: "Shift+K" is readable yet not allowed, "Ctrl+Enter" is
 * allowed yet not readable. set_menu_accelerators needs both answers to be yes; an item whose text
 * fails either one has its accelerator removed, not left as it was.
 */
#include "shell/files/menu/accelerators.hpp"

#include "shell/files/menu/menu_table.hpp"
#include "shell/files/unicode_text.hpp"

namespace vantorel::shell::files::menu {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The text split at every "+", each part trimmed; empty parts stay.
std::vector<std::string_view> parts_of(std::string_view text) {
  // The parts are views into the caller's text, which must outlive them. There is at least one
  // part, even for empty text, so callers may use back(). "Ctrl++" gives "Ctrl", "" and "", so the
  // plus sign itself cannot be named as a key.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    const std::string_view part =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    parts.push_back(trim_unicode_white_space(part));
    if (plus == std::string_view::npos) return parts;
    start = plus + 1;
  }
}

// F1 to F24: "F" or "f", one or two digits.
std::optional<unsigned> function_key(std::string_view part) {
  // The length limit keeps the value at 99 or less, so it cannot overflow. "F05" reads as 5; "F0"
  // and "F25" fail the range check below.
  if (part.size() < 2 || part.size() > 3 || (part[0] != 'F' && part[0] != 'f')) return std::nullopt;
  unsigned value = 0;
  for (char c : part.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 24) return std::nullopt;
  return value;
}

std::optional<std::uint8_t> modifier_of(std::string_view part) {
  const std::string word = lower_ascii(part);
  // "CmdOrCtrl" is Control here, while "Cmd" alone is the logo key.
  if (word == "cmdorctrl" || word == "commandorcontrol" || word == "ctrl" || word == "control") return kControl;
  if (word == "cmd" || word == "command" || word == "super" || word == "meta") return kSuper;
  if (word == "alt" || word == "option") return kAlt;
  if (word == "shift") return kShift;
  return std::nullopt;
}

std::optional<std::string> key_of(std::string_view part) {
  // Single letters are settled first, so "F" is the letter key and only longer parts such as "F5"
  // reach function_key.
  if (part.size() == 1) {
    const char c = part[0];
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
  }
  struct Named {
    std::string_view character;
    std::string_view name;  // lower case
    std::string_view symbol;
  };
  static constexpr Named kNamed[] = {
      {",", "comma", "comma"},         {"/", "slash", "slash"},
      {"=", "equal", "equal"},         {"-", "minus", "minus"},
      {".", "period", "period"},       {"[", "bracketleft", "bracketleft"},
      {"]", "bracketright", "bracketright"}, {"`", "backquote", "grave"},
      {";", "semicolon", "semicolon"}, {"'", "quote", "apostrophe"},
      {"\\", "backslash", "backslash"}, {"\t", "tab", "Tab"},
  };
  const std::string word = lower_ascii(part);
  for (const Named& n : kNamed) {
    if (part == n.character || word == n.name) return std::string(n.symbol);
  }
  if (auto f = function_key(part)) return "F" + std::to_string(*f);
  return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  const std::vector<std::string_view> parts = parts_of(text);
  Accelerator out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto modifier = modifier_of(parts[i]);
    if (!modifier) return std::nullopt;
    // Repeating a modifier changes nothing: "Ctrl+Control+K" sets the Control bit once.
    out.modifiers |= *modifier;
  }
  auto key = key_of(parts.back());
  if (!key) return std::nullopt;
  out.key = std::move(*key);
  return out;
}

bool is_allowed_accelerator(std::string_view text) {
  const std::vector<std::string_view> parts = parts_of(text);
  // Only a function key may stand alone. "Shift+F5" has two parts and so needs one of the words
  // below, like any other combination.
  if (parts.size() == 1) return function_key(parts[0]).has_value();
  if (parts.back().empty()) return false;
  // The last part is left out, so "K+Ctrl" is refused. Other words are not judged here:
  // "Hyper+Ctrl+K" passes and is turned down by parse_accelerator. "Meta" is not in the list,
  // though modifier_of reads it.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string word = lower_ascii(parts[i]);
    if (word == "cmd" || word == "ctrl" || word == "super" || word == "control" || word == "command" ||
        word == "cmdorctrl" || word == "commandorcontrol") {
      return true;
    }
  }
  return false;
}

base::Result<void, std::string> set_menu_accelerators(MenuTree* menu, const AcceleratorChanges& changes) {
  if (menu == nullptr) return {};
  auto bar = menu->entries(nullptr);
  if (!bar) return base::Err(std::move(bar).error());
  std::vector<MenuNode> pending = std::move(bar).value();
  std::vector<std::string> failures;
  // Taking the last pending entry, with a submenu's entries appended after
  // it, visits the items in reverse menu order.
  while (!pending.empty()) {
    // The node is moved out before the pop because the loop may append children to the same vector
    // and still needs the node for its lookup.
    MenuNode node = std::move(pending.back());
    pending.pop_back();
    if (node.kind == MenuNode::Kind::kSubmenu) {
      auto inner = menu->entries(&node);
      // An unreadable submenu ends the visit at once; items already visited keep their new
      // setting.
      if (!inner) return base::Err(std::move(inner).error());
      for (MenuNode& child : inner.value()) pending.push_back(std::move(child));
      continue;
    }
    if (node.kind != MenuNode::Kind::kItem || node.id == "quit" || !is_menu_item_id(node.id)) continue;
    const auto change = changes.find(node.id);
    if (change == changes.end()) continue;
    std::optional<Accelerator> accelerator;
    // An entry with no text, a forbidden text and an unreadable one all leave this empty, which
    // tells the menu to remove the accelerator.
    if (change->second && is_allowed_accelerator(*change->second)) accelerator = parse_accelerator(*change->second);
    if (auto set = menu->set_accelerator(node, accelerator); !set) failures.push_back(node.id + ": " + set.error());
  }
  if (failures.empty()) return {};
  std::string text = "cannot set some accelerators: ";
  for (std::size_t i = 0; i < failures.size(); ++i) text += (i == 0 ? "" : "; ") + failures[i];
  return base::Err(std::move(text));
}

}  // namespace vantorel::shell::files::menu
