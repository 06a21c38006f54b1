/*
 * Turns the tool's arguments into one analyze_surfaces request and the reply into an answer of
 * summary text followed by JSON. Arguments that do not fit the expected shape end as a protocol
 * refusal, while later failures become tool error results. The report path is checked first, then
 * the model id is settled, then the other values are checked while the request params are built.
 * After the call the reply takes two ways: the whole of it goes to the report file when one is
 * asked for, and a compacted copy feeds the answer.
 */
#include "apps/mcp/tools/quality/analyze_surfaces.hpp"

#include <cmath>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/modeling/path_arg.hpp"
#include "apps/mcp/tools/quality/model_choice.hpp"
#include "apps/mcp/tools/quality/surface_compact.hpp"
#include "apps/mcp/tools/quality/surface_report.hpp"
#include "apps/mcp/tools/quality/surface_summary.hpp"
#include "base/json/spelling.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Applied to the answer after the reply has arrived; the limit is not part of the request.
constexpr std::uint64_t kDefaultMaxListed = 20;
// Both bounds are inclusive. The refusal sentence in build_analyze_params spells out 2 and 512, so
// it has to change together with them.
constexpr std::uint64_t kFewestSamples = 2;
constexpr std::uint64_t kMostSamples = 512;

json::Value::Array id_list(const std::vector<std::uint32_t>& ids) { return json::Value::Array(ids.begin(), ids.end()); }

std::string_view required_word(RequiredContinuity r) {
  switch (r) {
    case RequiredContinuity::kNone: return "none";
    case RequiredContinuity::kG0: return "G0";
    case RequiredContinuity::kG1: return "G1";
    case RequiredContinuity::kG2: return "G2";
  }
  // Reached for a value outside the enumerators; without a default label, compilers can still warn
  // when a new enumerator lacks its case.
  return "none";
}

base::Result<json::Map, control::ControlClientError> spec_params(const SurfaceSpecArgs& spec) {
  // The table order decides which bad threshold is reported: with g1 = -1 and g0 = -2 the answer
  // names g0GapMm. The pointers refer into spec, so the table must not outlive the call.
  const std::pair<const std::optional<double>*, std::string_view> thresholds[] = {
      {&spec.g0_gap_mm, "g0GapMm"},
      {&spec.g1_angle_deg, "g1AngleDeg"},
      {&spec.g2_curvature_rel, "g2CurvatureRel"},
      {&spec.g2_curvature_abs, "g2CurvatureAbs"},
      {&spec.sliver_min_width_mm, "sliverMinWidthMm"},
      {&spec.ripple_curvature_tol, "rippleCurvatureTol"},
      {&spec.near_miss_angle_deg, "nearMissAngleDeg"},
  };
  json::Map out;
  for (const auto& [value, key] : thresholds) {
    if (!*value) continue;
    // -0.0 passes: it is not below zero.
    if (!std::isfinite(**value) || **value < 0.0) {
      // The sentence uses the key as it is sent, even when the caller wrote the snake_case
      // spelling.
      return base::Err(bad_request("spec." + std::string(key) + " must be a non-negative number"));
    }
    out.insert_or_assign(std::string(key), **value);
  }
  if (spec.required) out.insert_or_assign("required", std::string(required_word(*spec.required)));
  return out;
}

// The report path after the path checks, none when no report is asked.
base::Result<std::optional<std::string>, control::ControlClientError> report_target(
    const std::optional<std::string>& raw) {
  // A blank path such as "   " counts as no report, so it is not refused as a relative path.
  if (!raw || control::trim_unicode(*raw).empty()) return std::optional<std::string>();
  auto path = normalize_path_arg(*raw);
  if (!path) return base::Err(std::move(path).error());
  if (auto checked = check_report_target(*path); !checked) return base::Err(std::move(checked).error());
  return std::optional<std::string>(std::move(path).value());
}

}  // namespace

base::Result<json::Value, control::ControlClientError> build_analyze_params(const AnalyzeSurfacesArgs& args,
                                                                            const std::string& model_id) {
  json::Map params{{"modelId", model_id}};
  if (args.face_ids) {
    // An empty list is refused, not read as "everything"; leaving the field out is the way to ask
    // for that.
    if (args.face_ids->empty()) return base::Err(bad_request("face_ids is empty; omit it to analyse every face"));
    // Order and duplicates are kept: [3, 3, 7] is sent as it stands.
    params.insert_or_assign("faceIds", id_list(*args.face_ids));
  }
  if (args.edge_ids) {
    if (args.edge_ids->empty()) return base::Err(bad_request("edge_ids is empty; omit it to check every edge"));
    params.insert_or_assign("edgeIds", id_list(*args.edge_ids));
  }
  if (args.body_id) {
    const std::string_view body = control::trim_unicode(*args.body_id);
    if (!body.empty()) params.insert_or_assign("bodyId", std::string(body));
  }
  if (args.spec) {
    auto spec = spec_params(*args.spec);
    if (!spec) return base::Err(std::move(spec).error());
    // A spec in which nothing is set adds no "spec" key to the request.
    if (!spec->empty()) params.insert_or_assign("spec", std::move(spec).value());
  }
  if (args.samples_per_edge) {
    if (args.samples_per_edge->value < kFewestSamples || args.samples_per_edge->value > kMostSamples) {
      return base::Err(bad_request("samples_per_edge must be between 2 and 512"));
    }
    params.insert_or_assign("samplesPerEdge", args.samples_per_edge->value);
  }
  if (args.include_samples) params.insert_or_assign("includeSamples", *args.include_samples);
  if (args.include_control_net) params.insert_or_assign("includeControlNet", *args.include_control_net);
  // The value stays on this side, but is checked here so that a zero is refused before the
  // analysis runs.
  if (args.max_listed && args.max_listed->value == 0) return base::Err(bad_request("max_listed must be at least 1"));
  return json::Value(std::move(params));
}

std::string analyze_surfaces_answer(const json::Value& reply, std::uint64_t max_listed,
                                    const std::optional<std::string>& report_path) {
  const json::Value compact = compact_surface_result(reply, max_listed, report_path);
  // The summary is made from the compact form, not from the reply, so the text and the JSON below
  // it rest on the same data.
  std::string text = surface_summary_text(compact);
  text += "\nStructured result (JSON):\n";
  write_result_json(compact, 0, text, &json::append_plain_float);
  return text;
}

asio::awaitable<CallOutcome> analyze_surfaces_tool(ToolContext context, json::Value arguments) {
  auto read = read_arguments<AnalyzeSurfacesArgs>(arguments);
  if (!read) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()}));
  const AnalyzeSurfacesArgs args = std::move(read).value();
  const auto fail = [](const control::ControlClientError& e) { return CallOutcome(control::tool_error_result(e, false)); };

  // Checked before the first await, so a bad path is refused without a request being sent.
  auto report_path = report_target(args.report_path);
  if (!report_path) co_return fail(report_path.error());
  ModelChoice model = co_await resolve_model_id(context, args.model_id);
  if (!model) co_return fail(model.error());
  auto params = build_analyze_params(args, *model);
  if (!params) co_return fail(params.error());

  control::ReplyOutcome reply = co_await context.control->call("analyze_surfaces", std::move(params).value());
  if (!reply) co_return fail(reply.error());
  // report_path is a result holding an optional: one star gives the optional, two give the path. A
  // failed write becomes the whole answer, and the finished analysis is not shown.
  if (*report_path) {
    ReportOutcome written = co_await run_surface_report_job(**report_path, surface_report_text(reply.value()));
    if (!written) co_return fail(written.error());
  }
  co_return CallOutcome(control::ToolResult::text(
      analyze_surfaces_answer(reply.value(), args.max_listed ? args.max_listed->value : kDefaultMaxListed, *report_path)));
}

}  // namespace vantorel::apps::mcp::tools
