// The edit of the MCP server entry in config.toml, over mutated files.
// Checks: an accepted edit reads back with the entry (or without it); adding
// to a file without an entry only inserts text, every original byte kept in
// place; removing what was added gives a file without the entry again.
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "shell/clients/toml_config.hpp"

namespace {

namespace sc = vantorel::shell::clients;

const std::string kServer = "/opt/v \"q\"/vantorel-mcp";

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string text(reinterpret_cast<const char*>(input.data()), input.size());
  const bool had_entry = sc::find_toml_entry(text).has_value();
  auto with = sc::toml_with_entry(text, kServer, "config.toml");
  if (with && with->has_value()) {
    const std::string& out = **with;
    const auto entry = sc::find_toml_entry(out);
    expect(entry && entry->command == kServer, "the added entry does not read back", input);
    if (!had_entry) {
      std::size_t prefix = 0;
      while (prefix < text.size() && prefix < out.size() && text[prefix] == out[prefix]) ++prefix;
      // A file without a final line feed gets one before the new table.
      const std::string rest = text.substr(prefix);
      expect(out.ends_with(rest) || (text.back() != '\n' && prefix == text.size()),
             "an original byte changed", input);
    }
    auto without = sc::toml_without_entry(out, "config.toml");
    expect(without.has_value() && without->has_value(), "the added entry cannot be removed", input);
    expect(!sc::find_toml_entry(**without).has_value(), "the removed entry is still there", input);
  }
  if (auto without = sc::toml_without_entry(text, "config.toml"); without && without->has_value()) {
    expect(!sc::find_toml_entry(**without).has_value(), "the removed entry is still there", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(client_toml) { return vantorel::fuzz::run(argc, argv, "client_toml", one); }
