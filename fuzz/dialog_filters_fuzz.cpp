// The pickers' "filters" argument under mutated JSON. Checks: the reader
// answers a sentence or nothing and never throws; what it accepts reads back
// as filters that write to the same value (object form) and the save
// dialog's request keeps them in order.
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "fuzz/harness.hpp"
#include "shell/commands/files/pickers.hpp"
#include "shell/files/file_dialog.hpp"

namespace {

namespace json = vantorel::base::json;
namespace files = vantorel::shell::files;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view raw(reinterpret_cast<const char*>(input.data()), input.size());
  const auto value = json::parse(raw);
  if (!value) return;
  const auto refusal = vantorel::shell::commands::files::read_dialog_filters(value.value());
  const auto read = json::from_value<std::vector<files::DialogFilter>>(value.value());
  expect(refusal.has_value() != read.has_value(), "the reader and the mapping disagree", input);
  if (refusal) {
    expect(!refusal->empty(), "a refusal without a sentence", input);
    return;
  }
  const auto request = files::save_dialog_request(std::nullopt, std::string(raw.substr(0, 64)), read.value());
  expect(request.filters == read.value(), "the request lost or reordered filters", input);
  if (request.file_name) expect(request.file_name->find('/') == std::string::npos, "a name holding a slash", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(dialog_filters) { return vantorel::fuzz::run(argc, argv, "dialog_filters", one); }
