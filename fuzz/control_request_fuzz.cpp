// The argument phase of the control methods that read their params before
// anything runs (the 23 core methods, the drawing route, measure, the
// design check's and the surface analysis' requests, the window steering)
// under mutated JSON; the first byte picks the method. Checks: no crash;
// every refusal is bad_request with a sentence; a path that is accepted is
// absolute.
#include <array>
#include <string>

#include "base/json/json.hpp"
#include "fuzz/harness.hpp"
#include "shell/commands/requests/check_design_request.hpp"
#include "shell/control/requests/analyze_request.hpp"
#include "shell/control/requests/control_params.hpp"
#include "shell/control/requests/drawing_request.hpp"
#include "shell/control/requests/measure_targets.hpp"

namespace {

namespace control = vantorel::shell::control;
namespace json = vantorel::base::json;
using vantorel::fuzz::fail;

constexpr std::array<const char*, 27> kMethods = {
    "get_document", "new_part", "new_assembly", "get_assembly", "save_part", "export_model", "export_sketch_dxf",
    "rebuild_part", "undo", "redo", "apply_operations", "apply_assembly_operations", "convert_to_part",
    "mass_properties", "solve_sketch", "edit_sketch", "import_dxf", "inspect_dxf", "recognize_features",
    "check_interference", "assembly_bom", "mate_options", "solve_assembly", "new_drawing", "get_drawing",
    "export_drawing", "apply_drawing_operations"};

template <class R>
void refused_well(const R& read, std::span<const std::uint8_t> input) {
  if (read) return;
  if (read.error().code != "bad_request" || read.error().message.empty()) fail("a refusal without bad_request", input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string method = kMethods[input[0] % kMethods.size()];
  const std::string_view text(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  auto parsed = json::parse(text);
  if (!parsed) return;
  const json::Value& params = *parsed;
  if (control::is_core_method(method)) {
    auto read = control::read_core_params(method, params);
    refused_well(read, input);
    if (read && read->path && (read->path->empty() || read->path->front() != '/')) fail("a relative path accepted", input);
  } else {
    auto read = control::read_drawing_request(method, params);
    refused_well(read, input);
    if (read && read->path && (read->path->empty() || read->path->front() != '/')) fail("a relative path accepted", input);
  }
  refused_well(control::read_measure_targets(params), input);
  refused_well(control::parse_analyze_request(params), input);
  auto check = vantorel::shell::commands::parse_check_design_request(params);
  if (!check && check.error().message.empty()) fail("a design-check refusal without a sentence", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(control_request) { return vantorel::fuzz::run(argc, argv, "control_request", one); }
