/*
 * Starts the surface analyses of an open model: the surface report, curvature combs along edges,
 * and a curvature field over a body. Each command reads its arguments, captures them in a body
 * that calls the document layer, and adds an answer step that writes the result. The report has a
 * JSON writer elsewhere, while the combs and the field are written by the two text functions here.
 * Their keys are written in a fixed order, the order in which the calls stand.
 */
#include "shell/commands/analysis/surface_commands.hpp"

#include <optional>
#include <utility>

#include "base/json/json.hpp"
#include "core/document/store/curvature_displays.hpp"
#include "core/document/store/model_checks.hpp"
#include "shell/commands/frame/command.hpp"
#include "shell/commands/requests/analyze_options_request.hpp"

namespace vantorel::shell::commands::analysis {

namespace json = base::json;
namespace doc = core::document;
namespace check = core::check;

namespace {

// Works for any element with x, y and z, so points and directions can share it. Each becomes an
// array of three numbers, and an empty list gives [].
template <class V>
void write_triples(json::Writer& w, const std::vector<V>& list) {
  w.begin_array();
  for (const V& p : list) {
    w.begin_array();
    w.f64(p.x);
    w.f64(p.y);
    w.f64(p.z);
    w.end_array();
  }
  w.end_array();
}

}  // namespace

// Points, directions and curvature go out as three separate lists that a reader matches by index.
// Nothing here compares their lengths, so they must already agree in the comb. No combs at all
// gives "[]".
std::string curvature_combs_text(const std::vector<check::EdgeCurvatureComb>& combs) {
  json::Writer w;
  w.begin_array();
  for (const check::EdgeCurvatureComb& c : combs) {
    w.begin_object();
    w.key("bodyId");
    w.string(c.body_id);
    w.key("edgeId");
    w.u64(c.edge_id);
    w.key("points");
    write_triples(w, c.points);
    w.key("dirs");
    write_triples(w, c.dirs);
    w.key("curvature");
    w.begin_array();
    for (const double k : c.curvature) w.f64(k);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  // text() is called on the moved writer, which must not be used afterwards.
  return std::move(w).text();
}

std::string curvature_field_text(const check::CurvatureField& f) {
  json::Writer w;
  w.begin_object();
  w.key("bodyId");
  w.string(f.body_id);
  w.key("kind");
  w.string(check::curvature_kind_word(f.kind));
  w.key("values");
  w.begin_array();
  // At single precision, as the values travel to the viewer's colour map.
  for (const float v : f.values) w.f32(v);
  w.end_array();
  // The statistics keep double precision, unlike the values above, so "min" may differ in its last
  // digits from the smallest value in the list.
  const std::pair<const char*, double> stats[] = {{"min", f.min}, {"max", f.max}, {"p5", f.p5}, {"p95", f.p95}};
  for (const auto& [key, v] : stats) {
    w.key(key);
    w.f64(v);
  }
  w.key("exact");
  w.boolean(f.exact);
  w.key("unknown");
  w.u64(f.unknown);
  w.end_object();
  return std::move(w).text();
}

void analyze_surfaces(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  check::AnalyzeOptions options;
  // Options that are not given leave the defaults of AnalyzeOptions in place.
  if (const json::Value* given = call.args.get("options")) options = read_analyze_options(*given).value();
  frame::start_command<check::SurfaceAnalysisReport>(
      call, {.body = [store, model_id, options = std::move(options)] {
               return doc::analyze_surfaces(*store, model_id, options);
             },
             .answer = [](check::SurfaceAnalysisReport& report) -> frame::Written {
               return check::surface_report_json(report);
             }});
}

void curvature_combs(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  // The pointer is used without a test and the value taken unchecked, so "edgeIds" has to be a
  // required argument, already checked to be a list of 32-bit unsigned numbers.
  std::vector<std::uint32_t> edge_ids = json::from_value<std::vector<std::uint32_t>>(*call.args.get("edgeIds")).value();
  // None is passed on as it is; no default number of samples is chosen here.
  std::optional<std::uint64_t> samples;
  if (const json::Value* given = call.args.get("samples")) samples = json::from_value<std::uint64_t>(*given).value();
  std::optional<std::string> body_id = call.args.optional_string("bodyId");
  frame::start_command<std::vector<check::EdgeCurvatureComb>>(
      call, {.body = [store, model_id, edge_ids = std::move(edge_ids), samples, body_id] {
               return doc::curvature_combs(*store, model_id, edge_ids, samples, body_id);
             },
             .answer = [](std::vector<check::EdgeCurvatureComb>& combs) -> frame::Written {
               return curvature_combs_text(combs);
             }});
}

void curvature_field(CommandCall& call) {
  auto store = frame::store_of(call);
  std::string model_id = call.args.string("modelId");
  std::string body_id = call.args.string("bodyId");
  // The kind travels as the text that was sent and is not judged here. The answer writes its word
  // from the kind in the result instead of echoing this string.
  std::string kind = call.args.string("kind");
  frame::start_command<check::CurvatureField>(
      call, {.body = [store, model_id, body_id, kind] { return doc::curvature_field(*store, model_id, body_id, kind); },
             .answer = [](check::CurvatureField& field) -> frame::Written { return curvature_field_text(field); }});
}

}  // namespace vantorel::shell::commands::analysis
