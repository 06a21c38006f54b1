/*
 * Turns the record of an open model into a shorter one, working on a copy and reading from the
 * untouched original. summarize_model cuts the warnings and bodies, takes body_totals over all
 * bodies, including those it leaves out, and rounds the numbers at the end. list_model_summaries
 * runs it with no bodies shown and then drops the members an overview does not need.
 */
#include "apps/mcp/tools/answer/model_summary.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "apps/mcp/tools/answer/result_json.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Sums each count over the bodies that have it as an unsigned integer. A count that no body has is
// left out, so a total of 0 means that bodies reported 0.
json::Map body_totals(const json::Value::Array& bodies) {
  json::Map totals;
  for (std::string_view key : {"faceCount", "edgeCount", "triangleCount"}) {
    std::uint64_t sum = 0;
    bool any = false;
    for (const json::Value& b : bodies) {
      const json::Value* v = b.find(key);
      if (v == nullptr || !v->is_number() || !v->as_number().is_u64()) continue;
      sum += v->as_number().u64();
      any = true;
    }
    if (any) totals.insert_or_assign(std::string(key), sum);
  }
  double volume = 0.0;
  std::size_t counted = 0;
  for (const json::Value& b : bodies) {
    const json::Value* v = b.find("volume");
    if (v == nullptr || !v->is_number()) continue;
    // The first volume is assigned, not added to 0.0, so a lone -0.0 keeps its sign.
    volume = counted == 0 ? v->as_number().as_f64() : volume + v->as_number().as_f64();
    ++counted;
  }
  if (counted > 0) {
    // JSON has no form for infinity or NaN, so a sum that overflows is shown as null.
    totals.insert_or_assign("volume", std::isfinite(volume) ? json::Value(volume) : json::Value(nullptr));
    // With 5 bodies of which 3 have a numeric volume, the note begins "2 of 5 bodies".
    if (counted < bodies.size()) {
      totals.insert_or_assign("volumeNote", std::to_string(bodies.size() - counted) + " of " +
                                                std::to_string(bodies.size()) +
                                                " bodies are not closed solids; their volume is not included");
    }
  }
  return totals;
}

json::Value summary_body(const json::Value& body) {
  if (!body.is_object()) return body;
  json::Value out = body;
  json::Map& m = out.as_object();
  m.erase("meshPath");
  // The box is looked up in `body`, not in the copy, so the pointer stays good while the copy's
  // members change.
  if (const json::Value* bbox = body.find("bbox")) m.insert_or_assign("bbox", bbox_with_size(*bbox));
  return out;
}

}  // namespace

json::Value summarize_model(const json::Value& model, std::size_t max_bodies) {
  if (!model.is_object()) return model;
  json::Value summary = model;
  json::Map& m = summary.as_object();
  if (const json::Value* bbox = model.find("bbox")) m.insert_or_assign("bbox", bbox_with_size(*bbox));
  // A list of exactly 20 stays as it is and gets no warningsOmitted; one of 25 keeps its first 20
  // and reports 5 omitted.
  if (const json::Value* warnings = model.find("warnings");
      warnings != nullptr && warnings->is_array() && warnings->as_array().size() > kMaxListedWarnings) {
    const json::Value::Array& all = warnings->as_array();
    json::Value::Array kept(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kMaxListedWarnings));
    m.insert_or_assign("warnings", std::move(kept));
    m.insert_or_assign("warningsOmitted", static_cast<std::uint64_t>(all.size() - kMaxListedWarnings));
  }
  if (const json::Value* bodies = model.find("bodies"); bodies != nullptr && bodies->is_array()) {
    const json::Value::Array& all = bodies->as_array();
    m.insert_or_assign("bodyCount", static_cast<std::uint64_t>(all.size()));
    m.insert_or_assign("totals", body_totals(all));
    json::Value::Array kept;
    const std::size_t shown = std::min(max_bodies, all.size());
    kept.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) kept.push_back(summary_body(all[i]));
    m.insert_or_assign("bodies", std::move(kept));
    // The test also keeps the unsigned subtraction from wrapping. With 130 bodies and max_bodies
    // 100 it reports 30; when all fit, the member is absent.
    if (max_bodies < all.size()) m.insert_or_assign("bodiesOmitted", static_cast<std::uint64_t>(all.size() - max_bodies));
  }
  // Rounding comes last so that it reaches the totals and box sizes added above, and the volumes
  // are summed before they are rounded.
  round_result_numbers(summary);
  return summary;
}

std::vector<json::Value> list_model_summaries(const json::Value::Array& models) {
  std::vector<json::Value> out;
  out.reserve(models.size());
  for (const json::Value& model : models) {
    json::Value s = summarize_model(model, 0);
    // summarize_model hands back a non-object unchanged, and as_object must not be called on it.
    // Such an entry still takes its place, so the output matches the input one for one.
    if (s.is_object()) {
      // bodyCount and totals stay, so an overview still tells how much the model holds.
      for (std::string_view key : {"bodies", "bodiesOmitted", "loadMs"}) s.as_object().erase(key);
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vantorel::apps::mcp::tools
