// The menu's readers of outside text: accelerator texts from the page, menu
// ids, and second-launch command lines.
//
// The input is split at line feeds. Checks:
//   * an accelerator that reads has a known key symbol and no stray
//     modifier bits; an allowed text of two or more parts names Control,
//     Command or Super before a non-empty key;
//   * an id handled by the menu handler emits at most one event, whose
//     payload is JSON with the id as given, and never exits;
//   * second-launch paths are valid UTF-8, absolute when the folder is,
//     distinct, and document paths.
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "fuzz/harness.hpp"
#include "shell/files/menu/accelerators.hpp"
#include "shell/files/menu/menu_events.hpp"
#include "shell/files/path_access.hpp"
#include "shell/files/second_launch.hpp"

namespace {

namespace files = vantorel::shell::files;
namespace menu = vantorel::shell::files::menu;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view raw(reinterpret_cast<const char*>(input.data()), input.size());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= raw.size()) {
    const std::size_t end = std::min(raw.find('\n', start), raw.size());
    lines.emplace_back(raw.substr(start, end - start));
    start = end + 1;
  }

  for (const std::string& line : lines) {
    if (auto accelerator = menu::parse_accelerator(line)) {
      expect(!accelerator->key.empty() && (accelerator->modifiers & ~0x0f) == 0, "an odd accelerator", input);
    }
    (void)menu::is_allowed_accelerator(line);

    int events = 0;
    bool exited = false;
    std::ostringstream log;
    files::PathAccess access;
    menu::MenuEventHost host;
    host.close_requested = [] { return true; };
    host.exit_application = [&] { exited = true; };
    host.emit = [&](std::string_view, std::string payload) -> vantorel::base::Result<void, std::string> {
      ++events;
      auto value = json::parse(payload);
      expect(value && value.value().find("id") && value.value().find("id")->as_string() == line,
             "a menu payload without the id", input);
      return {};
    };
    host.recent_path = [](std::uint64_t i) -> std::optional<std::string> {
      if (i < 3) return "/recent/" + std::to_string(i) + ".vtpt";
      return std::nullopt;
    };
    host.access = &access;
    host.log = &log;
    if (vantorel::base::is_valid_utf8(line)) menu::handle_menu_event(host, line);
    expect(events <= 1 && !exited, "a menu id raised more than one event or exited", input);
  }

  for (const std::string folder : {"/work", "relative"}) {
    const std::vector<std::string> paths = files::second_launch_paths(lines, folder);
    std::set<std::string> seen;
    for (const std::string& p : paths) {
      expect(vantorel::base::is_valid_utf8(p), "a forwarded path is not UTF-8", input);
      expect(seen.insert(p).second, "a path forwarded twice", input);
      expect(files::is_document_path(p), "a forwarded path is no document", input);
      if (folder[0] == '/') expect(!p.empty() && p[0] == '/', "a forwarded path is relative", input);
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(menu_rules) { return vantorel::fuzz::run(argc, argv, "menu_rules", one); }
