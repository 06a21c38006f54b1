/*
 * Splits the parameters of analyze_surfaces into the model id and the remaining options. The other
 * members are gathered in a map of their own, where a single body id is rewritten as a list and
 * the spec's field names are checked. Only then does the shared options reader see them, so its
 * refusals concern the rewritten form.
 */
#include "shell/control/requests/analyze_request.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "shell/commands/requests/analyze_options_request.hpp"

namespace vantorel::shell::control {

namespace json = base::json;

namespace {

constexpr std::array<std::string_view, 8> kSpecFields = {
    "g0GapMm",          "g1AngleDeg",         "g2CurvatureRel",   "g2CurvatureAbs",
    "sliverMinWidthMm", "rippleCurvatureTol", "nearMissAngleDeg", "required"};

ControlError with_hint(std::string message, const char* hint) {
  ControlError e = bad_request(std::move(message));
  e.hint = hint;
  return e;
}

}  // namespace

Read<AnalyzeRequest> parse_analyze_request(const json::Value& params) {
  if (!params.is_object()) return base::Err(bad_request("analyze_surfaces params must be an object"));
  json::Map rest;
  AnalyzeRequest out;
  bool has_model = false;
  for (const auto& member : params.as_object()) {
    if (member.key == "modelId") {
      // A modelId of another type is left out as well and ends in the same refusal as a missing
      // one.
      if (member.value.is_string()) {
        out.model_id = member.value.as_string();
        has_model = true;
      }
      continue;
    }
    // Only top-level nulls are dropped, so "bodyIds": null beside a bodyId is no conflict. A null
    // inside spec still reaches the reader.
    if (!member.value.is_null()) rest.insert_or_assign(member.key, member.value);
  }
  if (!has_model) return base::Err(bad_request("missing string parameter 'modelId'"));

  if (const json::Value* body = rest.find("bodyId")) {
    if (rest.find("bodyIds") != nullptr) return base::Err(bad_request("give bodyId or bodyIds, not both"));
    // Copied before the erase, since body points into rest. The element's type is left to the
    // reader: 5 becomes [5] and is refused there.
    json::Value list(json::Value::Array{*body});
    rest.erase("bodyId");
    rest.insert_or_assign("bodyIds", std::move(list));
  }

  // A spec given as an array has no field names to check and goes to the reader by position.
  if (const json::Value* spec = rest.find("spec"); spec != nullptr && spec->is_object()) {
    // The map keeps its keys in byte order, so the first unknown one is named.
    for (const auto& field : spec->as_object()) {
      if (std::find(kSpecFields.begin(), kSpecFields.end(), field.key) == kSpecFields.end()) {
        return base::Err(with_hint("unknown spec field '" + field.key + "'", kSpecFieldsHint));
      }
    }
  }

  auto options = commands::read_analyze_options(json::Value(std::move(rest)));
  if (!options) {
    return base::Err(with_hint("invalid analyze_surfaces request: " + options.error(), kAnalyzeOptionsHint));
  }
  out.options = std::move(*options);
  return out;
}

}  // namespace vantorel::shell::control
