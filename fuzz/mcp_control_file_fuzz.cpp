// control.json under mutated texts.
//
// Checks: reading never throws; a refusal is one of the file's kinds with
// its sentence; an accepted file has version 1, a non-blank endpoint and a
// token, and no refusal text ever holds the file's token.
#include <span>
#include <string_view>

#include "apps/mcp/control/control_file.hpp"
#include "apps/mcp/control/text.hpp"
#include "base/json/json.hpp"
#include "fuzz/harness.hpp"

namespace {

namespace control = vantorel::apps::mcp::control;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  const auto r = control::check_control_text(text, "/c/control.json");
  if (r) {
    expect(r.value().version == 1 && !control::trim_unicode(r.value().endpoint).empty() && !r.value().token.empty(),
           "accepted a file that fails a check", input);
    return;
  }
  const auto& e = r.error();
  expect(e.kind == control::ErrorKind::kBadControlFile || e.kind == control::ErrorKind::kIncompatibleVersion,
         "refused with another kind", input);
  auto value = vantorel::base::json::parse(text);
  if (value && value.value().is_object()) {
    const auto* token = value.value().find("token");
    if (token != nullptr && token->is_string() && token->as_string().size() >= 8) {
      expect(e.detail.find(vantorel::base::json::to_text(*token)) == std::string::npos, "the token in a refusal", input);
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(mcp_control_file) { return vantorel::fuzz::run(argc, argv, "mcp_control_file", one); }
