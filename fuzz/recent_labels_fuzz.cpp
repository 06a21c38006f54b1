// The Open Recent entries built from mutated recent lists.
//
// The input, split at line breaks, is a list of path and name lines in
// turn. Checks: one item entry per item with the id "open_recent:<i>", then
// a separator and "clear_recent" (or the placeholder alone for no items);
// every label begins with the item's name and is valid UTF-8 when the name
// is; a label differs from the name only for a repeated name.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "fuzz/harness.hpp"
#include "shell/files/recent_menu.hpp"

namespace {

namespace files = vantorel::shell::files;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view raw(reinterpret_cast<const char*>(input.data()), input.size());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < raw.size()) {
    const std::size_t end = std::min(raw.find('\n', start), raw.size());
    lines.emplace_back(raw.substr(start, end - start));
    start = end + 1;
  }
  std::vector<files::RecentFile> items;
  for (std::size_t i = 0; i + 1 < lines.size() && items.size() < files::kMaxRecentFiles; i += 2) {
    items.push_back({lines[i], lines[i + 1]});
  }
  const auto entries = files::recent_menu_entries(items);
  if (items.empty()) {
    expect(entries.size() == 1 && entries[0].id == "recent_empty" && !entries[0].enabled, "no placeholder", input);
    return;
  }
  expect(entries.size() == items.size() + 2, "not one entry per item plus separator and clear", input);
  expect(entries[items.size()].kind == files::MenuEntrySpec::Kind::kSeparator, "no separator", input);
  expect(entries.back().id == "clear_recent" && entries.back().label == "Clear Menu", "no clear entry", input);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const files::MenuEntrySpec& e = entries[i];
    expect(e.id == "open_recent:" + std::to_string(i) && e.enabled, "a wrong item id", input);
    expect(e.label.starts_with(items[i].name), "a label without its name", input);
    const auto same = std::count_if(items.begin(), items.end(), [&](const auto& o) { return o.name == items[i].name; });
    expect(same > 1 || e.label == items[i].name, "a unique name with a folder", input);
    if (vantorel::base::is_valid_utf8(items[i].name)) {
      expect(vantorel::base::is_valid_utf8(e.label), "a label that is not UTF-8", input);
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(recent_labels) { return vantorel::fuzz::run(argc, argv, "recent_labels", one); }
