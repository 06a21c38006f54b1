/*
 * Tests labels, entries and rebuilds against a submenu held in memory. StandInSubmenu keeps the
 * visible entries in shown and every entry ever made in created, and it can be told which
 * operation fails. The tests call the free functions directly first, then go through RecentMenu to
 * check that its stored list changes only after a rebuild that succeeded.
 */
#include "shell/files/recent_menu.hpp"

#include <deque>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantorel::shell::files {
namespace {

using Kind = MenuEntrySpec::Kind;
using ::testing::ElementsAre;

// A submenu that records its entries and can fail its n-th operation.
class StandInSubmenu : public RecentSubmenu {
 public:
  base::Result<std::vector<MenuEntryRef>, std::string> entries() override {
    if (fails()) return base::Err(std::string("cannot list"));
    std::vector<MenuEntryRef> out;
    for (std::size_t i = 0; i < shown.size(); ++i) out.push_back(MenuEntryRef{&shown[i]});
    return out;
  }
  // The reference is ignored because it points into shown, where erasing the front shifts the
  // remaining entries, so later references no longer point at the entries they were made for.
  base::Result<void, std::string> remove(MenuEntryRef) override {
    if (fails()) return base::Err(std::string("cannot remove"));
    shown.erase(shown.begin());  // the rebuild removes in order, front first
    return {};
  }
  base::Result<MenuEntryRef, std::string> create(const MenuEntrySpec& spec) override {
    if (fails()) return base::Err(std::string("cannot create ") + spec.id);
    created.push_back(spec);
    return MenuEntryRef{&created.back()};
  }
  base::Result<void, std::string> append(MenuEntryRef entry) override {
    if (fails()) return base::Err(std::string("cannot append"));
    shown.push_back(*static_cast<MenuEntrySpec*>(entry.native));
    return {};
  }

  std::vector<MenuEntrySpec> shown;
  std::deque<MenuEntrySpec> created;  // stable addresses for the refs
  // The n-th operation (0-based) from now fails; -1: none.
  void fail_operation(int n) {
    fail_at = n;
    operations_ = 0;
  }

 private:
  int fail_at = -1;
  // Each operation calls this exactly once, before doing any work, so the counter equals the
  // operation's position. It moves on after a match, so one setting fails one operation; -1 never
  // matches a count that starts at 0.
  bool fails() { return operations_++ == fail_at; }
  int operations_ = 0;
};

std::vector<std::string> ids(const std::vector<MenuEntrySpec>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.kind == Kind::kSeparator ? "---" : e.id);
  return out;
}

TEST(RecentMenu, EmptyListShowsOnlyTheDisabledPlaceholder) {
  StandInSubmenu menu;
  menu.shown = {MenuEntrySpec{Kind::kItem, "open_recent:0", "old", true}};
  ASSERT_TRUE(rebuild_recent_menu(menu, {}));
  EXPECT_THAT(menu.shown, ElementsAre(MenuEntrySpec{Kind::kItem, "recent_empty", "No Recent Files", false}));
}

TEST(RecentMenu, ItemsThenSeparatorThenClear) {
  StandInSubmenu menu;
  ASSERT_TRUE(rebuild_recent_menu(menu, {}));
  ASSERT_TRUE(rebuild_recent_menu(menu, {{"/w/a.vtpt", "a.vtpt"}, {"/w/b.vtpt", "b.vtpt"}, {"/w/c.vtpt", ""}}));
  EXPECT_THAT(ids(menu.shown), ElementsAre("open_recent:0", "open_recent:1", "open_recent:2", "---", "clear_recent"));
  // An empty name is unique here, so it gets no folder suffix and stays an empty but enabled
  // entry.
  EXPECT_EQ(menu.shown[2].label, "");
  EXPECT_TRUE(menu.shown[2].enabled);
  EXPECT_EQ(menu.shown[4].label, "Clear Menu");
}

TEST(RecentMenu, LabelsNameTheFolderOnlyForRepeatedNames) {
  // Five items share the exact name bracket.vtpt and get a folder, except the one directly in the
  // root, which has none to show. Bracket.vtpt differs in case and stays bare. The first and fifth
  // are the same file, so their labels are equal too, and the folder byte that is not UTF-8
  // becomes U+FFFD.
  const std::vector<RecentFile> items = {
      {"/work/A/bracket.vtpt", "bracket.vtpt"}, {"/work/B/bracket.vtpt", "bracket.vtpt"},
      {"/work/B/Bracket.vtpt", "Bracket.vtpt"}, {"/work/plate.vtpt", "R&D plate_1"},
      {"/work/A/bracket.vtpt", "bracket.vtpt"}, {"/bracket.vtpt", "bracket.vtpt"},
      {"/w/\xff/bracket.vtpt", "bracket.vtpt"},
  };
  EXPECT_THAT(recent_menu_labels(items),
              ElementsAre("bracket.vtpt — A", "bracket.vtpt — B", "Bracket.vtpt", "R&D plate_1", "bracket.vtpt — A",
                          "bracket.vtpt", "bracket.vtpt — \xEF\xBF\xBD"));
}

TEST(RecentMenu, AFailedRebuildKeepsTheStoredListAndWhatWasDone) {
  auto menu = std::make_shared<StandInSubmenu>();
  // Shows the placeholder first, so that the submenu matches the empty list RecentMenu is given.
  ASSERT_TRUE(rebuild_recent_menu(*menu, {}));
  RecentMenu recent(menu, {});
  const std::vector<RecentFile> two = {{"/w/a.vtpt", "a"}, {"/w/b.vtpt", "b"}};
  ASSERT_TRUE(recent.update(two));
  EXPECT_EQ(recent.item(1), (RecentFile{"/w/b.vtpt", "b"}));
  EXPECT_EQ(recent.item(2), std::nullopt);

  // list, remove ×4, then create open_recent:0 fails
  menu->fail_operation(5);
  const std::vector<RecentFile> one = {{"/w/c.vtpt", "c"}};
  auto failed = recent.update(one);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "cannot create open_recent:0");
  EXPECT_EQ(recent.items(), two);
  EXPECT_TRUE(menu->shown.empty());  // removed entries stay removed

  menu->fail_operation(-1);
  // The retry is not skipped as unchanged, because the failed update left the two-item list
  // stored.
  ASSERT_TRUE(recent.update(one));
  EXPECT_EQ(recent.items(), one);
  // Entries are never taken out of created, so an equal size afterwards proves that no rebuild
  // ran.
  const std::size_t before = menu->created.size();
  ASSERT_TRUE(recent.update(one));  // the same list touches nothing
  EXPECT_EQ(menu->created.size(), before);
}

}  // namespace
}  // namespace vantorel::shell::files
