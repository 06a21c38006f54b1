// The analyze_surfaces request reader under mutated JSON. Checks: no crash;
// every refusal is bad_request whose hint belongs to its sentence (none for
// the shape and model id, the acceptance fields for an unknown acceptance
// field, the options for a record the reader refused); the caller's params
// are never changed; an accepted request reads the same again.
#include <string>

#include "base/json/json.hpp"
#include "fuzz/harness.hpp"
#include "shell/control/requests/analyze_request.hpp"

namespace {

namespace control = vantorel::shell::control;
namespace json = vantorel::base::json;
using vantorel::fuzz::fail;

bool starts(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  auto parsed = json::parse(text);
  if (!parsed) return;
  const json::Value params = std::move(*parsed);
  const json::Value copy = params;
  auto read = control::parse_analyze_request(params);
  if (!(params == copy)) fail("the reader changed the caller's params", input);
  if (!read) {
    const auto& e = read.error();
    if (e.code != "bad_request") fail("a refusal that is not bad_request", input);
    if (starts(e.message, "unknown spec field '")) {
      if (e.hint != std::string(control::kSpecFieldsHint)) fail("unknown spec field without its hint", input);
    } else if (starts(e.message, "invalid analyze_surfaces request: ")) {
      if (e.hint != std::string(control::kAnalyzeOptionsHint)) fail("invalid request without the options hint", input);
    } else if (e.hint) {
      fail("a shape refusal with a hint", input);
    }
    return;
  }
  auto again = control::parse_analyze_request(params);
  if (!again || again->model_id != read->model_id || again->options.samples_per_edge != read->options.samples_per_edge ||
      again->options.body_ids != read->options.body_ids || again->options.face_ids != read->options.face_ids) {
    fail("an accepted request read differently the second time", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(analyze_request) { return vantorel::fuzz::run(argc, argv, "analyze_request", one); }
