/*
 * Validates the arguments, requests `mass_properties` for a model or one body, and turns the reply
 * into rounded JSON text. Arguments and density are settled before anything is sent, so a refused
 * call makes no request. The reply is then merged with the derived volume and mass at full
 * precision, the accuracy of sweeps is marked, and rounding comes last.
 */
#include "apps/mcp/tools/modeling/mass_properties.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/core_profile/part_document.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Above the densest element (osmium, 22.6 g/cm³) with a margin: a larger
// value is a unit mistake, not a material.
constexpr double kMaxDensity = 25.0;
constexpr double kMillimetresCubedPerCm3 = 1000.0;
constexpr double kGramsPerKilogram = 1000.0;

constexpr std::string_view kUnits = "lengths mm, area mm², volume mm³ (volumeCm3 in cm³), mass g/kg";
constexpr std::string_view kMassNote =
    "no material assigned to some bodies (see `unassigned`): use set_material, or pass density_g_cm3";

// Zero is excluded and 25 included: 25 passes, while 0, -0.0 and 25.0001 fail.
bool density_accepted(double d) { return std::isfinite(d) && d > 0.0 && d <= kMaxDensity; }

void set_mass(json::Map& answer, double grams, std::string_view source) {
  answer.insert_or_assign("mass_g", grams);
  answer.insert_or_assign("mass_kg", grams / kGramsPerKilogram);
  answer.insert_or_assign("massSource", source);
}

}  // namespace

json::Value mass_properties_answer(const std::string& model_id, const std::optional<std::string>& body_id,
                                   std::optional<double> density, const json::Value& reply) {
  json::Map answer{{"modelId", model_id}};
  if (body_id) {
    answer.insert_or_assign("bodyId", *body_id);
  } else {
    answer.insert_or_assign("scope", "all bodies");
  }
  std::optional<double> volume;
  if (reply.is_object()) {
    // Reply members are copied after `modelId` and the scope, so the reply wins a clash: a reply
    // naming m7 replaces a requested m1.
    for (const json::Member& m : reply.as_object()) {
      answer.insert_or_assign(m.key, m.key == "bbox" ? bbox_with_size(m.value) : m.value);
    }
    if (const json::Value* v = reply.find("volume"); v != nullptr && v->is_number()) {
      volume = v->as_number().as_f64();
      answer.insert_or_assign("volumeCm3", *volume / kMillimetresCubedPerCm3);
    }
  }
  // The raw figures are dropped here and read again from `reply` below, so they return under names
  // that carry their unit.
  answer.erase("mass");
  answer.erase("density");
  // The caller's density beats the assigned materials but needs a numeric volume: 1000 mm³ is 1
  // cm³, so density 8 gives 8 g. Without a volume the reply's own mass is used and the argument is
  // ignored.
  if (density && volume) {
    answer.insert_or_assign("density_g_cm3", *density);
    set_mass(answer, *volume / kMillimetresCubedPerCm3 * *density, "density_g_cm3 argument");
  } else if (reply.is_object()) {
    const json::Value* mass = reply.find("mass");
    if (mass != nullptr && mass->is_number()) {
      set_mass(answer, mass->as_number().as_f64(), "assigned material(s)");
      if (const json::Value* d = reply.find("density")) answer.insert_or_assign("density_g_cm3", *d);
    } else if (reply.find("unassigned") != nullptr) {
      // The presence of `unassigned` is enough for the note, even as an empty list, once there is
      // no numeric mass.
      answer.insert_or_assign("massNote", kMassNote);
    }
  }
  // Written after the copy loop, so a `units` member in the reply cannot replace this text.
  answer.insert_or_assign("units", kUnits);
  return answer;
}

asio::awaitable<CallOutcome> mass_properties_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<MassPropertiesArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  if (args->density_g_cm3 && !density_accepted(*args->density_g_cm3)) {
    co_return CallOutcome(control::tool_error_result(
        bad_request("density_g_cm3 must be between 0 and 25 g/cm³ (got " + base::plain_number(*args->density_g_cm3) +
                    "); e.g. aluminium 2.70, steel 7.85"),
        true));
  }
  std::optional<std::string> body_id;
  if (args->body_id) {
    const std::string_view trimmed = control::trim_unicode(*args->body_id);
    // A blank id leaves `body_id` empty, which selects the whole model.
    if (!trimmed.empty()) body_id = std::string(trimmed);
  }
  json::Map params{{"modelId", args->model_id}};
  if (body_id) params.insert_or_assign("bodyId", *body_id);
  json::Value sent(std::move(params));
  control::ReplyOutcome reply = co_await context.control->call("mass_properties", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value answer = mass_properties_answer(args->model_id, body_id, args->density_g_cm3, reply.value());
  // A reply that states `exact` itself keeps its own accuracy and saves the extra request.
  if (const json::Value* exact = answer.find("exact"); exact == nullptr) {
    co_await mark_sweep_accuracy(context, args->model_id, answer);
  }
  round_result_numbers(answer);
  co_return CallOutcome(control::ToolResult::text(result_json_text(answer)));
}

}  // namespace vantorel::apps::mcp::tools
