// The control server's window arguments (set_view, set_selection, the
// rebuilt render_views params) and measure's entity arguments under mutated
// JSON. Checks: no crash; every refusal is bad_request; accepted render
// params hold 1 to 8 views and sizes inside 64 … 2048.
#include <string>

#include "base/json/json.hpp"
#include "fuzz/harness.hpp"
#include "shell/control/requests/measure_targets.hpp"
#include "shell/control/requests/view_args.hpp"

namespace {

namespace control = vantorel::shell::control;
namespace json = vantorel::base::json;
using vantorel::fuzz::fail;

// An empty refusal means the validator accepted the params, so r is tested before its code is
// read.
void refusal_kind(const control::Refusal& r, std::span<const std::uint8_t> input) {
  if (r && r->code != "bad_request") fail("a refusal that is not bad_request", input);
}

// Input that does not parse as JSON ends the run early, since the checks need a parsed value. The
// three validators and the measure reader then all see the same params, whatever the earlier ones
// answered. Only a render refusal returns, because there is then no rebuilt object to look into.
void one(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  auto parsed = json::parse(text);
  if (!parsed) return;
  const json::Value& params = *parsed;
  refusal_kind(control::validate_set_view_params(params), input);
  refusal_kind(control::validate_selection_items(params), input);
  refusal_kind(control::validate_scene_params(params), input);
  auto targets = control::read_measure_targets(params);
  if (!targets && targets.error().code != "bad_request") fail("a measure refusal that is not bad_request", input);
  auto render = control::render_views_params(params);
  if (!render) {
    if (render.error().code != "bad_request") fail("a render refusal that is not bad_request", input);
    return;
  }
  const json::Value* views = render->find("views");
  // The order matters: the pointer is tested before it is followed, and the array kind before the
  // size is read. One view and eight views pass, none and nine fail.
  if (views == nullptr || !views->is_array() || views->as_array().empty() || views->as_array().size() > 8) {
    fail("accepted render params without 1 to 8 views", input);
  }
  for (const char* side : {"width", "height"}) {
    const json::Value* v = render->find(side);
    // is_u64 comes before u64 is read, so a negative size fails here without being compared. Both
    // bounds are inclusive: 64 and 2048 pass, 63 and 2049 fail.
    if (v == nullptr || !v->as_number().is_u64() || v->as_number().u64() < 64 || v->as_number().u64() > 2048) {
      fail("a render size outside 64 … 2048", input);
    }
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(control_view_args) { return vantorel::fuzz::run(argc, argv, "control_view_args", one); }
