/*
 * Answers the measuring, material, surface and design-check requests. Each method first turns the
 * JSON parameters into typed values and returns an error at once if that fails. Those that read
 * the model store pass run_unrecorded a body that queries the store and sends the outcome through
 * written(), which picks between an error and a JSON result. The material list needs no store and
 * is answered directly.
 */
#include "shell/control/server/analysis_methods.hpp"

#include "core/document/store/measurement.hpp"
#include "core/document/store/model_checks.hpp"
#include "shell/commands/requests/check_design_request.hpp"
#include "shell/control/requests/analyze_request.hpp"
#include "shell/control/requests/measure_targets.hpp"
#include "shell/control/results/analysis_results.hpp"
#include "shell/control/results/check_results.hpp"
#include "shell/control/results/material_results.hpp"
#include "shell/control/results/surface_results.hpp"
#include "shell/control/results/control_texts.hpp"
#include "shell/control/server/operations.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace doc = core::document;

namespace {

// The store stays alive while a body runs, even when the server stops.
std::shared_ptr<doc::ModelStore> store_of(const ControlContext& context) { return context.state->store; }

// Joins the two outcomes of a store read: a core error is translated to a control error and write
// is not called; otherwise write receives the value and its return becomes the answer.
template <class T, class Write>
Answer written(base::Result<T, core::operation::OpError> read, Write write) {
  if (!read) return base::Err(control_error_from_core(read.error()));
  return write(*read);
}

}  // namespace

Answer measure_method(const ControlContext& context, const json::Value& params) {
  auto targets = read_measure_targets(params);
  if (!targets) return base::Err(std::move(targets).error());
  // The body captures the store pointer and the parsed targets by value, so it holds no reference
  // to context or params.
  return run_unrecorded(context, [store = store_of(context), targets = std::move(*targets)]() -> Answer {
    return written(doc::measure(*store, targets.model_id, targets.a, targets.b),
                   [](const core::check::Measurement& m) { return measure_result_json(m); });
  });
}

Answer list_materials_method(const json::Value& params) {
  const std::optional<std::string> query = optional_str_param(params, "query");
  const std::optional<std::string> category = optional_str_param(params, "category");
  // The comparison is exact, so "Metal" is refused. An absent category passes this check and is
  // handed on as nullopt.
  if (category && *category != "metal" && *category != "plastic" && *category != "other") {
    return base::Err(bad_request("category must be \"metal\", \"plastic\" or \"other\""));
  }
  // Takes the optional by reference because the view points into the caller's string; with a
  // by-value parameter it would dangle on return. The strings above live until the list call is
  // done.
  const auto view = [](const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
  };
  return material_list_json(core::part::material_list(view(query), view(category)));
}

Answer analyze_surfaces_method(const ControlContext& context, const json::Value& params) {
  auto request = parse_analyze_request(params);
  // The parser's error is already a control error and is passed on unchanged, before any work on
  // the store begins.
  if (!request) return base::Err(std::move(request).error());
  return run_unrecorded(context, [store = store_of(context), request = std::move(*request)]() -> Answer {
    return written(doc::analyze_surfaces(*store, request.model_id, request.options),
                   [](const core::check::SurfaceAnalysisReport& r) { return surface_analysis_json(r); });
  });
}

Answer check_design_method(const ControlContext& context, const json::Value& params) {
  auto request = commands::parse_check_design_request(params);
  // This parser belongs to the commands layer and reports a core error, so it needs the
  // translation that the other methods' parse errors do not.
  if (!request) return base::Err(control_error_from_core(request.error()));
  return run_unrecorded(context, [store = store_of(context), request = std::move(*request)]() -> Answer {
    return written(doc::check_design(*store, request.model_id, request),
                   [](const core::check::CheckReport& r) { return control::check_report_json(r); });
  });
}

}  // namespace vantorel::shell::control
