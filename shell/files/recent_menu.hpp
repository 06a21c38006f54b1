#pragma once
// The "Open Recent" submenu of the native menu and the list it was built
// from. The page owns the recent list and sends it; the shell rebuilds the
// submenu from it. Entry ids carry the position in the stored list, so a
// chosen entry is looked up there under the same lock that guards
// rebuilding: the handler never reads a list the entries do not belong to.
//
// The window implements RecentSubmenu over its toolkit's menu; tests use a
// stand-in. GTK menu labels are set without mnemonic parsing, so a label is
// shown exactly as computed here ("R&D bracket", "_draft" as they are).
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vantorel::shell::files {

struct RecentFile {
  std::string path;
  std::string name;
  bool operator==(const RecentFile&) const = default;
};

inline constexpr std::size_t kMaxRecentFiles = 10;

// One entry as the shell asks for it.
struct MenuEntrySpec {
  enum class Kind { kItem, kSeparator };
  Kind kind = Kind::kItem;
  std::string id;
  std::string label;
  bool enabled = true;
  bool operator==(const MenuEntrySpec&) const = default;
};

// The toolkit's handle of an entry (a widget for GTK); opaque here.
struct MenuEntryRef {
  void* native = nullptr;
};

// The toolkit operations a rebuild uses; each may fail with the toolkit's
// error text. Called on the thread that owns the menu.
class RecentSubmenu {
 public:
  virtual ~RecentSubmenu() = default;
  virtual base::Result<std::vector<MenuEntryRef>, std::string> entries() = 0;
  virtual base::Result<void, std::string> remove(MenuEntryRef entry) = 0;
  virtual base::Result<MenuEntryRef, std::string> create(const MenuEntrySpec& spec) = 0;
  virtual base::Result<void, std::string> append(MenuEntryRef entry) = 0;
};

// The labels shown for `items`: the name, or, when another item has the
// same name (exact comparison), the name, " — " and the final component of
// the path's parent folder (none for a file directly in "/").
std::vector<std::string> recent_menu_labels(const std::vector<RecentFile>& items);

// The entries a rebuild appends: one "open_recent:<i>" entry per item, a
// separator and "clear_recent" "Clear Menu"; for no items the disabled
// "recent_empty" "No Recent Files" alone.
std::vector<MenuEntrySpec> recent_menu_entries(const std::vector<RecentFile>& items);

// Removes every entry, then creates and appends the entries above. The
// first failing operation ends it with its error; what was done stays done.
base::Result<void, std::string> rebuild_recent_menu(RecentSubmenu& submenu, const std::vector<RecentFile>& items);

// The submenu and the list its entries were built from.
class RecentMenu {
 public:
  RecentMenu(std::shared_ptr<RecentSubmenu> submenu, std::vector<RecentFile> items)
      : submenu_(std::move(submenu)), items_(std::move(items)) {}

  // Rebuilds from `items` unless they equal the stored list; the stored
  // list changes only when the rebuild succeeded. All under the lock.
  base::Result<void, std::string> update(const std::vector<RecentFile>& items);

  // Item `index` of the stored list, under the lock.
  std::optional<RecentFile> item(std::size_t index) const;
  std::vector<RecentFile> items() const;

 private:
  std::shared_ptr<RecentSubmenu> submenu_;
  mutable std::mutex lock_;
  std::vector<RecentFile> items_;
};

}  // namespace vantorel::shell::files
