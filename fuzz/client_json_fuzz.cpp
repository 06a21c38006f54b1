// The reading of other programs' JSON configurations, over mutated files.
// Checks: a strict read writes back in the pretty form and reads again to an
// equal value; the comment stripper only drops bytes; the lenient second
// read never throws; placing the entry into a read object keeps every other
// member and its order.
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "shell/clients/config_value.hpp"
#include "shell/clients/json_config.hpp"

namespace {

namespace sc = vantorel::shell::clients;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void check_read(const sc::ConfigValue& v, std::span<const std::uint8_t> input) {
  const std::string pretty = sc::write_config_pretty(v);
  auto again = sc::parse_config_value(pretty);
  expect(again.has_value(), "the pretty form does not read back", input);
  expect(sc::config_value_eq(v, *again), "the pretty form reads to another value", input);
  if (!v.is_object()) return;
  sc::ConfigValue root = v;
  sc::ConfigValue servers = sc::ConfigValue::object();
  if (const sc::ConfigValue* s = root.find("mcpServers"); s != nullptr && s->is_object())
    servers = *s;
  sc::config_object_insert(servers, "vantorel",
                           sc::build_mcp_entry("/x/vantorel-mcp", true, true, std::nullopt));
  sc::config_object_insert(root, "mcpServers", servers);
  expect(root.members.size() >= v.members.size(), "a member was lost", input);
  for (std::size_t i = 0; i < v.members.size(); ++i) {
    expect(root.members[i].key == v.members[i].key, "the member order changed", input);
  }
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  if (auto strict = sc::parse_config_value(text)) check_read(*strict, input);
  const std::string once = sc::strip_json_comments(text);
  expect(once.size() <= text.size(), "stripping added bytes", input);
  const std::string twice = sc::strip_json_comments(once);
  expect(twice.size() <= once.size(), "stripping added bytes", input);
  if (auto lenient = sc::parse_config_value(twice)) check_read(*lenient, input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(client_json) { return vantorel::fuzz::run(argc, argv, "client_json", one); }
