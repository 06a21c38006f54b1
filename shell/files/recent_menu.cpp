/*
 * Turns a list of recent files into menu entries and swaps them into the submenu. The labels are
 * computed first, then wrapped in entries whose ids carry the list position, and a rebuild
 * replaces what is shown with them. RecentMenu runs that rebuild under its lock and keeps the
 * list, so that a position can be turned back into a file.
 */
#include "shell/files/recent_menu.hpp"

#include <algorithm>
#include <filesystem>

#include "base/utf8.hpp"

namespace vantorel::shell::files {

namespace {

// The final component of the path's parent folder, or empty for a path
// without one (a bare name, or a file directly in "/").
std::string parent_folder_name(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return {};
  return base::lossy_utf8(parent.filename().string());
}

}  // namespace

std::vector<std::string> recent_menu_labels(const std::vector<RecentFile>& items) {
  std::vector<std::string> labels;
  labels.reserve(items.size());
  for (const RecentFile& item : items) {
    // The count includes the item itself, so only more than 1 means that another item shares the
    // name.
    const auto same = std::count_if(items.begin(), items.end(), [&](const RecentFile& o) { return o.name == item.name; });
    std::string label = item.name;
    if (same > 1) {
      const std::string folder = parent_folder_name(item.path);
      if (!folder.empty()) label += " \xE2\x80\x94 " + folder;
    }
    labels.push_back(std::move(label));
  }
  return labels;
}

std::vector<MenuEntrySpec> recent_menu_entries(const std::vector<RecentFile>& items) {
  using Kind = MenuEntrySpec::Kind;
  if (items.empty()) return {MenuEntrySpec{Kind::kItem, "recent_empty", "No Recent Files", false}};
  std::vector<MenuEntrySpec> entries;
  std::vector<std::string> labels = recent_menu_labels(items);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    entries.push_back(MenuEntrySpec{Kind::kItem, "open_recent:" + std::to_string(i), std::move(labels[i]), true});
  }
  entries.push_back(MenuEntrySpec{Kind::kSeparator, "", "", true});
  entries.push_back(MenuEntrySpec{Kind::kItem, "clear_recent", "Clear Menu", true});
  return entries;
}

base::Result<void, std::string> rebuild_recent_menu(RecentSubmenu& submenu, const std::vector<RecentFile>& items) {
  auto current = submenu.entries();
  if (!current) return base::Err(std::move(current).error());
  for (const MenuEntryRef entry : current.value()) {
    if (auto removed = submenu.remove(entry); !removed) return removed;
  }
  for (const MenuEntrySpec& spec : recent_menu_entries(items)) {
    auto created = submenu.create(spec);
    if (!created) return base::Err(std::move(created).error());
    if (auto appended = submenu.append(created.value()); !appended) return appended;
  }
  return {};
}

base::Result<void, std::string> RecentMenu::update(const std::vector<RecentFile>& items) {
  // Held through the whole rebuild, and std::mutex is not recursive: a submenu operation that
  // called back into this object would deadlock.
  std::lock_guard lock(lock_);
  // The constructor's list counts as already shown, so the submenu must hold matching entries
  // before the first update.
  if (items == items_) return {};
  if (auto rebuilt = rebuild_recent_menu(*submenu_, items); !rebuilt) return rebuilt;
  items_ = items;
  return {};
}

std::optional<RecentFile> RecentMenu::item(std::size_t index) const {
  std::lock_guard lock(lock_);
  // An id can outlive its list: open_recent:3 finds nothing once the list has one item.
  if (index >= items_.size()) return std::nullopt;
  return items_[index];
}

std::vector<RecentFile> RecentMenu::items() const {
  std::lock_guard lock(lock_);
  return items_;
}

}  // namespace vantorel::shell::files
